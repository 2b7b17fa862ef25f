// "standard": the general-purpose surface material.  Ambient colour ka;
// surface colour kc for diffuse light, the highlight and indirect light on
// the viewer's side; mirror colour kr; transmission colour kt for
// refraction, light from behind and shadow filtering; diffuse fraction kd
// (1 - kd weighs the highlight and refraction); highlight width km and gain
// ksg; blur kb with its strata per axis; index of refraction; Fresnel
// weighting with floors; shinyness; indirect light and photon storing
// (radiosity); visibility window; shadow opaqueness and kt filtering;
// caustic codes; glitter; displacement and bump patterns.
// Parameters: "ka" "kc" "kr" "kt" (vector3 or pattern), "kd" "km" "ksg"
// (float or pattern), "kb" (float [int]), "IOR" (float), "fresnel" (int
// [float [float]]), "displacement" "bump" (pattern), "radiosity" (int),
// "transmission" (int), "shinyness" (float), "caustics" (int int),
// "shadowing" (float), "visibility" (int [int]), "glitter" (int), "empty".
#ifndef VADODURIV_MATERIALS_STANDARD_H
#define VADODURIV_MATERIALS_STANDARD_H

#include "materials/surface_material.h"

class KvPattern;

class KvStandardMaterial : public KvSurfaceMaterial {
 public:
  explicit KvStandardMaterial(KvScene *scene);
  ~KvStandardMaterial() override;

  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvSurfaceMaterial::GetProperty;
  void GetProperty(char *name, double &value) override;

  void SetKc(const KvVector3 &c) { kc = c; }
  void SetKc(KvPattern *p) { kcPattern = p; }
  void SetKt(const KvVector3 &c) { kt = c; }
  void SetKt(KvPattern *p) { ktPattern = p; }
  void SetKd(double v) { kd = v; }
  void SetKd(KvPattern *p) { kdPattern = p; }
  void SetKe(double v) { km = v; }
  void SetKe(KvPattern *p) { kmPattern = p; }
  void SetKsg(double v) { ksg = v; }
  void SetKsg(KvPattern *p) { ksgPattern = p; }
  void SetKb(double blur, long rays) {
    kb = blur;
    kbRayCount = rays;
  }
  void SetIOR(double v) { IOR = v; }
  void SetFresnel(long mode, double reflection, double transmission) {
    fresnelMode = mode;
    fresnelValues[0] = reflection;
    fresnelValues[1] = transmission;
  }
  void SetShinyness(double v) { shinyness = v; }
  void SetTransmission(unsigned char t) { transmission = t; }
  void SetCaustic(unsigned char reflection, unsigned char transmission_) {
    causticReflection = reflection;
    causticTransmission = transmission_;
  }
  void SetGlitter(unsigned char g) { glitter = g; }

  KvVector3 kc, kt;
  double kd = 1.0;
  double km = 1.0;
  double ksg = 0.5;
  double kb = 0.0;
  long kbRayCount = 3;
  KvPattern *kcPattern = nullptr;
  KvPattern *ktPattern = nullptr;
  KvPattern *kdPattern = nullptr;
  KvPattern *kmPattern = nullptr;
  KvPattern *ksgPattern = nullptr;
  double IOR = 1.0;
  long fresnelMode = 0;
  double fresnelValues[2] = {0.0, 0.0};
  double shinyness = 0.0;
  unsigned char transmission = 0;
  unsigned char causticReflection = 1;
  unsigned char causticTransmission = 1;
  unsigned char glitter = 0;
};

class KvStandardMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvStandardMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  ~KvStandardMaterialFactory() override;
  KvMaterial *Create(const KvArgList &args) override;
};

// The standard material's random sources (0 and a fresh sequence when the
// library is loaded): the state word of the photon directions, and the
// counter of points drawn from its quasi-random sequence.
extern long KvStandardDrawState;
long KvStandardSequenceCount();

#endif
