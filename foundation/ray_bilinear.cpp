// Ray against bilinear patch: two planes through the line, one quadratic.
#include "foundation/ray_bilinear.h"

#include <cmath>

namespace {

// How far outside [0, 1] a parameter may fall and still count as on the
// border.
constexpr double kBorder = 1e-9;

inline KvVector3 CrossOf(const KvVector3 &a, const KvVector3 &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A parameter within the border tolerance, taken onto [0, 1]; false outside.
inline bool OnSquare(double &x) {
  if (!(x >= -kBorder && x <= 1.0 + kBorder))
    return false;
  x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
  return true;
}

}  // namespace

int KvRayBilinear(const KvVector3 &o, const KvVector3 &d, const KvVector3 &p00,
                  const KvVector3 &p10, const KvVector3 &p01, const KvVector3 &p11,
                  KvBilinearCrossing out[2]) {
  // First plane: normal d x e_k, e_k the axis of d's smallest component, so
  // the normal is never zero for a non-zero d; second plane: normal a x d.
  double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  KvVector3 a;
  if (ax <= ay && ax <= az)
    a = KvVector3(0.0, d.z, -d.y);
  else if (ay <= az)
    a = KvVector3(-d.z, 0.0, d.x);
  else
    a = KvVector3(d.y, -d.x, 0.0);
  if (a.x == 0.0 && a.y == 0.0 && a.z == 0.0)
    return 0;
  KvVector3 b = CrossOf(a, d);
  KvVector3 e00 = p00 - o, e10 = p10 - o, e01 = p01 - o, e11 = p11 - o;
  double a00 = Dot(a, e00), a10 = Dot(a, e10), a01 = Dot(a, e01), a11 = Dot(a, e11);
  double b00 = Dot(b, e00), b10 = Dot(b, e10), b01 = Dot(b, e01), b11 = Dot(b, e11);
  double ae = a10 - a00, av = a01 - a00, aw = a11 - a01 - a10 + a00;
  double be = b10 - b00, bv = b01 - b00, bw = b11 - b01 - b10 + b00;
  // Eliminating u from both blends leaves q2 v^2 + q1 v + q0 = 0.
  double q2 = bv * aw - av * bw;
  double q1 = b00 * aw + bv * ae - a00 * bw - av * be;
  double q0 = b00 * ae - a00 * be;
  if (q2 == 0.0 && q1 == 0.0)
    return 0;
  double disc = q1 * q1 - 4.0 * q2 * q0;
  if (disc < 0.0)
    return 0;
  double root = std::sqrt(disc);
  double q = -0.5 * (q1 + (q1 < 0.0 ? -root : root));
  // The two roots in the form that keeps their precision: q / q2 and q0 / q.
  double vs[2];
  int nv = 0;
  if (q2 != 0.0)
    vs[nv++] = q / q2;
  if (q != 0.0)
    vs[nv++] = q0 / q;
  int n = 0;
  for (int k = 0; k < nv; k++) {
    double v = vs[k];
    if (!OnSquare(v))
      continue;
    // u from whichever plane varies more along u at this v.
    double da = ae + v * aw, db = be + v * bw, u;
    if (std::fabs(da) >= std::fabs(db)) {
      if (da == 0.0)
        continue;
      u = -(a00 + v * av) / da;
    } else {
      u = -(b00 + v * bv) / db;
    }
    if (!OnSquare(u))
      continue;
    KvVector3 p = (p00 * (1.0 - u) + p10 * u) * (1.0 - v) + (p01 * (1.0 - u) + p11 * u) * v;
    double s = Dot(p - o, d);
    if (n == 1 && s < out[0].s) {
      out[1] = out[0];
      out[0] = {u, v, s};
    } else {
      out[n] = {u, v, s};
    }
    n++;
  }
  return n;
}
