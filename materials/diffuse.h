// "diffuse": a purely diffuse surface, ambient colour plus a reflectance kr
// applied to direct light, the irradiance cache and the photons stored on
// the object; visibility window by path depth, shadow opaqueness, photon
// pass-through and reflection, displacement and bump patterns.
// Parameters: "ka", "kr" (vector3 or pattern handle), "displacement",
// "bump" (pattern handle), "radiosity" (int), "shadowing" (float),
// "visibility" (int [int]), "empty".
#ifndef VADODURIV_MATERIALS_DIFFUSE_H
#define VADODURIV_MATERIALS_DIFFUSE_H

#include "materials/surface_material.h"
#include "scene/light_integrator.h"

class KvPattern;

// Lambert reflection of one light sample, on the viewer's side only.
class KvDiffuseIntegrator : public KvLightIntegrator {
 public:
  KvVector3 position;  // shading point
  KvVector3 normal;    // unit normal facing the viewer
  KvVector3 ka;        // not read here: the material adds it
  KvVector3 kr;        // diffuse reflectance
  void *primitive = nullptr;

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char shadow) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }

  // What a point light's sample needs besides the light's colour.
  struct PointTerms {
    const KvLight *light;
    bool lit;        // false: from behind or in the tangent plane, black
    double fallOff;  // 1 / max(r^decay, 1e-8)
    double cosine;   // |cos|
    // A shadow-tested sample is zero in every component whatever the
    // shadow ray meets (see Illumination).
    bool zeroAnyway;
  };

 private:
  mutable KvKeptLights<PointTerms> kept_;
};

// The "geom-view" material's integrator: Lambert light on a colour taken
// from the normal, plus a half-strength highlight of exponent 20 in the same
// colour whose fall-off exponent is the light's decay / 21; the viewer's
// side only.
class KvGeomViewIntegrator : public KvLightIntegrator {
 public:
  KvVector3 position;   // shading point
  KvVector3 normal;     // unit normal facing the viewer
  KvVector3 reflected;  // mirror direction of the view
  KvVector3 base;       // colour from the normal
  double highlightExponent = 20.0;
  double highlightDecay = 1.0 / 21.0;
  void *primitive = nullptr;

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char shadow) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }
};

class KvDiffuseMaterial : public KvSurfaceMaterial {
 public:
  explicit KvDiffuseMaterial(KvScene *scene);

  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) final;
  // The filter is the shadowing switch alone; without patterns Displace and
  // Bump pass the point and normal as they are.
  bool ShadowReadsHit() const final { return displacement || bump; }
  bool LightReadsSurface(const KvNode &node, long channel) const final;
  bool MayLeaveSurfacePending() const final { return true; }
  // The light or black.
  bool ShadowAttenuates() const final { return true; }
  // No shadowing and no reflectance: photons pass on and none is sent back.
  bool IsClear() const final { return shadowing == 0.0 && kr == KvVector3() && !krPattern; }
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvSurfaceMaterial::GetProperty;
  void GetProperty(char *name, double &value) override;
};

class KvDiffuseMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvDiffuseMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  KvMaterial *Create(const KvArgList &args) override;
};

// The state word of the diffuse material's uniform draws (0 when the library
// is loaded), exposed for tests that replay the photon directions.
extern long KvDiffuseDrawState;

#endif
