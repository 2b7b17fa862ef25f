// The scene-object accelerator: instantiation of the shared grid and cluster
// code over KvObject, and the top-level build.
#include "accel/cseads.h"

#include "accel/accel_impl.h"
#include "scene/object.h"

#include <cstdlib>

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

void KvCSEADS::FreeCellTable() {
  std::free(cellIndex);
  std::free(cellTable);
  std::free(cellObjects);
  cellIndex = nullptr;
  cellTable = nullptr;
  cellObjects = nullptr;
}

void KvCSEADS::MakeCellTable() {
  FreeCellTable();
  if (!cells)
    return;
  const long slots = resolution * planeSize;
  long used = 0, elements = 0;
  for (long s = 0; s < slots; ++s) {
    const KvCSEADS *c = cells[s];
    if (!c || (!c->cells && !c->leaf))
      continue;
    ++used;
    if (!c->cells && c->leaf->isLeaf)
      elements += c->leaf->count;
  }
  // The walk falls back to the cells themselves when there is no room.
  if (used > 0x7fffffffL)
    return;
  cellIndex = static_cast<int *>(std::malloc(sizeof(int) * (size_t)slots));
  cellTable = static_cast<KvCSEADSCell *>(std::malloc(sizeof(KvCSEADSCell) * (size_t)(used + 1)));
  cellObjects = static_cast<KvObject **>(std::malloc(sizeof(KvObject *) * (size_t)(elements + 1)));
  if (!cellIndex || !cellTable || !cellObjects) {
    FreeCellTable();
    return;
  }
  long k = 0, e = 0;
  for (long s = 0; s < slots; ++s) {
    KvCSEADS *c = cells[s];
    if (!c || (!c->cells && !c->leaf)) {
      cellIndex[s] = -1;
      continue;
    }
    KvCSEADSCell &entry = cellTable[k];
    cellIndex[s] = (int)k++;
    entry.grid = c->cells ? c : nullptr;
    entry.leaf = c->cells ? nullptr : c->leaf;
    entry.count = 0;
    entry.objects = nullptr;
    for (int a = 0; a < 3; ++a) {
      entry.boxMin[a] = entry.leaf ? entry.leaf->boxMin[a] : 0.0f;
      entry.boxMax[a] = entry.leaf ? entry.leaf->boxMax[a] : 0.0f;
    }
    if (entry.leaf && entry.leaf->isLeaf) {
      entry.objects = cellObjects + e;
      entry.count = entry.leaf->count;
      for (long i = 0; i < entry.count; ++i)
        cellObjects[e++] = entry.leaf->objects[i];
    }
  }
}

template class KvClusterTree<KvCSEADSTraits>;
template class KvGridAccel<KvCSEADSTraits>;
