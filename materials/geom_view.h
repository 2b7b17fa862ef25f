// "geom-view": shows the shape of a surface.  Its colour comes from the
// direction of the normal, (0.3 + 0.6 |Nx|, 0.3 + 0.6 |Ny|, 0.3 + 0.6 |Nz|),
// lit by the material's lights with a Lambert term and a half-strength
// highlight; photons are absorbed.
// Parameters: "displacement", "bump" (pattern handle), "empty".
#ifndef VADODURIV_MATERIALS_GEOM_VIEW_H
#define VADODURIV_MATERIALS_GEOM_VIEW_H

#include "materials/material.h"

class KvPattern;

class KvGeomViewMaterial : public KvMaterial {
 public:
  explicit KvGeomViewMaterial(KvScene *scene) : KvMaterial(scene) {}

  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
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

 private:
  // Colour of the lit surface at the node (Light and Diffuse alike).
  KvVector3 Shade(const KvNode &node, long channel) const;
};

class KvGeomViewMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvGeomViewMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  KvMaterial *Create(const KvArgList &args) override;
};

#endif
