#include "objects/parametric/nurbs_basis.h"

#include <cstdint>

long KvFindKnotSpan(const double *knots, long n, long p, double u) {
  if (u <= knots[p])
    return p;
  if (u >= knots[n])
    return n - 1;
  long low = p;
  long high = n;
  long mid = (low + high) / 2;
  while (u < knots[mid] || u >= knots[mid + 1]) {
    if (u < knots[mid])
      high = mid;
    else
      low = mid;
    mid = (low + high) / 2;
  }
  return mid;
}

void KvBasisValues(const double *knots, long p, long i, double u, double *N) {
  double left[KV_NURBS_MAX_ORDER];
  double right[KV_NURBS_MAX_ORDER];
  N[0] = 1.0;
  for (long j = 1; j <= p; ++j) {
    left[j] = u - knots[i + 1 - j];
    right[j] = knots[i + j] - u;
    double saved = 0.0;
    for (long r = 0; r < j; ++r) {
      const double t = N[r] / (right[r + 1] + left[j - r]);
      N[r] = saved + right[r + 1] * t;
      saved = left[j - r] * t;
    }
    N[j] = saved;
  }
}

bool KvKnotRangeIsOpen(const double *knots, long n, long p) {
  return KvKnotVectorUsable(knots, n, p) && knots[n] > knots[p];
}

bool KvKnotVectorUsable(const double *knots, long n, long p) {
  if (p < 0 || p > KV_NURBS_MAX_DEGREE || n <= p || knots == nullptr)
    return false;
  const int64_t count = int64_t(n) + p + 1;
  for (int64_t k = 1; k < count; ++k)
    if (!(knots[k] >= knots[k - 1]))
      return false;
  return true;
}
