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
// (float or pattern), "kb" (float [int, 0 to 16]), "IOR" (float), "fresnel" (int
// [float [float]]), "displacement" "bump" (pattern), "radiosity" (int),
// "transmission" (int), "shinyness" (float), "caustics" (int int),
// "shadowing" (float), "visibility" (int [int]), "glitter" (int), "empty".
#ifndef VADODURIV_MATERIALS_STANDARD_H
#define VADODURIV_MATERIALS_STANDARD_H

#include "materials/standard_model.h"

class KvPattern;

class KvStandardMaterial : public KvStandardModel {
 public:
  explicit KvStandardMaterial(KvScene *scene);
  ~KvStandardMaterial() override;

  void SetKc(const KvVector3 &c) { kc = c; }
  void SetKc(KvPattern *p) { kcPattern = p; }
  void SetKsg(double v) { ksg = v; }
  void SetKsg(KvPattern *p) { ksgPattern = p; }

  KvVector3 kc;
  double ksg = 0.5;
  KvPattern *kcPattern = nullptr;
  KvPattern *ksgPattern = nullptr;

 protected:
  Coefficients At(const KvNode &node, Use use) const override;
  KvVector3 NextBlurred(const KvVector3 &axis) override;
  long &DrawState() override;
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
