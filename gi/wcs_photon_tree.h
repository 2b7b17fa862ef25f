// KvWCSPhotonTree: the scene's world-space photon map.  Photons are appended
// to a chunked store and a k-d tree of photon buckets (mean split of the
// longest box axis, tight float boxes) is built over them at the first
// search.  Offers a best-first and two depth-first k-nearest searches and a
// radius search, each optionally filtered by a selector.
#ifndef VADODURIV_GI_WCS_PHOTON_TREE_H
#define VADODURIV_GI_WCS_PHOTON_TREE_H

#include <cstdint>

#include "foundation/arrays.h"
#include "foundation/vector.h"

struct KvWCSPhoton {
  float position[3];
  uint16_t directionAzimuth;  // direction of travel
  uint16_t directionElevation;
  uint16_t normalAzimuth;  // normal of the side hit, facing the arrival
  uint16_t normalElevation;
  unsigned char color[4];  // shared-exponent colour
};

class KvWCSPhotonSelector {
 public:
  virtual ~KvWCSPhotonSelector() {}
  // Non-zero keeps the photon.
  virtual unsigned char Select(const KvWCSPhoton *photon) = 0;
};

// Result of a k-nearest search; the caller owns the arrays and sets count to
// 0 first.  Entries are ordered by squared distance, nearest first.
struct KvWCSPhotonQueue {
  long capacity;
  long count;
  KvWCSPhoton **photons;
  double *distances;
};

class KvWCSPhotonTreeNode {
 public:
  KvPointerArray<KvWCSPhoton *> photons;
  unsigned char axis = 0;
  float split = 0.0f;
  KvWCSPhotonTreeNode *lowChild = nullptr;
  KvWCSPhotonTreeNode *highChild = nullptr;
  float boxMin[3] = {0, 0, 0};
  float boxMax[3] = {0, 0, 0};

  KvWCSPhotonTreeNode() : photons(10) {}
  ~KvWCSPhotonTreeNode();
  KvWCSPhotonTreeNode(const KvWCSPhotonTreeNode &) = delete;
  KvWCSPhotonTreeNode &operator=(const KvWCSPhotonTreeNode &) = delete;

  void Insert(KvWCSPhoton *photon) { photons.Add(photon); }
  void Split(long bucketSize, long &nodeCount);
  // Squared distance of p to the node's box (0 inside).
  double BoxDistance(const double p[3]) const;
};

class KvWCSPhotonTree {
 public:
  long bucketSize;
  KvInstanceArray<KvWCSPhoton> photons;
  unsigned char built = 0;
  KvWCSPhotonTreeNode *root = nullptr;
  long nodeCount = 0;

  explicit KvWCSPhotonTree(long bucketSize);
  ~KvWCSPhotonTree();
  KvWCSPhotonTree(const KvWCSPhotonTree &) = delete;
  KvWCSPhotonTree &operator=(const KvWCSPhotonTree &) = delete;

  void Insert(const KvWCSPhoton &photon);
  // Best-first k-nearest below a squared-distance limit.
  void PrSearch(KvVector3 p, double limit, KvWCSPhotonQueue &queue, KvWCSPhotonSelector *selector);
  // Depth-first k-nearest without limit.
  void Search(KvVector3 p, KvWCSPhotonQueue &queue, KvWCSPhotonSelector *selector);
  // Depth-first k-nearest below a squared-distance limit.
  void Search(KvVector3 p, double limit, KvWCSPhotonQueue &queue, KvWCSPhotonSelector *selector);
  // Appends every photon closer than radius (a distance), unsorted.
  void Search(KvVector3 p, double radius, KvPointerArray<KvWCSPhoton *> &out,
              KvWCSPhotonSelector *selector);

 private:
  struct HeapEntry {
    double key;
    KvWCSPhotonTreeNode *node;
  };
  // Node heap of the best-first search, sized once at the build.
  HeapEntry *heap_ = nullptr;

  void Build();
};

#endif
