// Geometry helpers shared by the objects: the matrix that carries normals
// through a transform, bounds of a transformed box, and the squared distance
// from a point to a box.
#pragma once

#include "foundation/transform.h"
#include "foundation/vector.h"

// Matrix (row by row) that carries normals through the upper 3x3 part M of
// t: the transpose of M's inverse, or of M's undivided adjugate when M is
// singular.  A null t gives the identity.
struct KvNormalMatrix {
  double n[9];

  KvNormalMatrix() : n{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
  explicit KvNormalMatrix(const KvTransform *t);

  KvVector3 Apply(const KvVector3 &v) const {
    return {n[0] * v.x + n[1] * v.y + n[2] * v.z, n[3] * v.x + n[4] * v.y + n[5] * v.z,
            n[6] * v.x + n[7] * v.y + n[8] * v.z};
  }
};

// An object-space normal carried to the world by an object's transform t
// whose inverse it already holds: the inverse's transpose, unless t is
// singular (its inverse record is then zero) and only the adjugate serves.
inline KvVector3 KvCarryNormal(const KvTransform *t, const KvTransform *inverse,
                               const KvVector3 &n) {
  if (inverse) {
    const double *m = inverse->m;
    if (m[0] != 0.0 || m[1] != 0.0 || m[2] != 0.0 || m[4] != 0.0 || m[5] != 0.0 || m[6] != 0.0 ||
        m[8] != 0.0 || m[9] != 0.0 || m[10] != 0.0)
      return inverse->TransposedDirection(n);
  }
  return KvNormalMatrix(t).Apply(n);
}

class KvScene;

// The view move an object that keeps world coordinates last took part in:
// First is true once per move of the scene's view (and always outside one),
// so a surface reached by several composites, or by the scene and a
// composite, is carried once.
struct KvViewMove {
  long stamp = 0;
  bool First(const KvScene *scene);
};

// A point or direction carried by a transform that may be null (identity).
inline KvVector3 KvMapPoint(const KvTransform *t, const KvVector3 &p) {
  return t ? t->Point(p) : p;
}
inline KvVector3 KvMapDirection(const KvTransform *t, const KvVector3 &d) {
  return t ? t->Direction(d) : d;
}

// Box of n points (componentwise minimum and maximum), and their sphere:
// the mean as centre and the farthest point's distance as radius.
void KvPointsBox(const KvVector3 *p, int n, KvVector3 &min, KvVector3 &max);
void KvPointsSphere(const KvVector3 *p, int n, KvVector3 &center, double &radius);

// World box and sphere of the object-space box [lo, hi] carried by t: the
// extent, the mean and the farthest distance of its eight mapped corners.
void KvTransformedBox(const KvTransform *t, const KvVector3 &lo, const KvVector3 &hi,
                      KvVector3 &min, KvVector3 &max);
void KvTransformedBoxSphere(const KvTransform *t, const KvVector3 &lo, const KvVector3 &hi,
                            KvVector3 &center, double &radius);

// Squared distance from p to the box [min, max] (0 inside).
inline double KvBoxDistance2(const KvVector3 &p, const KvVector3 &min, const KvVector3 &max) {
  double d = 0.0;
  for (int a = 0; a < 3; a++) {
    if (p[a] < min[a])
      d += (p[a] - min[a]) * (p[a] - min[a]);
    else if (p[a] > max[a])
      d += (p[a] - max[a]) * (p[a] - max[a]);
  }
  return d;
}
