// "boundary": a closed object whose surface is a list of other scene objects
// (patches, triangles, meshes, ...), answered through an accelerator of its
// own.  A hit names the surface struck.  Containment counts crossings
// along a test ray from outside the bounds, in one of 64 directions shared
// by all boundaries and used in turn.
// Parameters: "surfaces" (object handles: ints or an int array; repeated
// lists add up).
#pragma once

#include <cstdint>

#include "foundation/arrays.h"
#include "foundation/vector.h"
#include "scene/object.h"

class KvCSEADS;

class KvBoundary : public KvObject {
 public:
  explicit KvBoundary(KvScene *scene);
  ~KvBoundary() override;

  // Appends a surface; it counts from the next Init or Xform on.
  void AddObject(KvObject *surface);
  const KvPointerArray<KvObject *> &Surfaces() const { return surfaces; }

  void Init() override;
  unsigned char IsSolid() const override { return 1; }
  // Its surfaces are asked from the start it is asked from: the fewest of
  // theirs.
  double FarBalls() const override;
  void Xform(const KvTransform &transform) override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  unsigned char IsContaining(const KvVector3 &point) const override;
  using KvObject::IsContaining;
  void Project(KvCamera &camera, KvObject *owner) const override;

  // The shared test directions and the index of the next one to use.
  static KvVector3 Direction(int i);
  static int32_t NextDirection() { return directionCounter; }

 private:
  // Builds the accelerator over the surfaces (none for an empty boundary).
  void Rebuild();
  static void FillDirections();

  KvPointerArray<KvObject *> surfaces{10};
  // The surfaces once each, as the accelerator holds them: a surface listed
  // twice must not cross a line twice.
  KvPointerArray<KvObject *> distinct{10};
  KvCSEADS *accel = nullptr;
  KvVector3 sphereCenter;
  double sphereRadius = 0.0;
  // The box round the surfaces' own boxes, in double: the bounds of a
  // boundary far from the origin, where the accelerator's float box is
  // coarser than the boundary's own sizes.
  KvVector3 exactMin, exactMax;

  static KvVector3 directions[64];
  static bool directionsFilled;
  static int32_t directionCounter;
};

class KvBoundaryFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
