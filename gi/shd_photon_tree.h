// KvShdPhotonTree: a photon bucket tree over position-only photons that carry
// one mark byte, searched without selector.
#ifndef VADODURIV_GI_SHD_PHOTON_TREE_H
#define VADODURIV_GI_SHD_PHOTON_TREE_H

#include "gi/photon_bucket_tree.h"

struct KvShdPhoton {
  float position[3];
  unsigned char mark;  // carried unchanged; the tree never reads it
};

using KvShdPhotonQueue = KvPhotonQueue<KvShdPhoton>;
using KvShdPhotonTreeNode = KvPhotonBucketNode<KvShdPhoton>;

class KvShdPhotonTree : public KvPhotonBucketTree<KvShdPhoton> {
 public:
  explicit KvShdPhotonTree(long bucketSize) : KvPhotonBucketTree(bucketSize) {}

  // Depth-first k-nearest without limit.
  void Search(KvVector3 p, KvShdPhotonQueue &queue) {
    KvPhotonBucketTree::Search(p, queue, nullptr);
  }
  // Depth-first k-nearest below a squared-distance limit.
  void Search(KvVector3 p, double limit, KvShdPhotonQueue &queue) {
    KvPhotonBucketTree::Search(p, limit, queue, nullptr);
  }
  // Best-first k-nearest below a squared-distance limit.
  void PrSearch(KvVector3 p, double limit, KvShdPhotonQueue &queue) {
    KvPhotonBucketTree::PrSearch(p, limit, queue, nullptr);
  }
  // Appends every photon closer than radius (a distance), unsorted.
  void Search(KvVector3 p, double radius, KvPointerArray<KvShdPhoton *> &out) {
    KvPhotonBucketTree::Search(p, radius, out, nullptr);
  }
};

template <>
const char *const KvPhotonBucketTree<KvShdPhoton>::searchLocation;
extern template class KvPhotonBucketNode<KvShdPhoton>;
extern template class KvPhotonBucketTree<KvShdPhoton>;

#endif
