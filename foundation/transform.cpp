// Transform builders, products and the shared inversion rule.
#include "foundation/transform.h"

#include <cmath>

namespace {

KvTransform MakeRows(const double (&r)[16]) {
  KvTransform t;
  for (int i = 0; i < 16; i++)
    t.m[i] = r[i];
  return t;
}

KvMatrix3 Transposed3(const KvMatrix3 &a) {
  KvMatrix3 r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r(i, j) = a(j, i);
  return r;
}

KvMatrix3 Diagonal3(double a, double b, double c) {
  KvMatrix3 r;
  r(0, 0) = a;
  r(1, 1) = b;
  r(2, 2) = c;
  return r;
}

}  // namespace

KvTransform &KvTransform::Zero() {
  for (double &v : m)
    v = 0.0;
  return *this;
}

KvTransform &KvTransform::Identity() {
  Zero();
  m[0] = m[5] = m[10] = m[15] = 1.0;
  return *this;
}

KvTransform &KvTransform::Scaling(const KvVector3 &s) {
  Zero();
  m[0] = s.x;
  m[5] = s.y;
  m[10] = s.z;
  m[15] = 1.0;
  return *this;
}

KvTransform &KvTransform::Translation(const KvVector3 &t) {
  Identity();
  m[3] = t.x;
  m[7] = t.y;
  m[11] = t.z;
  return *this;
}

KvTransform &KvTransform::RotationAroundX(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  *this = MakeRows({1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1});
  return *this;
}

KvTransform &KvTransform::RotationAroundY(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  *this = MakeRows({c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1});
  return *this;
}

