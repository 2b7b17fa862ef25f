// Cluster tree shared by the two grid accelerators and the slab partition:
// every uncut node keeps its elements in a tree of nearest-neighbour
// bounding-box clusters of at most k entries per node.  The grid twins keep
// single-precision boxes; a traits class may ask for doubles.
#pragma once

#include "foundation/arrays.h"
#include "foundation/vector.h"

#include <type_traits>

class KvRay;
class KvNode;
class KvNodeStack;

// Box coordinate type of a cluster tree: T::BoxCoordinate when T names one,
// float otherwise.
template <class T, class = void>
struct KvClusterBoxCoordinate {
  using type = float;
};
template <class T>
struct KvClusterBoxCoordinate<T, std::void_t<typename T::BoxCoordinate>> {
  using type = typename T::BoxCoordinate;
};

// T supplies Element (the element type), Leaf (the concrete cluster class
// derived from this template), the location texts of the allocations and,
// optionally, BoxCoordinate (the precision of the boxes).
template <class T>
class KvClusterTree {
 public:
  using Element = typename T::Element;
  using Leaf = typename T::Leaf;
  using Coordinate = typename KvClusterBoxCoordinate<T>::type;

  unsigned char isLeaf;  // 1: entries are elements, 0: entries are child clusters
  unsigned char sharedObjects;  // 1: objects lies in a block a cluster above owns
  long count;            // entries in use
  long capacity;         // slots allocated in the entry array
  Leaf **children;
  Element **objects;
  Coordinate boxMin[3];
  Coordinate boxMax[3];

  KvClusterTree();
  ~KvClusterTree();
  KvClusterTree(const KvClusterTree &) = delete;
  KvClusterTree &operator=(const KvClusterTree &) = delete;

  // n element slots for the caller to fill; the box becomes empty.
  void SetObjectCount(long n);
  // n child slots, all null; the box is kept.
  void SetNodeCount(long n);
  // Appends an element (the array grows by 10 slots) and grows the box by it.
  void AddObject(Element *object);
  // Groups the elements into clusters of at most k nearest neighbours.
  void Build(long k);
  // Groups the children into clusters of at most k, level by level.
  void Partition(long k);

  // Nearest hit within [tmin, tmax]; the caller's node is written only on a hit.
  long Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax, const KvVector3 &invDir);
  // Every element's all-hits query; returns the number of records appended.
  long Intersect(const KvRay &ray, KvNodeStack &stack);
  // Appends every element of the tree, depth first, repeats included.
  void Enqueue(KvPointerArray<Element *> &list);

  // Box test against the cluster box: -1 missed, 0 origin inside, else the
  // entry distance.  Conservative: it may accept boxes the ray misses.
  double BoxEntry(const KvRay &ray, double tmax, const KvVector3 &invDir) const;
  // Grows the box by a double-precision box (rounded outwards for floats).
  void Grow(const KvVector3 &lo, const KvVector3 &hi);
  // The same box as Grow(b[0], b[1]) for each of n boxes in order, with
  // b = box(j) pointing at box j's lower corner and its upper corner after it.
  template <class F>
  void GrowAll(long n, F box);
  // Grows the box by another cluster box.
  void Grow(const Coordinate *lo, const Coordinate *hi);
  // Clips the box to a double-precision box (rounded outwards for floats).
  void ClipTo(const KvVector3 &lo, const KvVector3 &hi);
  void ClipTo(const Coordinate *lo, const Coordinate *hi);

 protected:
  void FreeArrays();
};
