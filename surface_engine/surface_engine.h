// KvSurfaceEngine: the caching surface engine.  It owns a list of parametric
// surfaces (not the surfaces themselves), cuts each of them at Init into
// patches down to the minimum split depth and files the patches in a
// uniform grid of cells.  A cell is refined into micro-primitives only when
// a ray first enters it, and the refined cells of every engine of a scene
// share the memory budget of the scene's "surface-engine" interface, which
// closes the least recently used cells when it is exceeded.
//   "surface-engine" object parameters:
//   "tolerance"    3 floats      0.002 0.1 0.1  fine, coarse, slack
//   "curvature"    float         0.02           kept squared (negative: off)
//   "subdivision"  2 ints        4 8            minimum, maximum split depth (at most
//                                               16); a cut makes at most 2^20 pieces
//   "uniform"      int           0              split both ways always
//   "caching"      any           -              old, ignored with a warning
//   "surfaces"     ints / array  -              surfaces by object handle
#pragma once

#include "foundation/arrays.h"
#include "objects/geometry.h"
#include "surface_engine/engine_base.h"

class KvMetaObject;
class KvSurfaceEngineInterface;
class SE_Patch;
class SE_SEADS;

// The grid density of a split: about k patches per cell, with
// a = 1000 t0^2 / t1^2, b = 1000 / 2^(maximum - minimum depth) and
// k = min(a, b), at least 3.
double KvSurfaceEngineGridDensity(const KvSurfaceSplitSettings &settings);

class KvSurfaceEngine : public KvSurfaceEngineBase {
 public:
  explicit KvSurfaceEngine(KvScene *scene);
  ~KvSurfaceEngine() override;

  // Deletes the grid and the patches (their bytes go back to the budget)
  // and empties the surface list; the surfaces stay their owners'.
  void Destroy();

  // The eager split routines: the rectangle lo-hi of the surface with
  // corners p0..p3, its active edge flags (all four, edges 0 and 2, edges 1
  // and 3) and its depth.  Rectangles at the minimum depth become lazy
  // patches, those at the maximum depth or with all edges fine final ones.
  void Split(KvPointerArray<SE_Patch *> &list, KvObject *surface, KvVector2 lo, KvVector2 hi,
             KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3, unsigned char e0,
             unsigned char e1, unsigned char e2, unsigned char e3, long depth);
  void USplit(KvPointerArray<SE_Patch *> &list, KvObject *surface, KvVector2 lo, KvVector2 hi,
              KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3, unsigned char e0,
              unsigned char e2, long depth);
  void VSplit(KvPointerArray<SE_Patch *> &list, KvObject *surface, KvVector2 lo, KvVector2 hi,
              KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3, unsigned char e1,
              unsigned char e3, long depth);

  void Init() override;
  void Xform(const KvTransform &transform) override;
  // Ray queries walk the cell grid front to back; an engine without a grid
  // (never initialised, or emptied) misses every ray, has an empty box and
  // overlaps nothing.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  void Project(KvCamera &camera, KvObject *owner) const override;

  // The number of hits the last all-hits query appended (the query's own
  // return value is only a flag).
  long GetLastHitCount() const { return lastHits; }
  const KvPointerArray<SE_Patch *> &GetPatches() const { return patches; }
  const SE_SEADS *GetGrid() const { return grid; }
  KvScene *GetScene() const { return scene; }

  // The interface that counts this engine's patch bytes, or null; an
  // interface going away forgets every engine that counted in it.
  static void ForgetBudget(KvSurfaceEngineInterface *budget);

 private:
  // The engine's hooks into the shared rectangle cut.
  class Dicer;
  // Appends a patch: final (refine 0), or lazy with the split mode and edges.
  void MakePatch(KvPointerArray<SE_Patch *> &list, KvObject *surface, const KvVector2 &lo,
                 const KvVector2 &hi, const KvVector3 corners[4], long depth, unsigned char refine,
                 int mode, const unsigned char flags[4]);
  // Deletes the grid and the patches and gives their bytes back.
  void DeletePatches();
  // The ray queries in the anchor's frame.
  unsigned char Walk(const KvRay &ray, KvNode &node, double tmin, double tmax);
  unsigned char Walk(const KvRay &ray, KvNodeStack &nodes);
  // The heap bytes of what Init made: the patches, their list and the grid.
  long HeapBytes() const;

  KvPointerArray<SE_Patch *> patches;
  SE_SEADS *grid = nullptr;
  // Where the patch bytes were counted, and how many.
  KvSurfaceEngineInterface *budget = nullptr;
  long countedBytes = 0;
  long lastHits = 0;
  KvViewMove viewMove;
  // Every live engine, for ForgetBudget.
  KvSurfaceEngine *prevEngine = nullptr;
  KvSurfaceEngine *nextEngine = nullptr;
};

class KvSurfaceEngineFactory : public KvObjectFactory {
 public:
  explicit KvSurfaceEngineFactory(KvScene *scene) : KvObjectFactory(scene) {}
  KvObject *Create(const KvArgList &args) override;
};
