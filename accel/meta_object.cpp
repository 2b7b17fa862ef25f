// Defaults of the meta-object interface.
#include "accel/meta_object.h"

KvMetaObject::~KvMetaObject() {}

unsigned char KvMetaObject::Intersect(const KvRay &, KvNode &, double, double) { return 0; }

long KvMetaObject::Intersect(const KvRay &, KvNodeStack &) { return 0; }

unsigned char KvMetaObject::IntersectBox(KvVector3, KvVector3) { return 1; }

unsigned char KvMetaObject::IntersectSphere(KvVector3, double) { return 1; }

void KvMetaObject::BoundingBox(KvVector3 &lo, KvVector3 &hi) {
  lo = KvVector3(1e6, 1e6, 1e6);
  hi = KvVector3(-1e6, -1e6, -1e6);
}

void KvMetaObject::BoundingSphere(KvVector3 &centre, double &radius) {
  centre = KvVector3(0.0, 0.0, 0.0);
  radius = 1e10;
}
