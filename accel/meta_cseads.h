// KvMetaCSEADS: the twin of KvCSEADS over the light-weight meta objects of the
// surface engines (clusters of at most 8), with memory accounting, optional
// progress lines and a best-first cluster search.
#pragma once

#include "accel/cluster_tree.h"
#include "accel/grid_accel.h"

class KvMetaObject;
class KvMetaCSEADS;
class KvMetaCSEADSLeaf;

struct KvMetaCSEADSTraits {
  using Element = KvMetaObject;
  using Leaf = KvMetaCSEADSLeaf;
  using Grid = KvMetaCSEADS;
  static constexpr long clusterSize = 8;
  static constexpr bool isMeta = true;
  static constexpr const char *gridWhere = "KvMetaCSEADS::Build()";
  static constexpr const char *setObjectCountWhere = "KvMetaCSEADSLeaf::SetObjectCount()";
  static constexpr const char *setNodeCountWhere = "KvKvMetaCSEADSLeaf::SetNodeCount()";
  static constexpr const char *addObjectWhere = "KvMetaCSEADSLeaf::AddObject()";
};

// Min-heap of cluster nodes keyed by entry distance, used from index 1 to
// count (entry i has children 2i and 2i + 1).
struct KvMetaCSEADSQueueEntry {
  double key;
  KvMetaCSEADSLeaf *node;
};

struct KvMetaCSEADSQueue {
  long count;
  long capacity;
  KvMetaCSEADSQueueEntry *entries;

  // Room for capacity + 1 entries; index 0 is never used.
  explicit KvMetaCSEADSQueue(long capacity);
  ~KvMetaCSEADSQueue();
  KvMetaCSEADSQueue(const KvMetaCSEADSQueue &) = delete;
  KvMetaCSEADSQueue &operator=(const KvMetaCSEADSQueue &) = delete;
};

class KvMetaCSEADSLeaf : public KvClusterTree<KvMetaCSEADSTraits> {
 public:
  using KvClusterTree<KvMetaCSEADSTraits>::Intersect;

  // Bytes held by this cluster node and everything below it.
  long GetSize();
  // Box test as a distance: 0 origin inside, -1 missed, else the entry.
  double IsHit(const KvRay &ray, double tmax, const KvVector3 &invDir) const {
    return BoxEntry(ray, tmax, invDir);
  }
  // Best-first step: an inner node pushes its children keyed by its own entry
  // distance; an element node tests its elements and lowers tmax on a hit.
  long Intersect(const KvRay &ray, KvNode &node, double tmin, double &tmax, const KvVector3 &invDir,
                 const KvVector3 *, KvMetaCSEADSQueue &queue);
};

class KvMetaCSEADS : public KvGridAccel<KvMetaCSEADSTraits> {
 public:
  using KvGridAccel<KvMetaCSEADSTraits>::Build;
  // Builds the grid over the meta objects; progress lines only when verbose
  // is non-zero.
  void Build(KvScene *scene, KvPointerArray<KvMetaObject *> &objects, long minResolution,
             long perCell, long maxDepth, unsigned char verbose);
  // Bytes held by the whole structure below this node.
  long GetSize();
  // The same as the heap takes them: every record and array of the
  // structure, this node included, with the allocator's share.
  long GetHeapSize() const;
};
