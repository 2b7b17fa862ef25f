// The position-only photon tree's instance of the photon bucket tree.
#include "gi/shd_photon_tree.h"

#include "gi/photon_bucket_tree_impl.h"

template <>
const char *const KvPhotonBucketTree<KvShdPhoton>::searchLocation = "KvShdPhotonTree::Search()";
template class KvPhotonBucketNode<KvShdPhoton>;
template class KvPhotonBucketTree<KvShdPhoton>;
