// The two scene-object clusters: instantiations of the shared cluster group.
#include "accel/object_clusters.h"

#include "accel/cluster_group_impl.h"

#include <new>

KvBoxCluster::KvBoxCluster(KvScene *scene, unsigned char owns)
    : KvObjectClusterGroup<KvBoxCluster, false>(scene, owns) {}

KvBoxCluster *KvBoxCluster::MakeSub(unsigned char owns) {
  return new (std::nothrow) KvBoxCluster(nullptr, owns);
}

KvSphereCluster::KvSphereCluster(KvScene *scene, unsigned char owns)
    : KvObjectClusterGroup<KvSphereCluster, true>(scene, owns) {}

KvSphereCluster *KvSphereCluster::MakeSub(unsigned char owns) {
  return new (std::nothrow) KvSphereCluster(nullptr, owns);
}

template class KvClusterGroup<KvBoxCluster, KvObject, false>;
template class KvClusterGroup<KvSphereCluster, KvObject, true>;
template class KvObjectClusterGroup<KvBoxCluster, false>;
template class KvObjectClusterGroup<KvSphereCluster, true>;
