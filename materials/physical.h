// "physical": the standard shading model with one reflectance colour kr,
// which the diffuse fraction kd splits into a diffuse part (kd) and a
// mirror or blurred-mirror part (1 - kd).  Ambient colour ka; transmission
// colour kt for refraction, light from behind and shadow filtering;
// highlight width km (no gain curve); blur kb with its strata per axis;
// index of refraction; Fresnel weighting with floors; shinyness; indirect
// light and photon storing (radiosity); the smallest path depth at which
// the surface is seen (visibility); shadow opaqueness and kt filtering;
// caustic codes; glitter; displacement and bump patterns.  The material
// owns a beam tree, made over the scene's bounds at its first blurred
// reflection.
// Parameters: "ka" "kr" "kt" (vector3 or pattern), "kd" "km" (float or
// pattern), "kb" (float [int, 0 to 16]), "IOR" (float), "fresnel" (int [float
// [float]]), "displacement" "bump" (pattern), "radiosity" (int),
// "transmission" (int), "shinyness" (float), "caustics" (int int),
// "shadowing" (float), "visibility" (int [int], the second ignored),
// "glitter" (int), "empty".
#ifndef VADODURIV_MATERIALS_PHYSICAL_H
#define VADODURIV_MATERIALS_PHYSICAL_H

#include "materials/standard_model.h"

class KvBeamTree;

class KvPhysicalMaterial : public KvStandardModel {
 public:
  explicit KvPhysicalMaterial(KvScene *scene);
  ~KvPhysicalMaterial() override;

  void Init() override {}

  // Seen from path depth v on, with no upper limit.
  void SetVisibility(long v) { visibilityMin = v; }
  long GetVisibility() const { return visibilityMin; }

  // Creates the beam tree over the bounds of the scene's objects, padded by
  // 1e-6 ((-1, -1, -1)-(1, 1, 1) without objects), unless it exists.
  void MakeBeamTree();
  const KvBeamTree *GetBeamTree() const { return beamTree; }

 protected:
  Coefficients At(const KvNode &node, Use use) const override;
  KvVector3 NextBlurred(const KvVector3 &axis) override;
  long &DrawState() override;
  void BlurredReflection() override { MakeBeamTree(); }

 private:
  KvBeamTree *beamTree = nullptr;
};

class KvPhysicalMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvPhysicalMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  ~KvPhysicalMaterialFactory() override;
  KvMaterial *Create(const KvArgList &args) override;
};

// The physical material's random sources (0 and a fresh sequence when the
// library is loaded): the state word of the photon directions, and the
// counter of points drawn from its quasi-random sequence.
extern long KvPhysicalDrawState;
long KvPhysicalSequenceCount();

#endif
