// KvStylisedMaterial: what the non-photorealistic materials ("cartoon",
// "geom-view") share: shadow rays keep the share 1 - shadowing of their
// light, the optional "displacement" and "bump" patterns move and tilt the
// surface (without them it stays as it is), "opaqueness" is 0 only without
// shadowing and "IOR" is 1.
#ifndef VADODURIV_MATERIALS_STYLISED_MATERIAL_H
#define VADODURIV_MATERIALS_STYLISED_MATERIAL_H

#include "materials/material.h"

class KvPattern;

class KvStylisedMaterial : public KvMaterial {
 public:
  explicit KvStylisedMaterial(KvScene *scene) : KvMaterial(scene) {}

  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  using KvMaterial::Displace;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;
  unsigned char IsDisplaced(const KvNode &node) override;
  unsigned char IsDisplaced() override;
  using KvMaterial::GetProperty;
  void GetProperty(char *name, const KvNode &node, double &value) override;
  void GetProperty(char *name, double &value) override;

  void SetShadow(double s) { shadowing = s; }
  void SetDisplacement(KvPattern *p) { displacement = p; }
  void SetBump(KvPattern *p) { bump = p; }

  double shadowing = 1.0;
  KvPattern *displacement = nullptr;
  KvPattern *bump = nullptr;
};

#endif
