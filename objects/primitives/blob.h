// "blob": an implicit surface, the set where the summed field of its
// elements equals the threshold.  Each element (centre, radius R, strength
// S) adds S (1 - q / R^2)^2 at squared distance q < R^2 from its centre and
// nothing beyond; negative strengths subtract.  The elements are found
// through a bounding-sphere tree; a ray sweeps the element spheres it
// crosses and solves the running quartic stretch by stretch.
// Parameters: "threshold" (0.5), "blob" (centre, radius[, strength 1]) once
// per element.
#pragma once

#include <cstdint>
#include <vector>

#include "accel/bsphere_tree.h"
#include "foundation/vector.h"
#include "scene/object.h"

struct KvBlobElement {
  KvVector3 center;
  double radius = 1.0;
  double squaredRadius = 1.0;
  double strength = 1.0;
  // The field as c0 + c1 q + c2 q^2 in the squared distance q.
  double c0 = 1.0, c1 = -2.0, c2 = 1.0;
};

// An element sphere entered (kind 0) or left (kind 1) at distance t.
struct KvBlobEvent {
  double t;
  long element;
  long kind;
};

class KvBlob : public KvObject {
 public:
  explicit KvBlob(KvScene *scene);
  ~KvBlob() override;

  // Appends an element; seen by the queries after the next Init.  An element
  // of radius 0 or with a value that is not finite contributes nothing.
  void AddBlob(KvVector3 center, double radius, double strength);
  void SetThreshold(double t) { threshold = t; }

  void Init() override;
  unsigned char IsSurface() const override { return 0; }
  unsigned char IsSolid() const override { return 1; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double r) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &r) override;
  unsigned char IsContaining(const KvVector3 &point) const override;

  // The negated field gradient at an object-space point, not normalised.
  void ComputeNormal(const KvVector3 &p, KvVector3 &n) const;
  // Element quartics the ray sweeps have summed since the blob was made:
  // their work beside ordering the events.
  long long QuarticCount() const { return quartics_; }

  double threshold = 0.5;
  std::vector<KvBlobElement> elements;
  KvBSphereTree *tree = nullptr;
  // World bounds from the last Init.
  KvVector3 boxMin, boxMax;
  KvVector3 sphereCenter;
  double sphereRadius = 0.0;

 private:
  static bool Usable(const KvBlobElement &e);
  // Starts a query that meets each element once, however many leaves hold it.
  uint32_t NextMark() const;
  // Calls visit on each element whose leaf spheres the object-space point
  // lies in, once each, until visit returns false.
  template <class Visit>
  void WalkPoint(const KvVector3 &p, Visit visit) const;
  // Puts the entry and exit events of the element spheres the line crosses
  // into the heap.
  void Search(const KvVector3 &o, const KvVector3 &u, double s0, bool whole) const;
  // Sweeps the events; fills node with the nearest crossing in [s0, s1] or
  // appends every crossing to nodes.  Returns the number of crossings taken.
  long Sweep(const KvRay &ray, const KvVector3 &o, const KvVector3 &u, double length, double s0,
             double s1, KvNode *node, KvNodeStack *nodes) const;
  // The object-space ray with a unit direction u and its length scale;
  // false for a direction of length 0.
  bool ObjectRay(const KvRay &ray, KvVector3 &o, KvVector3 &u, double &length) const;

  bool empty_ = true;
  bool hasNegative_ = false;
  // The power of two nearest the largest element's radius: the field's
  // quartics are solved in units of it, so that the solver's tolerances and
  // the floor on a touching element's chord keep to the blob's size.
  double unit_ = 1.0;
  // Per-query scratch, grown as needed and kept: a ray allocates nothing.
  mutable std::vector<const KvBSphereTree *> stack_;
  mutable std::vector<KvBlobEvent> events_;
  mutable std::vector<uint32_t> marks_;
  mutable uint32_t mark_ = 0;
  // The elements entered and not yet left, and each one's place there.
  mutable std::vector<long> active_;
  mutable std::vector<long> slots_;
  mutable long long quartics_ = 0;
};

class KvBlobFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
