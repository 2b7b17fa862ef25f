// Knot spans and B-spline basis values, shared by the rational B-spline
// surface and the trimming curve.  Both work in fixed scratch of
// KV_NURBS_MAX_ORDER entries, which bounds the degree at 63; nothing here
// allocates.
#pragma once

constexpr long KV_NURBS_MAX_ORDER = 64;
constexpr long KV_NURBS_MAX_DEGREE = KV_NURBS_MAX_ORDER - 1;

// The span i of parameter u with knots[i] <= u < knots[i + 1], for n control
// points of degree p over knots[0 .. n + p]: p at or below knots[p], n - 1 at
// or above knots[n].  The knots must not decrease and 0 <= p < n.
long KvFindKnotSpan(const double *knots, long n, long p, double u);

// The p + 1 basis values that are not zero in span i at u, into N[0 .. p]
// (Cox-de Boor recurrence in its triangular form).  Requires p <= 63.
void KvBasisValues(const double *knots, long p, long i, double u, double *N);

// True when the n + p + 1 knots never decrease, 0 <= p <= 63 and n > p: the
// conditions under which the two functions above stay inside their arrays
// and the span search ends.
bool KvKnotVectorUsable(const double *knots, long n, long p);

// True for a usable knot vector (above) whose parameter range
// knots[p] .. knots[n] holds at least one span of non-zero length: without
// one the surface has no point to show.
bool KvKnotRangeIsOpen(const double *knots, long n, long p);
