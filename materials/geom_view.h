// "geom-view": shows the shape of a surface.  Its colour comes from the
// direction of the normal, (0.3 + 0.6 |Nx|, 0.3 + 0.6 |Ny|, 0.3 + 0.6 |Nz|),
// lit by the material's lights with a Lambert term and a half-strength
// highlight; photons are absorbed.
// Parameters: "displacement", "bump" (pattern handle), "empty".
#ifndef VADODURIV_MATERIALS_GEOM_VIEW_H
#define VADODURIV_MATERIALS_GEOM_VIEW_H

#include "materials/stylised_material.h"

class KvPattern;

class KvGeomViewMaterial : public KvStylisedMaterial {
 public:
  explicit KvGeomViewMaterial(KvScene *scene) : KvStylisedMaterial(scene) {}

  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;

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
