// Cluster objects: a group of member elements (scene objects or meta
// objects) that answers the element queries by asking its members, after a
// cheap test against a bounding box or sphere of the whole group.  The build
// regroups the members into nearest-neighbour sub-clusters of at most k, level
// by level, so a ray that misses a sub-cluster's volume skips all of it.
// Written once over the element base and the volume; the four concrete
// classes name their sub-cluster type and their report location.
#pragma once

#include "accel/meta_object.h"
#include "foundation/vector.h"
#include "scene/object.h"

#include <type_traits>

class KvCamera;

struct KvClusterBox {
  KvVector3 boxMin;
  KvVector3 boxMax;
};
struct KvClusterSphere {
  KvVector3 center;
  double radius = 0.0;
};

// Derived: the concrete class (sub-clusters are made of it; it supplies
// static Derived *MakeSub(unsigned char deleteObjects) and the location
// text kWhere).  Base: KvObject or KvMetaObject.  Sphere: the bounding
// volume is a sphere instead of a box.
template <class Derived, class Base, bool Sphere>
class KvClusterGroup : public Base,
                       public std::conditional_t<Sphere, KvClusterSphere, KvClusterBox> {
 public:
  static constexpr bool isObject = std::is_same<Base, KvObject>::value;
  using StackCount = std::conditional_t<isObject, unsigned char, long>;

  Base **objects = nullptr;  // member slots (after a build: sub-clusters)
  long count = 0;
  long clusterCount = 5;  // k
  unsigned char deleteObjects;

  template <class... A>
  explicit KvClusterGroup(unsigned char owns, A... base) : Base(base...), deleteObjects(owns) {}
  ~KvClusterGroup() override;
  KvClusterGroup(const KvClusterGroup &) = delete;
  KvClusterGroup &operator=(const KvClusterGroup &) = delete;

  // Frees the slot array (not the members) and makes n empty slots.
  void SetObjectCount(long n);
  void SetObject(long i, Base *object) {
    if (i >= 0 && i < count)
      objects[i] = object;
  }
  void SetClusterCount(long k) { clusterCount = k; }
  void SetDelete(unsigned char owns) { deleteObjects = owns; }
  // Groups the members into sub-clusters of at most k; ends by computing the
  // bounding volume.
  void InitClusters();
  // Bounding volume of the current members.
  void SetVolume();

  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  StackCount Intersect(const KvRay &ray, KvNodeStack &stack) override;
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override;
  unsigned char IntersectSphere(KvVector3 centre, double r) override;
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override;
  void BoundingSphere(KvVector3 &centre, double &r) override;

 protected:
  // Cheap test of the ray against the bounding volume before the members.
  bool PreTest(const KvRay &ray, double tmin) const;
  // Union of the members' boxes, from the inverted empty box.
  void MemberBox(KvVector3 &lo, KvVector3 &hi) const;
  KvVector3 Reference(Base *member) const;
};

// The scene-object clusters add initialisation, containment and projection.
template <class Derived, bool Sphere>
class KvObjectClusterGroup : public KvClusterGroup<Derived, KvObject, Sphere> {
 public:
  KvObjectClusterGroup(KvScene *scene, unsigned char owns)
      : KvClusterGroup<Derived, KvObject, Sphere>(owns, scene) {}
  // Init of every member in slot order, then the build.
  void Init() override;
  unsigned char IsContaining(const KvVector3 &point) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;
};
