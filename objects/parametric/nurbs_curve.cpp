// Rational B-spline trimming curve: evaluation through the shared span
// search and basis, and the arc-length estimate used to flatten loops.
#include "objects/parametric/nurbs_curve.h"

#include <cmath>

#include "objects/parametric/nurbs_basis.h"

namespace {

// Pieces of one length estimate beyond which refining stops: a smooth curve
// settles within 1 % long before, while a rational curve whose weights sum
// to zero inside the interval never settles.
constexpr double kMaxLengthPieces = 65536.0;

}  // namespace

KvNURBSCurve::~KvNURBSCurve() {
  delete[] points;
  delete[] knots;
}

void KvNURBSCurve::SetPoints(const KvVector2 *p) {
  delete[] points;
  points = new KvVector3[count > 0 ? count : 0];
  for (long k = 0; k < count; ++k)
    points[k] = KvVector3(p[k].x, p[k].y, 1.0);
  rational = 0;
}

void KvNURBSCurve::SetPoints(const KvVector3 *p) {
  delete[] points;
  points = new KvVector3[count > 0 ? count : 0];
  rational = 0;
  for (long k = 0; k < count; ++k) {
    points[k] = p[k];
    if (p[k].z != 1.0)
      rational = 1;
  }
}

void KvNURBSCurve::SetKnots(const double *k) {
  delete[] knots;
  const long n = count + degree + 1;
  knots = new double[n > 0 ? n : 0];
  for (long j = 0; j < n; ++j)
    knots[j] = k[j];
}

long KvNURBSCurve::FindSpan(double u) const { return KvFindKnotSpan(knots, count, degree, u); }

void KvNURBSCurve::BasisFuns(long i, double u, double *N) const {
  KvBasisValues(knots, degree, i, u, N);
}

void KvNURBSCurve::Parametrize(double u, KvVector2 &P) const {
  if (knots[count] < u)
    u = knots[count];
  const long s = FindSpan(u);
  double N[KV_NURBS_MAX_ORDER];
  BasisFuns(s, u, N);
  double X = 0.0, Y = 0.0, W = 0.0;
  for (long j = 0; j <= degree; ++j) {
    const KvVector3 &c = points[s - degree + j];
    X += N[j] * c.x;
    Y += N[j] * c.y;
    W += N[j] * c.z;
  }
  if (rational) {
    const double inv = 1.0 / W;
    P = KvVector2(X * inv, Y * inv);
  } else {
    P = KvVector2(X, Y);
  }
}

double KvNURBSCurve::Length(double a, double b) const {
  // Sum of the chords between the samples a, a + h, a + 2h, ... up to b.
  auto estimate = [this, a, b](double h) {
    KvVector2 prev, next;
    Parametrize(a, prev);
    double sum = 0.0;
    for (long k = 1;; ++k) {
      const double t = a + double(k) * h;
      if (!(t < b + h * 0.5))
        break;
      Parametrize(t, next);
      sum += (next - prev).Length();
      prev = next;
    }
    return sum;
  };
  double h = (b - a) * 0.25;
  if (!(h > 0.0))
    return 0.0;
  double L = estimate(h);
  double previous = 0.0;
  double pieces = 4.0;
  for (;;) {
    // A length that is not finite settles nowhere.
    if (!std::isfinite(L) || std::fabs(L - previous) <= 0.01 * L)
      return L;
    h *= 0.5;
    pieces *= 2.0;
    if (pieces > kMaxLengthPieces)
      return L;
    previous = L;
    L = estimate(h);
    if (h < 1e-8)
      return L;
  }
}
