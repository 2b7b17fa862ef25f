// The scene-object accelerator: instantiation of the shared grid and cluster
// code over KvObject, and the top-level build.
#include "accel/cseads.h"

#include "accel/accel_impl.h"
#include "scene/object.h"

long KvCSEADS::boxCount = 0;
long KvCSEADS::depthReached = 0;

long KvGridResolution(long n, long perCell) {
  if (perCell < 1)
    perCell = 1;
  long c = n <= 0 ? 0 : (n - 1) / perCell + 1;
  long r = 0;
  while (r * r * r < c)
    ++r;
  return r;
}

void KvCSEADS::Build(KvScene *scene, KvPointerArray<KvObject *> &objects, long minResolution,
                     long perCell, long maxDepth) {
  BuildRoot(scene, objects, minResolution, perCell, maxDepth, true);
}

template class KvClusterTree<KvCSEADSTraits>;
template class KvGridAccel<KvCSEADSTraits>;
