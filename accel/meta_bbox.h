// KvMetaBBox: a meta object that holds other meta objects under a hierarchy
// of axis-aligned boxes cut by split planes, and answers the nearest-hit
// query for them.  Owners fill the slots, optionally set the threshold or an
// enclosing box, then build with InitBBoxes.  The members stay the owner's.
#pragma once

#include "accel/meta_object.h"
#include "foundation/box_hierarchy.h"

struct KvMetaBBoxTraits {
  using Element = KvMetaObject;
  static const char *Location() { return "KvMetaBBox::SetObjectCount()"; }
  // A member's upper face is a candidate plane only after its lower face
  // was found strictly inside the node.
  static constexpr bool upperFaceAfterLower = true;
};

class KvMetaBBox : public KvMetaObject {
 public:
  using Hierarchy = KvBoxHierarchy<KvMetaBBoxTraits>;

  KvMetaBBox();
  ~KvMetaBBox() override;

  void SetObjectCount(long n) { root.SetObjectCount(n); }
  void SetObject(long i, KvMetaObject *object) { root.SetObject(i, object); }
  void SetObjectThreshold(long n) { root.SetObjectThreshold(n); }
  void SetBoundingBox() { root.SetBoundingBox(); }
  // Sets the box to (lower, upper), then builds below it.
  void InitBBoxes(KvVector3 lower, KvVector3 upper) { root.InitBBoxes(lower, upper); }
  // Builds the hierarchy; depth 0 first fits the box to the members.
  void InitBBoxes(long depth) { root.InitBBoxes(depth); }

  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  using KvMetaObject::Intersect;
  // The query below the entry, with the direction's reciprocals passed in.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax, KvVector3 r) {
    return root.Intersect(ray, node, tmin, tmax, r);
  }
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;

  // The root node of the hierarchy (its children, members and box).
  const Hierarchy &Root() const { return root; }

 private:
  Hierarchy root;
};
