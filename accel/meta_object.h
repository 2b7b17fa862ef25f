// KvMetaObject: interface of the light-weight primitives (surface-engine
// micro-primitives, meta clusters and box hierarchies) that the meta-object
// accelerators trace without going through the scene.  The defaults make a
// primitive that is never hit, has an empty box and overlaps every volume.
#pragma once

#include "foundation/vector.h"

class KvRay;
class KvNode;
class KvNodeStack;

class KvMetaObject {
 public:
  virtual ~KvMetaObject();
  // Nearest hit with tmin <= t <= tmax: fills the node and returns non-zero.
  virtual unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax);
  // Appends one record per hit along the ray; returns how many.
  virtual long Intersect(const KvRay &ray, KvNodeStack &stack);
  // Conservative overlap tests with a box (lower, upper corner) and a sphere.
  virtual unsigned char IntersectBox(KvVector3 lo, KvVector3 hi);
  virtual unsigned char IntersectSphere(KvVector3 centre, double radius);
  virtual void BoundingBox(KvVector3 &lo, KvVector3 &hi);
  virtual void BoundingSphere(KvVector3 &centre, double &radius);
};
