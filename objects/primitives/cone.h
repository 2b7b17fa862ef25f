// "cone": the lateral surface of a right circular cone, base circle of
// radius R in the plane z = 0, apex at (0, 0, H), optionally cut round its
// axis and below a height, with four-corner texture mapping.  u runs round
// the z axis from +x, v linearly from the base (0) to the apex (1).
// Parameters: "radius" (1), "height" (1), "region" (0, 1, 1), "texture".
#pragma once

#include "objects/primitives/analytic.h"
#include "objects/primitives/quadric_members.h"
#include "scene/object.h"

class KvCone : public KvObject {
 public:
  explicit KvCone(KvScene *scene);

  void SetRadius(double r);
  void SetHeight(double h);
  void SetRegion(double umin, double umax, double vmax) {
    surface.SetRegion(umin, 0.0, umax, vmax);
  }
  KV_QUADRIC_MEMBERS()

  // Surface parameters of an object-space point and whether the region holds it.
  bool RegionTest(const KvVector3 &p, double &u, double &v) const;
  // The object-space ray and the two roots of the double cone, near first;
  // false when the line misses.
  bool Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn, double &tf) const;

  double radius = 1.0;
  double height = 1.0;
  double iheight = 1.0;
  // region[1] (vmin) stays 0: the cone always reaches its base circle.
  KvPrimitiveSurface surface;

 private:
  void Check();
  bool sound = true;
};

KV_QUADRIC_FACTORY(Cone);
