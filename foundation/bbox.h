// KvBBox: a scene object that groups other objects under a hierarchy of
// axis-aligned boxes and answers ray queries for them.  Clients construct it
// with the scene, fill the object slots, optionally set the threshold or an
// enclosing box, then call Init (or InitBBoxes(0) when the objects are
// already initialised).  The objects stay their creator's.
#ifndef VADODURIV_FOUNDATION_BBOX_H
#define VADODURIV_FOUNDATION_BBOX_H

#include "foundation/box_hierarchy.h"
#include "scene/object.h"

struct KvBBoxTraits {
  using Element = KvObject;
  static const char *Location() { return "KvBBox::SetObjectCount()"; }
};

class KvBBox : public KvObject {
 public:
  using Hierarchy = KvBoxHierarchy<KvBBoxTraits>;

  explicit KvBBox(KvScene *scene);
  ~KvBBox() override;

  void SetObjectCount(long n) { root.SetObjectCount(n); }
  void SetObject(long i, KvObject *object) { root.SetObject(i, object); }
  void SetObjectThreshold(long n) { root.SetObjectThreshold(n); }
  void SetBoundingBox() { root.SetBoundingBox(); }
  // Sets the box to (lower, upper), then builds below it.
  void InitBBoxes(KvVector3 lower, KvVector3 upper) { root.InitBBoxes(lower, upper); }
  // Builds the hierarchy; depth 0 first fits the box to the objects.
  void InitBBoxes(long depth) { root.InitBBoxes(depth); }

  // Initialises every object, then builds the hierarchy.
  void Init() override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  using KvObject::Intersect;
  // The query below the entry, with the direction's reciprocals passed in.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax, KvVector3 r) {
    return root.Intersect(ray, node, tmin, tmax, r);
  }
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  using KvObject::BoundingBox;
  // 1 when one of the objects contains the point (no box test).
  unsigned char IsContaining(KvVector3 &point) const;
  using KvObject::IsContaining;
  void Project(KvCamera &camera, KvObject *owner) const override;

  // The root node of the hierarchy (its children, objects and box).
  const Hierarchy &Root() const { return root; }

 private:
  Hierarchy root;
};

#endif
