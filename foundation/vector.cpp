// Out-of-line vector operations.
#include "foundation/vector.h"

KvVector3 &Cross(const KvVector3 &a, const KvVector3 &b, KvVector3 &out) {
  // Computed before it is stored, so out may also be an input.
  double x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x;
  out.x = x;
  out.y = y;
  out.z = z;
  return out;
}
