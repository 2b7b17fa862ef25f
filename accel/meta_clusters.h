// KvMetaBoxCluster and KvMetaSphereCluster: the cluster objects over the
// light-weight meta objects of the surface engines.
#pragma once

#include "accel/cluster_group.h"

class KvMetaBoxCluster : public KvClusterGroup<KvMetaBoxCluster, KvMetaObject, false> {
 public:
  static constexpr const char *kWhere = "KvMetaBoxCluster::SetObjectCount()";
  explicit KvMetaBoxCluster(unsigned char owns);
  static KvMetaBoxCluster *MakeSub(unsigned char owns);
  void SetBoundingBox() { SetVolume(); }
};

class KvMetaSphereCluster : public KvClusterGroup<KvMetaSphereCluster, KvMetaObject, true> {
 public:
  static constexpr const char *kWhere = "KvMetaSphereCluster::SetObjectCount()";
  explicit KvMetaSphereCluster(unsigned char owns);
  static KvMetaSphereCluster *MakeSub(unsigned char owns);
  void SetBoundingSphere() { SetVolume(); }
};