KvTransform &KvTransform::RotationAroundZ(double angle) {
  double c = std::cos(angle), s = std::sin(angle);
  *this = MakeRows({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  return *this;
}

KvTransform &KvTransform::ReflectionOnXY() {
  Identity();
  m[10] = -1.0;
  return *this;
}

KvTransform &KvTransform::AlignmentToZ(const KvVector3 &v) {
  double d = std::sqrt(v.y * v.y + v.z * v.z);
  if (d < 1e-6) {
    // On the X axis: a quarter turn about Y.  A zero vector takes the +X sign.
    double sg = v.x < 0.0 ? -1.0 : 1.0;
    *this = MakeRows({0, 0, -sg, 0, 0, 1, 0, 0, sg, 0, 0, 0, 0, 0, 0, 1});
    return *this;
  }
  double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  double dl = d * l;
  *this = MakeRows({d / l, -v.x * v.y / dl, -v.x * v.z / dl, 0, 0, v.z / d, -v.y / d, 0, v.x / l,
                    v.y / l, v.z / l, 0, 0, 0, 0, 1});
  return *this;
}

KvTransform &KvTransform::AlignmentTo(const KvVector3 &a, const KvVector3 &b) {
  KvTransform ta, tb;
  ta.AlignmentToZ(a);
  tb.AlignmentToZ(b);
  *this = tb.Transposed() * ta;
  return *this;
}

KvTransform &KvTransform::RotationAroundAxis(const KvVector3 &p, const KvVector3 &d, double angle) {
  KvTransform tp, a, rz, tmp;
  tp.Translation(p);
  a.AlignmentToZ(d);
  rz.RotationAroundZ(angle);
  tmp.Translation(-p);
  *this = tp * a.Transposed() * rz * a * tmp;
  return *this;
}

KvTransform &KvTransform::WorldToCamera(const KvVector3 &eye, const KvVector3 &dir,
                                        const KvVector3 &up) {
  KvVector3 f = dir;
  f.Normalize();
  KvVector3 u = up - f * Dot(up, f);
  u.Normalize();
  KvVector3 r;
  Cross(f, u, r);
  KvTransform rot = MakeRows({r.x, r.y, r.z, 0, f.x, f.y, f.z, 0, u.x, u.y, u.z, 0, 0, 0, 0, 1});
  KvTransform tr;
  tr.Translation(-eye);
  *this = rot * tr;
  return *this;
}

KvTransform &KvTransform::Perspective(double a, double b, double n, double f) {
  *this =
      MakeRows({n / a, 0, 0, 0, 0, f / (f - n), 0, -n * f / (f - n), 0, 0, n / b, 0, 0, 1, 0, 0});
  return *this;
}

KvTransform KvTransform::operator*(const KvTransform &b) const {
  KvTransform r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[4 * i + j] = m[4 * i] * b.m[j] + m[4 * i + 1] * b.m[4 + j] + m[4 * i + 2] * b.m[8 + j] +
                       m[4 * i + 3] * b.m[12 + j];
  return r;
}

KvTransform KvTransform::Transposed() const {
  KvTransform r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[4 * i + j] = m[4 * j + i];
  return r;
}

KvMatrix3 KvTransform::Upper3x3() const {
  KvMatrix3 r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r(i, j) = m[4 * i + j];
  return r;
}

bool KvTransform::operator==(const KvTransform &b) const {
  for (int i = 0; i < 16; i++)
    if (m[i] != b.m[i])
      return false;
  return true;
}

void KvNTransform::Set(const KvTransform &t, const KvMatrix3 &nm) {
  for (int i = 0; i < 16; i++)
    m[i] = t.m[i];
  for (int i = 0; i < 9; i++)
    n[i] = nm.m[i];
}

KvTransform KvNTransform::GetTransform() const {
  KvTransform t;
  for (int i = 0; i < 16; i++)
    t.m[i] = m[i];
  return t;
}

KvMatrix3 KvNTransform::GetNormalMatrix() const {
  KvMatrix3 r;
  for (int i = 0; i < 9; i++)
    r.m[i] = n[i];
  return r;
}

KvNTransform &KvNTransform::Zero() {
  Set(KvTransform().Zero(), KvMatrix3());
  return *this;
}

KvNTransform &KvNTransform::Identity() {
  Set(KvTransform().Identity(), KvMatrix3::IdentityMatrix());
  return *this;
}

KvNTransform &KvNTransform::Scaling(const KvVector3 &s) {
  Set(KvTransform().Scaling(s), Diagonal3(1.0 / s.x, 1.0 / s.y, 1.0 / s.z));
  return *this;
}

KvNTransform &KvNTransform::Translation(const KvVector3 &t) {
  Set(KvTransform().Translation(t), KvMatrix3::IdentityMatrix());
  return *this;
}

KvNTransform &KvNTransform::RotationAroundX(double angle) {
  KvTransform t;
  t.RotationAroundX(angle);
  Set(t, t.Upper3x3());
  return *this;
}

KvNTransform &KvNTransform::RotationAroundY(double angle) {
  KvTransform t;
  t.RotationAroundY(angle);
  Set(t, t.Upper3x3());
  return *this;
}

KvNTransform &KvNTransform::RotationAroundZ(double angle) {
  KvTransform t;
  t.RotationAroundZ(angle);
  Set(t, t.Upper3x3());
  return *this;
}

KvNTransform &KvNTransform::ReflectionOnXY() {
  Set(KvTransform().ReflectionOnXY(), Diagonal3(1, 1, -1));
  return *this;
}

KvNTransform &KvNTransform::AlignmentToZ(const KvVector3 &v) {
  KvTransform t;
  t.AlignmentToZ(v);
  Set(t, t.Upper3x3());
  return *this;
}

KvNTransform &KvNTransform::AlignmentTo(const KvVector3 &a, const KvVector3 &b) {
  KvTransform ta, tb, t;
  ta.AlignmentToZ(a);
  tb.AlignmentToZ(b);
  t.AlignmentTo(a, b);
  KvMatrix3 nm;
  Multiply(Transposed3(tb.Upper3x3()), ta.Upper3x3(), nm);
  Set(t, nm);
  return *this;
}

KvNTransform &KvNTransform::RotationAroundAxis(const KvVector3 &p, const KvVector3 &d,
                                               double angle) {
  KvTransform a, rz, t;
  a.AlignmentToZ(d);
  rz.RotationAroundZ(angle);
  t.RotationAroundAxis(p, d, angle);
  KvMatrix3 an = a.Upper3x3(), tmp, nm;
  Multiply(rz.Upper3x3(), an, tmp);
  Multiply(Transposed3(an), tmp, nm);
  Set(t, nm);
  return *this;
}

KvNTransform &KvNTransform::WorldToCamera(const KvVector3 &eye, const KvVector3 &dir,
                                          const KvVector3 &up) {
  KvTransform t;
  t.WorldToCamera(eye, dir, up);
  Set(t, t.Upper3x3());
  return *this;
}

KvNTransform &KvNTransform::Perspective(double a, double b, double nearPlane, double farPlane) {
  Set(KvTransform().Perspective(a, b, nearPlane, farPlane), KvMatrix3::IdentityMatrix());
  return *this;
}

double KvTransformAdjugate(const KvTransform &t, KvTransform &adj) {
  const double *a = t.m;
  // 2x2 minors of the lower two rows and of the upper two rows.
  double s0 = a[0] * a[5] - a[4] * a[1];
  double s1 = a[0] * a[6] - a[4] * a[2];
  double s2 = a[0] * a[7] - a[4] * a[3];
  double s3 = a[1] * a[6] - a[5] * a[2];
  double s4 = a[1] * a[7] - a[5] * a[3];
  double s5 = a[2] * a[7] - a[6] * a[3];
  double c5 = a[10] * a[15] - a[14] * a[11];
  double c4 = a[9] * a[15] - a[13] * a[11];
  double c3 = a[9] * a[14] - a[13] * a[10];
  double c2 = a[8] * a[15] - a[12] * a[11];
  double c1 = a[8] * a[14] - a[12] * a[10];
  double c0 = a[8] * a[13] - a[12] * a[9];
  double *r = adj.m;
  r[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  r[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  r[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  r[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  r[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  r[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  r[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  r[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  r[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  r[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  r[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  r[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  r[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  r[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  r[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  r[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
  return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

bool KvRowsAreSingular(const double *m, int stride, int n, double det) {
  if (det == 0.0 || !std::isfinite(det))
    return true;
  // Compare with the product of the row lengths (Hadamard's bound), which
  // the determinant reaches for orthogonal rows at any scale.
  double bound = 1.0;
  for (int i = 0; i < n; i++) {
    double sq = 0.0;
    for (int j = 0; j < n; j++)
      sq += m[stride * i + j] * m[stride * i + j];
    bound *= std::sqrt(sq);
  }
  if (!std::isfinite(bound))
    return true;
  return std::fabs(det) <= 1e-12 * bound;
}

bool KvTransformIsSingular(const KvTransform &t, double det) {
  // For an affine transform only the linear part counts, so a far
  // translation does not make it look singular.
  bool affine = t.m[12] == 0.0 && t.m[13] == 0.0 && t.m[14] == 0.0 && t.m[15] == 1.0;
  return KvRowsAreSingular(t.m, 4, affine ? 3 : 4, det);
}

namespace {

bool IsAffine(const KvTransform &t) {
  return t.m[12] == 0.0 && t.m[13] == 0.0 && t.m[14] == 0.0 && t.m[15] == 1.0;
}

// Adjugate over determinant, when the determinant allows it.
bool DirectInverse(const KvTransform &t, KvTransform &out) {
  KvTransform adj;
  double det = KvTransformAdjugate(t, adj);
  if (KvTransformIsSingular(t, det))
    return false;
  double inv = 1.0 / det;
  for (int i = 0; i < 16; i++) {
    out.m[i] = adj.m[i] * inv;
    if (!std::isfinite(out.m[i]))
      return false;
  }
  return true;
}

// The inverse of a transform whose determinant or row lengths overflow or
// underflow although its entries are finite (a scaling by 1e300 or by
// 1e-110): t = D B with D = diag(s, s, s, 1) for an affine t, s I otherwise,
// s a power of two near t's largest entry, so that B's determinant is of
// ordinary size; then inv(t) = inv(B) inv(D).  Scaling by a power of two is
// exact.
bool RescaledInverse(const KvTransform &t, KvTransform &out) {
  const bool affine = IsAffine(t);
  const int rows = affine ? 3 : 4;
  // The size of an affine transform's linear part alone: its translation
  // does not take part in the determinant.
  double largest = 0.0;
  for (int i = 0; i < 4 * rows; i++)
    if (!affine || i % 4 < 3)
      largest = std::fmax(largest, std::fabs(t.m[i]));
  if (!(largest > 0.0) || !std::isfinite(largest))
    return false;
  int e;
  std::frexp(largest, &e);
  KvTransform b = t;
  for (int i = 0; i < 4 * rows; i++)
    b.m[i] = std::ldexp(t.m[i], -e);
  KvTransform ib;
  if (!DirectInverse(b, ib))
    return false;
  for (int i = 0; i < 16; i++) {
    out.m[i] = (!affine || i % 4 < 3) ? std::ldexp(ib.m[i], -e) : ib.m[i];
    if (!std::isfinite(out.m[i]))
      return false;
  }
  return true;
}

}  // namespace

bool KvInvertTransform(const KvTransform &t, KvTransform &out) {
  // Ordinary transforms take the direct path alone; only one whose
  // determinant left the range of doubles is inverted again at a scale
  // where it fits.
  if (DirectInverse(t, out) || RescaledInverse(t, out))
    return true;
  out.Zero();
  return false;
}
