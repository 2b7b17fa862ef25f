// SE_Patch: the caching surface engine's record of one rectangle of a
// surface's parameter domain with its four surface points, made by the
// engine's split at Init and filed in every grid cell it overlaps.  A final
// patch refines into exactly one micro-primitive; a lazy one is split
// further, following the engine's settings, down to the maximum split depth
// each time a cell that holds it opens.  Its bounds enclose everything its
// refinement makes: a lazy patch refines itself once at Init to measure
// them.
#pragma once

#include "accel/meta_object.h"
#include "foundation/arrays.h"
#include "foundation/vector.h"

class KvObject;
class KvSurfaceEngine;

class SE_Patch : public KvMetaObject {
 public:
  SE_Patch(KvSurfaceEngine *engine_, KvObject *surface_) : engine(engine_), surface(surface_) {}

  // The creator's setters: the rectangle lo-hi and corner i (in world
  // space, kept relative to the engine's anchor).
  void SetRectangle(const KvVector2 &lo, const KvVector2 &hi);
  void SetCorner(int i, const KvVector3 &p);
  // Corner i relative to the engine's anchor, as the ray tests and the
  // bounds take it.
  KvVector3 Corner(int i) const { return {P[i][0], P[i][1], P[i][2]}; }
  // Split mode (bits 0, 1: u, v) and active edges (bits 2..5: edges 0..3).
  int Mode() const { return modeEdges & 3; }
  bool EdgeActive(int k) const { return (modeEdges >> (2 + k)) & 1; }
  void SetModeEdges(int mode, const unsigned char edges[4]);

  // Makes the bounds.
  void Init();
  // Appends the patch's micro-primitives to the list; the patch is not
  // changed, so every refinement gives equal pieces.
  void Split(KvPointerArray<KvMetaObject *> &list);
  // The lazy split routines (rectangle lo-hi, corners p0..p3, edge flags,
  // depth), appending micro-primitives.
  void Split(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo, const KvVector2 &hi,
             const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2, const KvVector3 &p3,
             unsigned char e0, unsigned char e1, unsigned char e2, unsigned char e3, long depth);
  void USplit(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo, const KvVector2 &hi,
              const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2, const KvVector3 &p3,
              unsigned char e0, unsigned char e2, long depth);
  void VSplit(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo, const KvVector2 &hi,
              const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2, const KvVector3 &p3,
              unsigned char e1, unsigned char e3, long depth);

  // Ray tests on the bilinear patch through the four corners (one root).
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  long Intersect(const KvRay &ray, KvNodeStack &stack) override;
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override;
  unsigned char IntersectSphere(KvVector3 centre, double radius) override;
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override;
  void BoundingSphere(KvVector3 &centre, double &radius) override;

  KvSurfaceEngine *engine;
  KvObject *surface;
  float ua = 0, va = 0, ub = 1, vb = 1;
  float P[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  unsigned char refine = 1;
  unsigned char depth = 0;
  unsigned char modeEdges = 0;
  float bounds[6] = {0, 0, 0, 0, 0, 0};

 private:
  // The patch's hooks into the shared rectangle cut.
  class Dicer;
  void Leaf(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo, const KvVector2 &hi,
            const KvVector3 corners[4]);
  // The bilinear crossing: distance t, point x and parameters (u, v).
  bool Meet(const KvRay &ray, double &t, KvVector3 &x, double &pu, double &pv) const;
  bool IsFinal() const { return refine == 0; }
};
