// "cylinder": the open tube of radius r about the z axis from z = 0 to
// z = h (no caps), optionally cut round its axis, with four-corner texture
// mapping.  u runs round the z axis from +x, v is the height over h.
// Parameters: "radius" (1), "height" (1), "region" (0, 1), "texture".
#pragma once

#include "objects/primitives/analytic.h"
#include "objects/primitives/quadric_members.h"
#include "scene/object.h"

class KvCylinder : public KvObject {
 public:
  explicit KvCylinder(KvScene *scene);

  void SetRadius(double r);
  void SetHeight(double h);
  void SetRegion(double umin, double umax) { surface.SetRegion(umin, 0.0, umax, 1.0); }
  KV_QUADRIC_MEMBERS()

  // Surface parameters of an object-space point and whether the region holds it.
  bool RegionTest(const KvVector3 &p, double &u, double &v) const;
  // The object-space ray and the tube's two roots, near first; false when
  // the line misses.
  bool Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn, double &tf) const;

  double radius = 1.0;
  double iradius = 1.0;
  double height = 1.0;
  double iheight = 1.0;
  // Only the u bounds are set; v always runs over [0, 1].
  KvPrimitiveSurface surface;

 private:
  void Check();
  bool sound = true;
};

KV_QUADRIC_FACTORY(Cylinder);
