// Unit wrap, spherical mapping and frame inversion of the mapping patterns.
#include "patterns/framework/mapping.h"

#include <cmath>

double KvUnitWrap(double x) {
  if (x >= 0.0 && x <= 1.0)
    return x;
  // x - trunc(x) equals the 32-bit truncation wherever that is defined.
  double f = x - std::trunc(x);
  if (f < 0.0)
    f += 1.0;
  return f;
}

void KvSphericalMap(const KvVector3 &p, int a, int b, int c, double uSpan, double vSpan, double &s,
                    double &t) {
  const double kTwoPi = 6.283185307179586, kHalfPi = 1.5707963267948966;
  double len = p.Length();
  KvVector3 n = len == 0.0 ? p : p * (1.0 / len);
  double r = 1.0 - n[b] * n[b];
  if (!(r > 0.0))
    r = 0.0;
  double c0 = n[a] / std::sqrt(r);
  if (c0 < -1.0)
    c0 = -1.0;
  if (c0 > 1.0)
    c0 = 1.0;
  double theta = std::acos(c0);
  if (n[c] < 0.0)
    theta = kTwoPi - theta;
  s = theta / uSpan;
  // Rounding can leave |n[b]| a hair above 1.
  double nb = n[b] > 1.0 ? 1.0 : (n[b] < -1.0 ? -1.0 : n[b]);
  t = (kHalfPi - std::asin(nb)) / vSpan;
}

double KvAngleAround(double x, double y) {
  double c0 = x / std::sqrt(x * x + y * y);
  if (c0 < -1.0)
    c0 = -1.0;
  if (c0 > 1.0)
    c0 = 1.0;
  double theta = std::acos(c0);
  return y < 0.0 ? 6.283185307179586 - theta : theta;
}

KvMatrix3 KvInvertFrame(const KvMatrix3 &A) {
  const double *a = A.m;
  KvMatrix3 B;
  B.m[0] = a[4] * a[8] - a[5] * a[7];
  B.m[1] = a[2] * a[7] - a[1] * a[8];
  B.m[2] = a[1] * a[5] - a[2] * a[4];
  B.m[3] = a[5] * a[6] - a[3] * a[8];
  B.m[4] = a[0] * a[8] - a[2] * a[6];
  B.m[5] = a[2] * a[3] - a[0] * a[5];
  B.m[6] = a[3] * a[7] - a[4] * a[6];
  B.m[7] = a[1] * a[6] - a[0] * a[7];
  B.m[8] = a[0] * a[4] - a[1] * a[3];
  double d = a[0] * B.m[0] + a[1] * B.m[3] + a[2] * B.m[6];
  if (std::fabs(d) >= 1e-6) {
    double inv = 1.0 / d;
    for (double &e : B.m)
      e *= inv;
  }
  return B;
}
