// KvPhotonBucketTree: a photon store over any record with a float position
// (relative to the tree's anchor),
// with a k-d tree of photon buckets (mean split of the longest box axis,
// tight float boxes, bucket threshold, degenerate-box stop) built lazily at
// the first search.  It offers a best-first and two depth-first k-nearest
// searches and a radius search, each optionally filtered by a selector.  The
// world-space photon map and the position-only photon tree are its instances;
// each instance has one build lock shared by all of its trees.
#ifndef VADODURIV_GI_PHOTON_BUCKET_TREE_H
#define VADODURIV_GI_PHOTON_BUCKET_TREE_H

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/vector.h"

// The selector of an instance that filters nothing; never consulted.
class KvNoPhotonSelector {
 public:
  template <class Photon>
  unsigned char Select(const Photon *) {
    return 1;
  }
};

// Result of a k-nearest search; the caller owns the arrays and sets count to
// 0 first.  Entries are ordered by squared distance, nearest first.
template <class Photon>
struct KvPhotonQueue {
  long capacity;
  long count;
  Photon **photons;
  double *distances;
};

template <class Photon>
class KvPhotonBucketNode {
 public:
  KvPointerArray<Photon *> photons;
  unsigned char axis = 0;
  float split = 0.0f;
  KvPhotonBucketNode *lowChild = nullptr;
  KvPhotonBucketNode *highChild = nullptr;
  float boxMin[3] = {0, 0, 0};
  float boxMax[3] = {0, 0, 0};

  KvPhotonBucketNode() : photons(10) {}
  ~KvPhotonBucketNode() {
    delete lowChild;
    delete highChild;
  }
  KvPhotonBucketNode(const KvPhotonBucketNode &) = delete;
  KvPhotonBucketNode &operator=(const KvPhotonBucketNode &) = delete;

  void Insert(Photon *photon) { photons.Add(photon); }
  void Split(long bucketSize, long &nodeCount);
  // Squared distance of p to the node's box (0 inside).
  double BoxDistance(const double p[3]) const;
};

template <class Photon, class Selector = KvNoPhotonSelector>
class KvPhotonBucketTree {
 public:
  using Node = KvPhotonBucketNode<Photon>;
  using Queue = KvPhotonQueue<Photon>;

  long bucketSize;
  KvInstanceArray<Photon> photons;
  unsigned char built = 0;
  Node *root = nullptr;
  long nodeCount = 0;

  explicit KvPhotonBucketTree(long bucketSize);
  ~KvPhotonBucketTree();
  KvPhotonBucketTree(const KvPhotonBucketTree &) = delete;
  KvPhotonBucketTree &operator=(const KvPhotonBucketTree &) = delete;

  void Insert(const Photon &photon) { photons.Add(photon); }

  // Records hold their positions in float relative to this point, and every
  // search takes its world point less it, so that the float grain follows
  // the scene's size rather than its distance from the origin.  The origin
  // (the default) keeps world positions as they are; set it before the
  // first Insert.
  KvVector3 anchor;
  // Writes a world point into a record's position, relative to the anchor.
  void Place(float position[3], const KvVector3 &world) const {
    KvPlaceRelative(position, world, anchor);
  }

 protected:
  // The searches; a null selector keeps every photon.
  // Best-first k-nearest below a squared-distance limit.
  void PrSearch(KvVector3 p, double limit, Queue &queue, Selector *selector);
  // Depth-first k-nearest without limit.
  void Search(KvVector3 p, Queue &queue, Selector *selector);
  // Depth-first k-nearest below a squared-distance limit.
  void Search(KvVector3 p, double limit, Queue &queue, Selector *selector);
  // Appends every photon closer than radius (a distance), unsorted.
  void Search(KvVector3 p, double radius, KvPointerArray<Photon *> &out, Selector *selector);

 private:
  struct HeapEntry {
    double key;
    Node *node;
  };
  // Node heap of the best-first search, sized once at the build.
  HeapEntry *heap_ = nullptr;

  // Brackets the one-time build of every tree of this instance.
  static KvMutex buildLock;
  // Location named by the overflow report of this instance.
  static const char *const searchLocation;

  void Build();
};

#endif
