// The two meta-object clusters: instantiations of the shared cluster group.
#include "accel/meta_clusters.h"

#include "accel/cluster_group_impl.h"

#include <new>

KvMetaBoxCluster::KvMetaBoxCluster(unsigned char owns)
    : KvClusterGroup<KvMetaBoxCluster, KvMetaObject, false>(owns) {}

KvMetaBoxCluster *KvMetaBoxCluster::MakeSub(unsigned char owns) {
  return new (std::nothrow) KvMetaBoxCluster(owns);
}

KvMetaSphereCluster::KvMetaSphereCluster(unsigned char owns)
    : KvClusterGroup<KvMetaSphereCluster, KvMetaObject, true>(owns) {}

KvMetaSphereCluster *KvMetaSphereCluster::MakeSub(unsigned char owns) {
  return new (std::nothrow) KvMetaSphereCluster(owns);
}

template class KvClusterGroup<KvMetaBoxCluster, KvMetaObject, false>;
template class KvClusterGroup<KvMetaSphereCluster, KvMetaObject, true>;
