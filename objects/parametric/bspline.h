// "bspline": a mesh of bicubic patches over a grid of size u x size v
// control points (x, y, z, weight), each patch evaluated with a 4 x 4 basis
// matrix per direction (Bezier, B-spline, Catmull-Rom, Hermite or any
// other), consecutive patches "step" control points apart, optionally
// closed along u or v ("wrap").  The whole mesh spans u and v in [0, 1].
// Rays and bounds go to a private caching surface engine refilled at Init.
// Parameters: "tolerance", "curvature", "subdivision", "uniform", "size",
// "step", "wrap", "basis", "points", "region", "texture", "trimmer".
#pragma once

#include "foundation/matrix.h"
#include "objects/parametric/spline_surface.h"
#include "surface_engine/surface_engine.h"

// Patches along a direction of n control points with the step k (1, 2 or
// 3), closed or open; meaningless for another step.
long KvBSplinePatchCount(long n, long step, unsigned char wrap);
// True when n points with the step and wrap give at least one patch and
// every control index of every patch stays inside the n points.
bool KvBSplineDirectionFits(long n, long step, unsigned char wrap);

class KvBSpline : public KvSplineSurface {
 public:
  explicit KvBSpline(KvScene *scene);

  void SetStep(long su, long sv) {
    stepU = su;
    stepV = sv;
    ready = false;
  }
  void SetWrap(unsigned char wu, unsigned char wv) {
    wrapU = wu;
    wrapV = wv;
    ready = false;
  }
  void SetBasis(KvMatrix4 u, KvMatrix4 v) {
    basisU = u;
    basisV = v;
  }

  // Patch counts, transposed bases, then the engine (when the mesh can be
  // evaluated).  A step other than 1, 2 or 3 is a warning and leaves the
  // surface without an engine.
  void Init() override;
  // s and t interpolated between the corner values, u and v as given.
  void tUVParametrize(double u, double v, double &s, double &t) const override;

  long GetPatchesU() const { return patchesU; }
  long GetPatchesV() const { return patchesV; }
  long GetStepU() const { return stepU; }
  long GetStepV() const { return stepV; }
  unsigned char GetWrapU() const { return wrapU; }
  unsigned char GetWrapV() const { return wrapV; }
  const KvMatrix4 &GetBasisU() const { return basisU; }
  const KvMatrix4 &GetBasisV() const { return basisV; }
  KvSurfaceEngine *GetOwnEngine() const { return engine; }

 protected:
  double UTurn() const override { return 0.5; }
  double VTurn() const override { return 0.5; }
  // The mesh at (u, v) relative to the anchor; a parameter outside [0, 1]
  // extends the end patch.  False before Init, or on a mesh that Init could
  // not evaluate.
  bool LocalPoint(double u, double v, KvVector3 &point) const override;

 private:
  void PointsChanged() override;
  void Stop();

  long patchesU = 0, patchesV = 0;
  long stepU = 1, stepV = 1;
  unsigned char wrapU = 0, wrapV = 0;
  KvMatrix4 basisU, basisUT, basisV, basisVT;
  // Set by Init when the patch counts and points can be evaluated.
  bool ready = false;
  KvSurfaceEngine *engine = nullptr;
};

class KvBSplineFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
