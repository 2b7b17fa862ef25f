// KvSurfaceEngineBase: what both surface engines hold alike: the list of
// parametric surfaces they tessellate (not owned), each with its own-init
// flag, the split settings with their setters, and the anchor their pieces
// are kept relative to.
#pragma once

#include "foundation/arrays.h"
#include "scene/object.h"
#include "surface_engine/surface_split.h"

class KvSurfaceEngineBase : public KvObject {
 public:
  // Appends a parametric surface and its own-init flag (1: the engine calls
  // the surface's Init and Xform from its own).  Anything that is not a
  // surface is refused with a fault.
  void AddSurface(KvObject *surface, unsigned char ownInit);
  void SetTolerance(double fine, double coarse, double slack) {
    settings.SetTolerance(fine, coarse, slack);
  }
  void SetCurvature(double c) { settings.SetCurvature(c); }
  void SetSubdivision(long minimum, long maximum) { settings.SetSubdivision(minimum, maximum); }
  void SetUniform(unsigned char flag) { settings.uniform = flag; }

  long GetSurfaceCount() const { return surfaces.GetSize(); }
  KvObject *GetSurface(long i) const { return surfaces[i]; }
  const KvSurfaceSplitSettings &GetSettings() const { return settings; }
  // The point the single-precision pieces are kept relative to (KvFarAnchor
  // of their box: the origin near the origin, so that such a tessellation
  // is the one made in world space).
  const KvVector3 &Anchor() const { return anchor; }
  // The squared length below which a side of a piece counts as collapsed
  // (see SE_MakeLeaf): 1e-8, or 1e-8 of the squared diagonal of the pieces'
  // box when that is below 1, so that a small surface keeps its pieces whole
  // in its own units.
  double Collapsed() const { return collapsed; }

 protected:
  // `addWhere` is the location of the fault AddSurface reports.
  KvSurfaceEngineBase(KvScene *scene, const char *addWhere) : KvObject(scene), addWhere(addWhere) {}

  // Whether the pieces are kept about a point other than the origin: a ray
  // is then asked in the anchor's frame (ToAnchor) and its hits are taken
  // back (HitsToWorld).
  bool Anchored() const { return !(anchor == KvVector3()); }
  KvRay ToAnchor(const KvRay &ray) const {
    KvRay local = ray;
    local.origin = ray.origin - anchor;
    return local;
  }
  // The records from `first` on: points moved by the anchor, the origin the
  // world ray's.
  void HitsToWorld(const KvRay &ray, KvNode *nodes, long first, long end) const;
  // Takes the anchor and the collapsed-side floor of pieces whose boxes
  // (relative to the current anchor) are given by box(i) for i below n (the
  // current ones when n is 0); true when either changed, so that pieces
  // made with the old ones must be made again.
  template <class F>
  bool Reframe(long n, F box) {
    if (n <= 0)
      return false;
    KvVector3 lo, hi;
    bool first = true;
    for (long i = 0; i < n; i++) {
      KvVector3 a, b;
      box(i, a, b);
      KvGrowBox(a, b, lo, hi, first);
    }
    const KvVector3 far = KvFarAnchor(lo + anchor, hi + anchor);
    const double diagonal = (hi - lo).Length();
    const double floor = diagonal > 0.0 && diagonal < 1.0 ? kCollapsed * diagonal * diagonal
                                                          : kCollapsed;
    const bool changed = !(far == anchor) || floor != collapsed;
    anchor = far;
    collapsed = floor;
    return changed;
  }

  // Cuts each surface's start grid (the rectangles its tessellation asks
  // for, over its parameter box) with cut(surface, lo, hi, p), p the four
  // displaced corners from (lo.u, lo.v) round to (lo.u, hi.v).
  template <class Cut>
  void DiceStartGrids(Cut cut) {
    for (long i = 0; i < surfaces.GetSize(); i++) {
      KvObject *surface = surfaces[i];
      long nu = 1, nv = 1;
      surface->Tessellation(nu, nv);
      double umin = 0, vmin = 0, umax = 1, vmax = 1;
      surface->BoundingBox(umin, vmin, umax, vmax);
      if (nu <= 0 || nv <= 0)
        continue;
      double du = (umax - umin) / nu, dv = (vmax - vmin) / nv;
      for (long iu = 0; iu < nu; iu++)
        for (long iv = 0; iv < nv; iv++) {
          double us = umin + du * iu, vs = vmin + dv * iv;
          KvVector3 p[4];
          KvDisplacedPoint(scene, surface, us, vs, p[0]);
          KvDisplacedPoint(scene, surface, us + du, vs, p[1]);
          KvDisplacedPoint(scene, surface, us + du, vs + dv, p[2]);
          KvDisplacedPoint(scene, surface, us, vs + dv, p[3]);
          cut(surface, KvVector2(us, vs), KvVector2(us + du, vs + dv), p);
        }
    }
  }

  KvPointerArray<KvObject *> surfaces;
  KvInstanceArray<unsigned char> ownInit;
  KvSurfaceSplitSettings settings;
  KvVector3 anchor;
  static constexpr double kCollapsed = 1e-8;
  double collapsed = kCollapsed;

 private:
  const char *addWhere;
};
