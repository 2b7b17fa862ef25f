// "transparent": an invisible surface.  A ray that hits it goes on along its
// own direction and returns what lies behind; photons pass through; shadow
// light and photons lose the share "shadowing".  The alpha reported is the
// one found behind, or, with "back-alpha" 0, the material's own.
// Parameters: "alpha" (float or pattern), "back-alpha" (int),
// "shadowing" (float), "empty".
#ifndef VADODURIV_MATERIALS_TRANSPARENT_H
#define VADODURIV_MATERIALS_TRANSPARENT_H

#include "materials/material.h"

class KvPattern;

class KvTransparentMaterial : public KvMaterial {
 public:
  explicit KvTransparentMaterial(KvScene *scene) : KvMaterial(scene) {}

  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvMaterial::GetProperty;
  void GetProperty(char *name, const KvNode &node, double &value) override;
  // No shadowing: photons pass on whole and nothing is stored.
  bool IsClear() const override { return shadowing == 0.0; }

  void SetAlpha(double a) { alpha = a; }
  void SetAlpha(KvPattern *p) { alphaPattern = p; }
  void SetBackAlpha(unsigned char b) { backAlpha = b; }
  void SetShadow(double s) { shadowing = s; }

  unsigned char backAlpha = 1;
  double alpha = 0.0;
  KvPattern *alphaPattern = nullptr;
  double shadowing = 0.0;
};

class KvTransparentMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvTransparentMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  KvMaterial *Create(const KvArgList &args) override;
};

#endif
