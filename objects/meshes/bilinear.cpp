// Ray and bilinear surface: two planes through the line cut the surface in
// two bilinear functions of (u, v) that vanish together where the line
// meets it.
#include "objects/meshes/bilinear.h"

#include <cmath>

namespace {

// u where the blend of the corner values s0..s3 along u vanishes at v, or
// false when that blend does not depend on u.
bool SolveU(double s0, double s1, double s2, double s3, double v, double &u) {
  double left = (1.0 - v) * s0 + v * s2;
  double right = (1.0 - v) * s1 + v * s3;
  double delta = right - left;
  if (std::fabs(delta) < 1e-8)
    return false;
  u = -left / delta;
  return true;
}

}  // namespace

int KvBilinearMeet(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 p[4],
                   KvBilinearCrossing out[2]) {
  double dd = Dot(direction, direction);
  if (!(dd > 0.0))
    return 0;
  // Two planes through the line: A is normal to the direction and to the
  // axis along which the direction is smallest, so it never vanishes for a
  // non-zero direction; B is normal to A and the direction.
  int k = 0;
  for (int j = 1; j < 3; j++)
    if (std::fabs(direction[j]) < std::fabs(direction[k]))
      k = j;
  KvVector3 axis;
  axis[k] = 1.0;
  KvVector3 A, B;
  Cross(direction, axis, A);
  Cross(A, direction, B);
  double a[4], b[4];
  for (int i = 0; i < 4; i++) {
    KvVector3 w = p[i] - origin;
    a[i] = Dot(A, w);
    b[i] = Dot(B, w);
  }
  double ea = a[1] - a[0], eb = b[1] - b[0];
  double fa = a[2] - a[0], fb = b[2] - b[0];
  double ga = a[3] - a[2] - a[1] + a[0], gb = b[3] - b[2] - b[1] + b[0];
  double qa = fb * ga - fa * gb;
  double qb = b[0] * ga - a[0] * gb + fb * ea - fa * eb;
  double qc = b[0] * ea - a[0] * eb;
  double roots[2];
  int nroots = 0;
  if (std::fabs(qa) >= 1e-8) {
    double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0)
      return 0;
    double q = -0.5 * (qb + (qb < 0.0 ? -1.0 : 1.0) * std::sqrt(disc));
    roots[nroots++] = q / qa;
    // q is 0 only for the double root v = 0.
    roots[nroots++] = q != 0.0 ? qc / q : roots[0];
  } else {
    if (std::fabs(qb) < 1e-8)
      return 0;
    roots[nroots++] = -qc / qb;
  }
  int count = 0;
  for (int r = 0; r < nroots; r++) {
    double v = roots[r], u;
    if (!(v >= 0.0 && v <= 1.0))
      continue;
    if (!SolveU(a[0], a[1], a[2], a[3], v, u) && !SolveU(b[0], b[1], b[2], b[3], v, u))
      continue;
    if (!(u >= 0.0 && u <= 1.0))
      continue;
    KvBilinearCrossing &c = out[count++];
    c.u = u;
    c.v = v;
    c.point = KvBilinearPoint(p, u, v);
    c.t = Dot(c.point - origin, direction) / dd;
  }
  if (count == 2 && out[1].t < out[0].t) {
    KvBilinearCrossing swap = out[0];
    out[0] = out[1];
    out[1] = swap;
  }
  return count;
}
