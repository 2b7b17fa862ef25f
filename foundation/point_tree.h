// KvNSTree: a k-d tree of points, each a position and a caller's
// identifier.  Points are collected by Insert, the tree is built once by
// Sort (the mean of the longest axis splits a node of capacity or more
// points), and radius searches return the points a caller's filter accepts.
#ifndef VADODURIV_FOUNDATION_POINT_TREE_H
#define VADODURIV_FOUNDATION_POINT_TREE_H

#include "foundation/arrays.h"
#include "foundation/vector.h"

struct KvNSPoint {
  KvVector3 position;
  long id = 0;
};

// One entry of a chain of points; deleting an entry frees the rest of the
// chain after it.
class KvNSList {
 public:
  KvNSList *next = nullptr;
  KvNSPoint point;

  explicit KvNSList(const KvNSPoint &p, KvNSList *rest = nullptr) : next(rest), point(p) {}
  ~KvNSList();
  KvNSList(const KvNSList &) = delete;
  KvNSList &operator=(const KvNSList &) = delete;
};

// Accepts (non-zero) or refuses a point by its identifier; null accepts all.
typedef unsigned char (*KvNSFilter)(long id, void *context);

// One node of the tree; destroying a node frees everything below it.
class KvNSTree {
 public:
  int capacity;
  int count = 0;
  KvNSList *list = nullptr;
  unsigned char axis = 0;
  double split = 0.0;
  KvNSTree *low = nullptr;
  KvNSTree *high = nullptr;
  KvVector3 boxMin, boxMax;

  explicit KvNSTree(int capacity);
  ~KvNSTree();
  KvNSTree(const KvNSTree &) = delete;
  KvNSTree &operator=(const KvNSTree &) = delete;

  void Insert(KvNSPoint point);
  // Builds the tree below this node from its list.  A node whose points
  // would all go to one side (all share the split coordinate) stays a leaf.
  void Sort();

  // Copies of the accepted points within r of p, a new chain the caller
  // deletes (null when none); adds their number to n.
  KvNSList *Search(KvVector3 p, double r, long &n, KvNSFilter filter, void *context) const;
  // Appends the identifiers of the accepted points within r of p.
  void Search(KvVector3 p, double r, KvInstanceArray<long> &ids, KvNSFilter filter,
              void *context) const;

 private:
  KvNSList *Search(const KvVector3 &p, double r2, const KvVector3 *box, long &n, KvNSFilter filter,
                   void *context, KvNSList **tail) const;
  void Search(const KvVector3 &p, double r2, const KvVector3 *box, KvInstanceArray<long> &ids,
              KvNSFilter filter, void *context) const;
  bool Overlaps(const KvVector3 *box) const;
};

#endif
