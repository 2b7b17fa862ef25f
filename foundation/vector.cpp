// Out-of-line vector operations.
#include "foundation/vector.h"

KvVector3 &Cross(const KvVector3 &a, const KvVector3 &b, KvVector3 &out) {
  out.x = a.y * b.z - a.z * b.y;
  out.y = a.z * b.x - a.x * b.z;
  out.z = a.x * b.y - a.y * b.x;
  return out;
}
