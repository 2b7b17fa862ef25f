// KvBoxCluster and KvSphereCluster: scene objects standing for a group of
// member objects, bounded by a box or by a sphere.
#pragma once

#include "accel/cluster_group.h"

class KvBoxCluster : public KvObjectClusterGroup<KvBoxCluster, false> {
 public:
  static constexpr const char *kWhere = "KvBoxCluster::SetObjectCount()";
  // A null scene registers nothing; owns: delete the members at the end.
  KvBoxCluster(KvScene *scene, unsigned char owns);
  static KvBoxCluster *MakeSub(unsigned char owns);
  void SetBoundingBox() { SetVolume(); }
};

class KvSphereCluster : public KvObjectClusterGroup<KvSphereCluster, true> {
 public:
  static constexpr const char *kWhere = "KvSphereCluster::SetObjectCount()";
  KvSphereCluster(KvScene *scene, unsigned char owns);
  static KvSphereCluster *MakeSub(unsigned char owns);
  void SetBoundingSphere() { SetVolume(); }
};
