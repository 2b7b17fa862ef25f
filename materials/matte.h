// "matte": an unlit hold-out surface for compositing.  It shows a flat
// colour kc and reports an alpha of its own, ignores every light, is seen
// through by rays whose path depth is below "visibility", can add its colour
// to the glitter values, and lets the share 1 - shadowing of shadow light
// and photons through; it never stores or reflects photons.
// Parameters: "kc" (vector3 or pattern), "alpha" (float or pattern),
// "shadowing" (float), "visibility" (int), "glitter" (int), "empty".
#ifndef VADODURIV_MATERIALS_MATTE_H
#define VADODURIV_MATERIALS_MATTE_H

#include "materials/material.h"

class KvPattern;

class KvMatteMaterial : public KvMaterial {
 public:
  explicit KvMatteMaterial(KvScene *scene) : KvMaterial(scene) {}

  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvMaterial::GetProperty;
  void GetProperty(char *name, const KvNode &node, double &value) override;
  // No shadowing: photons pass on whole and nothing is stored.
  bool IsClear() const override { return shadowing == 0.0; }

  void SetKc(const KvVector3 &c) { kc = c; }
  void SetKc(KvPattern *p) { kcPattern = p; }
  void SetAlpha(double a) { alpha = a; }
  void SetAlpha(KvPattern *p) { alphaPattern = p; }
  void SetVisibility(long v) { visibility = v; }
  void SetShadow(double s) { shadowing = s; }
  void SetGlitter(double g) { glitter = static_cast<long>(g); }

  KvVector3 kc;
  double alpha = 0.0;
  KvPattern *kcPattern = nullptr;
  KvPattern *alphaPattern = nullptr;
  long visibility = 0;
  double shadowing = 1.0;
  long glitter = 0;

 private:
  // Colour of the ray continued through the surface, traced as inside it.
  KvVector3 &SeeThrough(const KvNode &node, void *skip, KvVector3 &color, long channel);
};

class KvMatteMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvMatteMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  KvMaterial *Create(const KvArgList &args) override;
};

#endif
