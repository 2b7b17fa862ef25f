// KvNURBSCurve: a rational B-spline curve in a surface's (u, v) parameter
// plane, the piece of which trimming loops are made.  The control points are
// homogeneous (x, y, w) records with x and y already multiplied by w.
#pragma once

#include "foundation/vector.h"

class KvNURBSCurve {
 public:
  KvNURBSCurve() = default;
  ~KvNURBSCurve();

  // Copies count points with weight 1; the curve is not rational.
  void SetPoints(const KvVector2 *points);
  // Copies count (x, y, w) records; rational when some w is not exactly 1.
  void SetPoints(const KvVector3 *points);
  // Copies count + degree + 1 knots.
  void SetKnots(const double *knots);

  // The span i with knots[i] <= u < knots[i + 1] (shared span search).
  long FindSpan(double u) const;
  // The degree + 1 basis values that are not zero in span i at u.
  void BasisFuns(long i, double u, double *N) const;
  // The curve point at u; u is clamped from above only, so a parameter
  // below the first knot of the domain extrapolates the first span.
  void Parametrize(double u, KvVector2 &P) const;
  // Polyline estimate of the arc length from a to b, refined by halving
  // its step until two estimates agree within 1 %.
  double Length(double a, double b) const;

  // The creator sets count and degree before the points and knots, and the
  // parameter range after them.  The curve needs 0 <= degree <= 63,
  // count > degree and knots that never decrease (KvKnotVectorUsable).
  long count = 0;
  long degree = 1;
  unsigned char rational = 0;
  KvVector3 *points = nullptr;
  double *knots = nullptr;
  double lower = 0.0;
  double upper = 1.0;

 private:
  KvNURBSCurve(const KvNURBSCurve &) = delete;
  KvNURBSCurve &operator=(const KvNURBSCurve &) = delete;
};
