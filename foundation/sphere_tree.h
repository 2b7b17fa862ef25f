// KvSTree: a loose octree of spheres, each record a centre, a radius and a
// caller's identifier.  Queries around a point or an infinite line ask for
// the records whose centre lies within a distance (centre query, flag 1) or
// that in addition contain the point or meet the line (containment query,
// any other flag).  Records stay in the deepest node whose box, grown by a
// quarter of its edge, holds them; the tree only grows.
#ifndef VADODURIV_FOUNDATION_SPHERE_TREE_H
#define VADODURIV_FOUNDATION_SPHERE_TREE_H

#include "foundation/arrays.h"
#include "foundation/vector.h"

struct KvSPoint {
  KvVector3 centre;
  double radius = 0.0;
  long id = 0;
};

// One entry of a chain of records; deleting an entry frees the rest of the
// chain after it.
class KvSList {
 public:
  KvSList *next = nullptr;
  KvSPoint point;

  explicit KvSList(const KvSPoint &p, KvSList *rest = nullptr) : next(rest), point(p) {}
  ~KvSList();
  KvSList(const KvSList &) = delete;
  KvSList &operator=(const KvSList &) = delete;
};

// One node of the octree; the root is made by the caller with the node
// capacity (the record count that makes a leaf try to subdivide) and a box.
// A record near or beyond the root box is placed by the same fit test and
// stays in the root when it fits no child.
class KvSTree {
 public:
  int capacity = 0;
  int sampleCount = 0;  // records in the own list
  int keptCount = 0;    // of those, the ones found to fit no child
  KvSList *samples = nullptr;
  KvSTree *children = nullptr;  // eight nodes, or null for a leaf
  KvVector3 boxMin, boxMax;

  KvSTree() = default;
  KvSTree(int capacity, const KvVector3 &min, const KvVector3 &max);
  ~KvSTree();
  KvSTree(const KvSTree &) = delete;
  KvSTree &operator=(const KvSTree &) = delete;

  void Insert(KvSPoint record);

  // Copies of the records matching the point query, a new chain the caller
  // deletes; null when none matches.
  KvSList *Search(KvVector3 p, double r, unsigned char flag) const;
  // Appends the identifiers of the records matching the point query.
  void Search(KvVector3 p, double r, KvInstanceArray<long> &ids, unsigned char flag) const;
  // Centre and containment queries below this node: r2 the squared
  // distance, box the query box (minimum, maximum corner).
  void SearchID(const KvVector3 &p, double r2, const KvVector3 *box,
                KvInstanceArray<long> &ids) const;
  void SearchED(const KvVector3 &p, double r2, const KvVector3 *box,
                KvInstanceArray<long> &ids) const;

  // The line through a with direction d; a zero direction asks around a.
  void Search(KvVector3 a, KvVector3 d, double r, KvInstanceArray<long> &ids,
              unsigned char flag) const;
  // Line queries below this node; d of unit length (or zero).
  void SearchID(const KvVector3 &a, const KvVector3 &d, double r, KvInstanceArray<long> &ids) const;
  void SearchED(const KvVector3 &a, const KvVector3 &d, double r, KvInstanceArray<long> &ids) const;
};

#endif
