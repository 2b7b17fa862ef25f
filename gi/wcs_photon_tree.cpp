// The world-space photon map's instance of the photon bucket tree.
#include "gi/wcs_photon_tree.h"

#include "gi/photon_bucket_tree_impl.h"

template <>
const char *const KvPhotonBucketTree<KvWCSPhoton, KvWCSPhotonSelector>::searchLocation =
    "KvWCSPhotonTree::Search()";
template class KvPhotonBucketNode<KvWCSPhoton>;
template class KvPhotonBucketTree<KvWCSPhoton, KvWCSPhotonSelector>;
