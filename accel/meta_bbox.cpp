// The meta-object box hierarchy: a meta object around the shared hierarchy.
#include "accel/meta_bbox.h"

KvMetaBBox::KvMetaBBox() = default;

KvMetaBBox::~KvMetaBBox() = default;

unsigned char KvMetaBBox::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  return root.Intersect(ray, node, tmin, tmax);
}

unsigned char KvMetaBBox::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return root.IntersectBox(lower, upper);
}

void KvMetaBBox::BoundingBox(KvVector3 &lower, KvVector3 &upper) { root.BoundingBox(lower, upper); }
