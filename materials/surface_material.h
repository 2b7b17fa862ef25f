// KvSurfaceMaterial: what the "standard" and "diffuse" materials share: the
// ambient colour ka and the colour kr (each a vector or a pattern), the
// displacement and bump patterns, the photon-storing switch, the visibility
// window by path depth and the shadow opaqueness, with the displacement,
// bump and "opaqueness" answers built on them; and the reading of those
// parameters ("ka", "kr", "displacement", "bump", "radiosity", "shadowing",
// "visibility", "empty") in a material factory's walk.
#ifndef VADODURIV_MATERIALS_SURFACE_MATERIAL_H
#define VADODURIV_MATERIALS_SURFACE_MATERIAL_H

#include "materials/material.h"
#include "scene/node.h"

class KvPattern;
class KvMaterialParameterWalk;

class KvSurfaceMaterial : public KvMaterial {
 public:
  // visibilityLimit: the upper end of the visibility window when none is
  // given.
  KvSurfaceMaterial(KvScene *scene, long visibilityLimit);

  using KvMaterial::Displace;
  // Final: MovesHit tells what they do.
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) final;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) final;
  unsigned char IsDisplaced(const KvNode &node) final;
  unsigned char IsDisplaced() override;
  // Without a displacement or bump pattern Displace gives the point and
  // Bump the normal as they are, and the finite-difference Displace is
  // not displaced.
  bool MovesHit() const final { return displacement || bump; }
  using KvMaterial::GetProperty;
  void GetProperty(char *name, const KvNode &node, double &value) override;

  void SetKa(const KvVector3 &c) { ka = c; }
  void SetKa(KvPattern *p) { kaPattern = p; }
  void SetKr(const KvVector3 &c) { kr = c; }
  void SetKr(KvPattern *p) { krPattern = p; }
  void SetDisplacement(KvPattern *p) { displacement = p; }
  void SetBump(KvPattern *p) { bump = p; }
  void SetRadiosity(long r) { radiosity = r; }
  void SetRadiosityOn() { radiosity = 1; }
  void SetRadiosityOff() { radiosity = 0; }
  void SetVisibility(long lo, long hi) {
    visibilityMin = lo;
    visibilityMax = hi;
  }
  void SetShadow(double s) { shadowing = s; }

  KvVector3 ka, kr;
  KvPattern *kaPattern = nullptr;
  KvPattern *krPattern = nullptr;
  KvPattern *displacement = nullptr;
  KvPattern *bump = nullptr;
  long radiosity = 1;
  long visibilityMin = 0;
  long visibilityMax;
  double shadowing = 1.0;
  const long visibilityDefaultMax;

 protected:
  // The start of every photon reaction: false for a black photon;
  // otherwise the photon is stored on the hit object when photons are
  // stored, the share 1 - shadowing goes on through the surface (the ray
  // skipping `skip`), and its colour and direction are given back.
  bool ReactBegin(const KvNode &node, const KvPhoton &photon, long channel, void *skip,
                  KvVector3 &color, KvVector3 &direction);
  bool Visible(long depth) const { return depth >= visibilityMin && depth <= visibilityMax; }
  // The hit behind the surface on the viewing ray continued from the
  // geometric point (the ray skipping `skip`), for a surface this ray does
  // not see.
  KvNode Behind(const KvNode &node, void *skip) const { return Behind(scene, node, skip); }

 public:
  // The same for any material of the scene.
  static KvNode Behind(KvScene *scene, const KvNode &node, void *skip);
};

// Reads the current name of the walk when it is one of the shared
// parameters; false, with nothing read, for any other name.
bool KvReadSurfaceParameter(KvMaterialParameterWalk &walk, KvSurfaceMaterial *m);

#endif
