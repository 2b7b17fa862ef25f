// Exact ray test of a bilinear patch: the surface
//   P(u, v) = (1 - v)((1 - u) p00 + u p10) + v((1 - u) p01 + u p11)
// over (u, v) in [0, 1] x [0, 1].  The ray's line is the meeting of two
// planes that contain it; the blends of the corners' signed distances from
// both planes vanish together where the line meets the patch, which leaves
// one quadratic in v and a linear equation in u.  Both roots are kept, so a
// curved patch crossed twice yields both crossings.  Parameters within 1e-9
// outside the square are taken onto its border: a ray along the edge that
// two patches share meets at least one of them.  Curved patches (the
// "patch" object) and the cells of height fields meet rays through this one
// test.
#pragma once

#include "foundation/vector.h"

struct KvBilinearCrossing {
  double u, v;
  // Distance along the line, in units of the direction's length squared:
  // (P(u, v) - origin) . direction.  Orders the crossings.
  double s;
};

// Meets the line origin + s * direction with the patch; writes the crossings
// nearest first (smallest s first) and returns how many there are, 0 to 2.
// A zero direction, or a line lying in a flat patch, gives none.
int KvRayBilinear(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 &p00,
                  const KvVector3 &p10, const KvVector3 &p01, const KvVector3 &p11,
                  KvBilinearCrossing out[2]);
