// Where a ray's line meets a bilinear surface P(u, v) = (1 - v) [(1 - u) P0
// + u P1] + v [(1 - u) P2 + u P3], (u, v) in [0, 1] x [0, 1]: one quadratic
// in v from two planes through the line.  Shared by the curved patch and the
// height field's cells.
#pragma once

#include "foundation/vector.h"

struct KvBilinearCrossing {
  double t;  // distance along the line, in units of the direction's length
  double u, v;
  KvVector3 point;
};

// Every crossing of the line origin + t * direction with the surface through
// the corners p[0..3], at most two, nearest (smallest t) first; returns how
// many.  Both roots of the quadratic are examined, so a line that crosses a
// saddle twice gives both crossings.
int KvBilinearMeet(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 p[4],
                   KvBilinearCrossing out[2]);

// The point at (u, v) of the surface through p[0..3].
inline KvVector3 KvBilinearPoint(const KvVector3 p[4], double u, double v) {
  return (p[0] * (1.0 - u) + p[1] * u) * (1.0 - v) + (p[2] * (1.0 - u) + p[3] * u) * v;
}
