// The meta-object accelerator: instantiation of the shared grid and cluster
// code over KvMetaObject, memory accounting and the best-first search step.
#include "accel/meta_cseads.h"

#include "accel/accel_impl.h"
#include "accel/meta_object.h"
#include "foundation/heap_bytes.h"

KvMetaCSEADSQueue::KvMetaCSEADSQueue(long cap) : count(0), capacity(cap > 0 ? cap : 0) {
  entries = static_cast<KvMetaCSEADSQueueEntry *>(
      std::calloc((size_t)capacity + 1, sizeof(KvMetaCSEADSQueueEntry)));
  if (!entries) {
    capacity = 0;
    kv_accel::OutOfMemory("KvMetaCSEADS::Search()");
  }
}

KvMetaCSEADSQueue::~KvMetaCSEADSQueue() { std::free(entries); }

namespace {

// The bytes below a cluster node and below a grid node, every block (a
// record or an array) counted as cost(its size in bytes).
template <class Cost>
long ClusterBytes(const KvMetaCSEADSLeaf &node, Cost cost) {
  long size = cost(sizeof(KvMetaCSEADSLeaf));
  if (node.capacity > 0)
    size += cost((size_t)node.capacity * sizeof(void *));
  if (!node.isLeaf)
    for (long i = 0; i < node.count; ++i)
      if (node.children[i])
        size += ClusterBytes(*node.children[i], cost);
  return size;
}

template <class Cost>
long GridBytes(const KvMetaCSEADS &grid, Cost cost) {
  long size = cost(sizeof(KvMetaCSEADS));
  if (grid.cells) {
    long slots = grid.resolution * grid.planeSize;
    size += cost((size_t)slots * sizeof(void *));
    for (long s = 0; s < slots; ++s)
      if (grid.cells[s])
        size += GridBytes(*grid.cells[s], cost);
  }
  if (grid.leaf)
    size += ClusterBytes(*grid.leaf, cost);
  return size;
}

long Declared(size_t n) { return (long)n; }

}  // namespace

long KvMetaCSEADSLeaf::GetSize() { return ClusterBytes(*this, Declared); }

long KvMetaCSEADSLeaf::Intersect(const KvRay &ray, KvNode &node, double tmin, double &tmax,
                                 const KvVector3 &invDir, const KvVector3 *,
                                 KvMetaCSEADSQueue &queue) {
  if (!isLeaf) {
    double e = IsHit(ray, tmax, invDir);
    if (e < 0.0)
      return 0;
    for (long c = 0; c < count; ++c) {
      if (queue.count + 1 > queue.capacity) {
        KvReportError("priority queue overflow", "KvMetaCSEADS::Search()", 1);
        return 0;
      }
      // Sift up; a new entry stays below an equal key.
      long i = ++queue.count;
      while (i > 1 && queue.entries[i / 2].key > e) {
        queue.entries[i] = queue.entries[i / 2];
        i /= 2;
      }
      queue.entries[i].key = e;
      queue.entries[i].node = children[c];
    }
    return 0;
  }
  KvNode record;
  long result = 0;
  const void *skip = ray.lastHit;
  for (long i = 0; i < count; ++i) {
    KvMetaObject *e = objects[i];
    if (kv_accel::SameElement(e, skip))
      continue;
    if (e->Intersect(ray, record, tmin, tmax)) {
      tmax = record.distance;
      node = record;
      result = 1;
    }
  }
  return result;
}

void KvMetaCSEADS::Build(KvScene *scene, KvPointerArray<KvMetaObject *> &objects,
                         long minResolution, long perCell, long maxDepth, unsigned char verbose) {
  BuildRoot(scene, objects, minResolution, perCell, maxDepth, verbose != 0);
}

long KvMetaCSEADS::GetSize() { return GridBytes(*this, Declared); }

long KvMetaCSEADS::GetHeapSize() const { return GridBytes(*this, KvHeapBytes); }

template class KvClusterTree<KvMetaCSEADSTraits>;
template class KvGridAccel<KvMetaCSEADSTraits>;
