// "nurbs": a tensor-product B-spline surface of degree 0 to 63 per
// direction over non-decreasing knot vectors, optionally rational, over
// the parameter domain [knots u[degree u], knots u[size u]] x [knots
// v[degree v], knots v[size v]].  Rays and bounds go to a private surface
// engine, the caching one ("caching" 1) or the eager one; a trimmer's box
// narrows the region that is tessellated.
// Parameters: "tolerance", "curvature", "subdivision", "uniform",
// "caching", "size", "degree", "points", "knots", "region", "texture",
// "trimmer".
#pragma once

#include "objects/parametric/spline_surface.h"
#include "surface_engine/surface_engine.h"
#include "surface_engine/surface_engine2.h"

// n + p + 1 knots of a clamped uniform vector into knots: 0 at 0 .. p, 1 at
// n .. n + p, (i - p) / (n - p) between.  Nothing is written for a negative
// n or p.
void KvDefaultKnotVector(long n, long p, double *knots);

class KvNURBS : public KvSplineSurface {
 public:
  explicit KvNURBS(KvScene *scene);
  ~KvNURBS() override;

  void SetDegree(long du, long dv);
  void SetCaching(unsigned char flag) { caching = flag; }
  // Copies size + degree + 1 knots per direction: sizes and degrees first.
  void SetKnots(const double *u, const double *v);

  // The span of a parameter and the degree + 1 basis values that are not
  // zero in it; both need a surface that can be evaluated (IsUsable).
  long UFindSpan(double u) const;
  long VFindSpan(double v) const;
  void UBasisFuns(long span, double u, double *N) const;
  void VBasisFuns(long span, double v, double *N) const;
  // Points for the sizes, knots for sizes and degrees, degrees 0 to 63,
  // more points than the degree and knots that never decrease.
  bool IsUsable() const { return usable; }

  // Narrows the region to the trimmer's box, then fills and initialises the
  // engine chosen by the caching flag.  A surface that cannot be evaluated
  // gets no engine.
  void Init() override;
  // The knot domain mapped onto the unit square, then the texture corners.
  void tUVParametrize(double u, double v, double &s, double &t) const override;

  long GetDegreeU() const { return degreeU; }
  long GetDegreeV() const { return degreeV; }
  unsigned char GetCaching() const { return caching; }
  const double *GetKnotsU() const { return knotsU; }
  const double *GetKnotsV() const { return knotsV; }
  KvSurfaceEngine *GetCachingEngine() const { return engine1; }
  KvSurfaceEngine2 *GetEagerEngine() const { return engine2; }

 protected:
  double UTurn() const override { return region[2] * 0.5; }
  double VTurn() const override { return region[3] * 0.5; }
  // The surface at (u, v) relative to the anchor, parameters above the
  // domain taken at its upper end; false when it cannot be evaluated.
  bool LocalPoint(double u, double v, KvVector3 &point) const override;

 private:
  void PointsChanged() override;
  void Check();
  void Stop();

  long degreeU = 3, degreeV = 3;
  unsigned char caching = 0;
  double *knotsU = nullptr, *knotsV = nullptr;
  int64_t knotCountU = 0, knotCountV = 0;
  bool usable = false;
  KvSurfaceEngine *engine1 = nullptr;
  KvSurfaceEngine2 *engine2 = nullptr;
};

class KvNURBSFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
