// KvBBox: the box hierarchy over scene objects, as a scene object itself.
#include "foundation/bbox.h"

KvBBox::KvBBox(KvScene *scene) : KvObject(scene) {}

KvBBox::~KvBBox() {}

void KvBBox::Init() {
  // Only the root's own list: after a build the objects live in the leaves,
  // where one object may be listed more than once.
  for (long k = 0; k < root.count; k++)
    if (root.objects[k])
      root.objects[k]->Init();
  root.InitBBoxes(0);
}

unsigned char KvBBox::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  return root.Intersect(ray, node, tmin, tmax);
}

unsigned char KvBBox::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return root.IntersectBox(lower, upper);
}

void KvBBox::BoundingBox(KvVector3 &lower, KvVector3 &upper) { root.BoundingBox(lower, upper); }

unsigned char KvBBox::IsContaining(KvVector3 &point) const {
  const KvVector3 &p = point;
  return root.AnyElement([&p](KvObject *o) { return o->IsContaining(p) != 0; }) ? 1 : 0;
}

void KvBBox::Project(KvCamera &camera, KvObject *owner) const {
  root.AnyElement([&](KvObject *o) {
    o->Project(camera, owner);
    return false;
  });
}
