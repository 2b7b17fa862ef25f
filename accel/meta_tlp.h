// KvMetaTLP: a three-level slab partition over meta objects, an alternative
// to KvMetaCSEADS with the same nearest-hit query.  Each node cuts its box
// into equal slabs along the axis whose slabs list the objects the fewest
// times; below level 2, or where few objects remain, the objects sit in a
// tree of nearest-neighbour clusters with double-precision boxes.
#pragma once

#include "accel/cluster_tree.h"
#include "foundation/arrays.h"
#include "foundation/vector.h"

#include <ctime>

class KvScene;
class KvMetaObject;
class KvMetaTLPLeaf;

struct KvMetaTLPTraits {
  using Element = KvMetaObject;
  using Leaf = KvMetaTLPLeaf;
  using BoxCoordinate = double;
  static constexpr const char *setObjectCountWhere = "KvMetaTLPLeaf::SetObjectCount()";
  static constexpr const char *setNodeCountWhere = "KvKvMetaTLPLeaf::SetNodeCount()";
  static constexpr const char *addObjectWhere = "KvMetaTLPLeaf::AddObject()";
};

class KvMetaTLPLeaf : public KvClusterTree<KvMetaTLPTraits> {
 public:
  // Bytes held by this cluster node and everything below it.
  long GetSize();
};

class KvMetaTLP {
 public:
  KvMetaTLP **slabs;    // slabCount child slots in a cut node (null: empty slab)
  KvMetaTLPLeaf *leaf;  // cluster tree of an uncut node
  KvVector3 boxMin;
  KvVector3 boxMax;
  long slabCount;
  unsigned char axis;
  double slabWidth;
  double invSlabWidth;

  // Nodes made by the running build (the root's included); shown by the
  // progress lines only.
  static long boxCount;
  // Source of the wall-clock time of the progress lines.
  static std::time_t (*clock)();

  KvMetaTLP();
  ~KvMetaTLP();
  KvMetaTLP(const KvMetaTLP &) = delete;
  KvMetaTLP &operator=(const KvMetaTLP &) = delete;

  // Frees the child nodes and the cluster tree; the node can be built again.
  void Destroy();
  // Builds over the objects: at least a slabs per cut, about b objects per
  // slab (b >= 1); progress lines on stderr when verbose is non-zero.
  void Build(KvScene *scene, KvPointerArray<KvMetaObject *> &objects, long a, long b,
             unsigned char verbose);
  // Recursive build step on one node at the given level.
  void Build(KvScene *scene, long a, long b, long level, unsigned char verbose);

  // Nearest hit with tmin <= t <= tmax; the node is written only on a hit.
  long Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax);
  // Walk step inside a child node entered at distance t0.
  long Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax, double t0,
                 const int step[3], const KvVector3 &invDir);
  // No all-hits query: answers 0 and appends nothing.
  long Intersect(const KvRay &ray, KvNodeStack &stack);
  // No candidate collection: does nothing.
  void Intersect(const KvRay &ray, KvPointerArray<KvMetaObject *> &list, const KvVector3 &invDir);

  // Bytes held by this node and everything below it.
  long GetSize();

 private:
  long Walk(const KvRay &ray, KvNode &node, double tmin, double tmax, const double p[3], double t,
            const int step[3], const KvVector3 &invDir);
  // Slab box of slab s along the node's axis, with slab width w.
  void SlabBox(int a, double w, long s, KvVector3 &lo, KvVector3 &hi) const;
  // First and last slab of width w an object box reaches along axis a.
  void SlabRange(int a, double w, const KvVector3 &lo, const KvVector3 &hi, long &first,
                 long &last) const;
};
