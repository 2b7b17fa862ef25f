// "disc": a flat disc of radius r in the plane z = 0, or an annulus with a
// "hole" of the given radius, optionally cut round its axis, with
// four-corner texture mapping.  u runs round the z axis from +x, v is the
// distance from the centre over r.  Its hits name the disc as primitive, so
// rays leaving them do not test it again.
// Parameters: "radius" (1), "hole" (0), "region" (0, 1), "texture".
#pragma once

#include "objects/primitives/analytic.h"
#include "objects/primitives/quadric_members.h"
#include "scene/object.h"

class KvDisc : public KvObject {
 public:
  explicit KvDisc(KvScene *scene);

  void SetRadius(double r);
  void SetHole(double h);
  void SetRegion(double umin, double umax) { surface.SetRegion(umin, 0.0, umax, 1.0); }
  KV_QUADRIC_MEMBERS()

  // Surface parameters of an object-space point and whether it lies on the
  // disc and in its region.
  bool RegionTest(const KvVector3 &p, double &u, double &v) const;
  // The lower v bound the hole leaves.
  double VMin() const { return hole * iradius; }

  double radius = 1.0;
  double iradius = 1.0;
  double hole = 0.0;
  // Only the u bounds are set; v runs from the hole to 1.
  KvPrimitiveSurface surface;

 private:
  void Check();
  bool sound = true;
};

KV_QUADRIC_FACTORY(Disc);
