// "maya-phong": a Phong surface with capitalised, constant parameters.  The
// ambient colour fills in where the direct light is weak; translucence lets
// light from behind reach the diffuse and highlight terms; incandescence is
// added as it is; mirror reflection and refraction are traced below their
// own path-depth limits; photons are stored and scattered by four
// roulettes (refracted, mirrored, diffusely reflected and transmitted).
// Parameters: "AmbientColor", "Color", "Transparency", "Incandescence",
// "SpecularColor", "ReflectedColor" (vector3); "Diffuse", "Translucence",
// "CosinePower", "Reflectivity", "IOR" (float); "ReflectionLimit",
// "RefractionLimit" (int); "empty".
#ifndef VADODURIV_MATERIALS_MAYA_PHONG_H
#define VADODURIV_MATERIALS_MAYA_PHONG_H

#include "materials/material.h"

class KvMayaPhongMaterial : public KvMaterial {
 public:
  // Presence flags, in this order: set by Init when the colour is not zero.
  enum { kHasAmbientColor, kHasColor, kHasTransparency, kHasSpecularColor, kHasReflectedColor };

  explicit KvMayaPhongMaterial(KvScene *scene);
  ~KvMayaPhongMaterial() override;

  void Init() override;
  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  // The transparent share of the light gets through.
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvMaterial::Displace;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;
  unsigned char IsDisplaced(const KvNode &node) override;
  unsigned char IsDisplaced() override;
  using KvMaterial::GetProperty;
  // "opaqueness" is 1.0.
  void GetProperty(char *name, const KvNode &node, double &value) override;
  // "IOR".
  void GetProperty(char *name, double &value) override;

  // The setters store their value only; Init brings the presence flags up
  // to date.
  void SetAmbientColor(const KvVector3 &c) { AmbientColor = c; }
  void SetColor(const KvVector3 &c) { Color = c; }
  void SetTransparency(const KvVector3 &c) { Transparency = c; }
  void SetIncandescence(const KvVector3 &c) { Incandescence = c; }
  void SetTranslucence(double v) { Translucence = v; }
  void SetDiffusion(double v) { diffusion = v; }
  void SetCosinePower(double v) { CosinePower = v; }
  void SetSpecularColor(const KvVector3 &c) { SpecularColor = c; }
  void SetReflectedColor(const KvVector3 &c) { ReflectedColor = c; }
  void SetReflectivity(double v) { Reflectivity = v; }
  void SetIOR(double v) { IOR = v; }
  void SetReflectionLimit(long v) { ReflectionLimit = v; }
  void SetRefractionLimit(long v) { RefractionLimit = v; }

  KvVector3 AmbientColor{0.0, 0.0, 0.0};
  KvVector3 Color{0.75, 0.75, 0.75};
  KvVector3 Transparency{0.0, 0.0, 0.0};
  KvVector3 Incandescence{0.0, 0.0, 0.0};
  double Translucence = 0.0;
  double diffusion = 0.8;  // the parameter "Diffuse"
  double CosinePower = 20.0;
  KvVector3 SpecularColor{1.0, 1.0, 1.0};
  KvVector3 ReflectedColor{0.0, 0.0, 0.0};
  double Reflectivity = 0.0;
  double IOR = 1.0;
  long ReflectionLimit = 4;
  long RefractionLimit = 6;
  unsigned char presence[5] = {0, 0, 0, 0, 0};

 private:
  // Color x diffusion x (1 - Transparency).
  KvVector3 DiffuseColor() const;
  // Adds (front + Translucence back) x D of the object's photon estimate of
  // the kind, the sides swapped on a flipped hit.
  void AddEstimate(const KvNode &node, long kind, bool flipped, const KvVector3 &d, long channel,
                   KvVector3 &sum) const;
};

class KvMayaPhongMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvMayaPhongMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  ~KvMayaPhongMaterialFactory() override;
  KvMaterial *Create(const KvArgList &args) override;
};

// The state word of the maya-phong material's photon draws (0 when the
// library is loaded).
extern long KvMayaPhongDrawState;

#endif
