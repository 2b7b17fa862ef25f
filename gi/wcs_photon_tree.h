// KvWCSPhotonTree: the scene's world-space photon map, a photon bucket tree
// over the compact world-space record whose searches take a selector.
#ifndef VADODURIV_GI_WCS_PHOTON_TREE_H
#define VADODURIV_GI_WCS_PHOTON_TREE_H

#include <cstdint>

#include "gi/photon_bucket_tree.h"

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

using KvWCSPhotonQueue = KvPhotonQueue<KvWCSPhoton>;
using KvWCSPhotonTreeNode = KvPhotonBucketNode<KvWCSPhoton>;

class KvWCSPhotonTree : public KvPhotonBucketTree<KvWCSPhoton, KvWCSPhotonSelector> {
 public:
  explicit KvWCSPhotonTree(long bucketSize) : KvPhotonBucketTree(bucketSize) {}

  // Best-first k-nearest below a squared-distance limit; depth-first
  // k-nearest without and with a limit; every photon closer than a radius.
  using KvPhotonBucketTree::PrSearch;
  using KvPhotonBucketTree::Search;
};

template <>
const char *const KvPhotonBucketTree<KvWCSPhoton, KvWCSPhotonSelector>::searchLocation;
extern template class KvPhotonBucketNode<KvWCSPhoton>;
extern template class KvPhotonBucketTree<KvWCSPhoton, KvWCSPhotonSelector>;

#endif
