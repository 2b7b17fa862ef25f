// KvSurfaceEngine2: the eager surface engine.  It owns a list of parametric
// surfaces (not the surfaces themselves), splits every one of them at Init,
// displacement included, down to flat micro-primitives (SE2_Triangle,
// SE2_TPatch) and files them all in one meta accelerator, through which it
// answers every ray and bound query.  The tessellation lives until the
// engine is re-initialised, emptied or deleted.
#pragma once

#include "foundation/arrays.h"
#include "surface_engine/engine_base.h"

class KvMetaObject;
class KvMetaCSEADS;

class KvSurfaceEngine2 : public KvSurfaceEngineBase {
 public:
  explicit KvSurfaceEngine2(KvScene *scene);
  ~KvSurfaceEngine2() override;

  // Deletes the accelerator and the micro-primitives and empties the
  // surface list; the surfaces stay their owners'.
  void Destroy();

  // The split routines: the rectangle lo-hi of the surface with corners
  // p0..p3, its active edge flags (all four, edges 0 and 2, edges 1 and 3)
  // and its depth; every rectangle that is not split again is appended to
  // the list as a micro-primitive.
  void Split(KvPointerArray<KvMetaObject *> &list, KvObject *surface, KvVector2 lo, KvVector2 hi,
             KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3, unsigned char e0,
             unsigned char e1, unsigned char e2, unsigned char e3, long depth);
  void USplit(KvPointerArray<KvMetaObject *> &list, KvObject *surface, KvVector2 lo, KvVector2 hi,
              KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3, unsigned char e0,
              unsigned char e2, long depth);
  void VSplit(KvPointerArray<KvMetaObject *> &list, KvObject *surface, KvVector2 lo, KvVector2 hi,
              KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3, unsigned char e1,
              unsigned char e3, long depth);

  void Init() override;
  void Xform(const KvTransform &transform) override;
  // Queries: all through the accelerator; an engine without one (never
  // initialised, or emptied) misses every ray, has an empty box and overlaps
  // nothing.  The all-hits form returns how many records it appended (at
  // most 255).
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  void Project(KvCamera &camera, KvObject *owner) const override;

  const KvPointerArray<KvMetaObject *> &GetMicroPrimitives() const { return primitives; }
  const KvMetaCSEADS *GetAccelerator() const { return accelerator; }

 private:
  // The engine's hooks into the shared rectangle cut.
  class Dicer;
  // Appends the micro-primitive of the rectangle lo-hi: a triangle when a
  // side has collapsed, else a quad.
  void MakeMicroPrimitive(KvPointerArray<KvMetaObject *> &list, KvObject *surface,
                          const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4]);
  void DeleteTessellation();

  KvPointerArray<KvMetaObject *> primitives;
  KvMetaCSEADS *accelerator = nullptr;
};
