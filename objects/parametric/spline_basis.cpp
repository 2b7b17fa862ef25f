// The cubic basis matrices of the bicubic patch mesh.
#include "objects/parametric/spline_basis.h"

namespace {
// Each entry divided by the common denominator, so it is the double nearest
// to the exact fraction.
KvMatrix4 Divided(const double (&rows)[16], double denominator) {
  KvMatrix4 m;
  for (int k = 0; k < 16; k++)
    m.m[k] = rows[k] / denominator;
  return m;
}
}  // namespace

KvMatrix4 KvBezierBasis() {
  static const double rows[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
  return Divided(rows, 1.0);
}

KvMatrix4 KvBSplineBasis() {
  static const double rows[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 0, 3, 0, 1, 4, 1, 0};
  return Divided(rows, 6.0);
}

KvMatrix4 KvCatmullRomBasis() {
  static const double rows[16] = {-1, 3, -3, 1, 2, -5, 4, -1, -1, 0, 1, 0, 0, 2, 0, 0};
  return Divided(rows, 2.0);
}

// Cubic Hermite interpolation between p0 and p1 with tangents t0 and t1, the
// control values ordered p0, t0, p1, t1 so that patches advance by two.
KvMatrix4 KvHermiteBasis() {
  static const double rows[16] = {2, 1, -2, 1, -3, -2, 3, -1, 0, 1, 0, 0, 1, 0, 0, 0};
  return Divided(rows, 1.0);
}
