// Out-of-line matrix operations.
#include "foundation/matrix.h"

bool KvMatrix2::operator==(const KvMatrix2 &b) const {
  for (int i = 0; i < 4; i++)
    if (m[i] != b.m[i])
      return false;
  return true;
}

bool KvMatrix3::operator==(const KvMatrix3 &b) const {
  for (int i = 0; i < 9; i++)
    if (m[i] != b.m[i])
      return false;
  return true;
}

bool KvMatrix4::operator==(const KvMatrix4 &b) const {
  for (int i = 0; i < 16; i++)
    if (m[i] != b.m[i])
      return false;
  return true;
}

KvMatrix3 KvMatrix3::IdentityMatrix() {
  KvMatrix3 r;
  r.m[0] = r.m[4] = r.m[8] = 1.0;
  return r;
}

KvVector3 &Multiply(const KvMatrix3 &m, const KvVector3 &v, KvVector3 &out) {
  // Computed before it is stored, so out may also be an input.
  double x = m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z;
  double y = m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z;
  double z = m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z;
  out.x = x;
  out.y = y;
  out.z = z;
  return out;
}

KvMatrix3 &Multiply(const KvMatrix3 &a, const KvMatrix3 &b, KvMatrix3 &out) {
  KvMatrix3 r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  out = r;
  return out;
}
