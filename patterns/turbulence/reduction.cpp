// Arc cosine, clamp and wrap of t.
#include "patterns/turbulence/reduction.h"

#include <cmath>

#include "patterns/framework/mapping.h"

double KvTurbulenceArcCos(double c) {
  if (c > 1.0)
    c = 1.0;
  else if (c < -1.0)
    c = -1.0;
  return std::atan2(std::sqrt(1.0 - c * c), c);
}

double KvTurbulenceWrap(double t) { return std::isfinite(t) ? KvUnitWrap(t) : 0.0; }

double KvTurbulenceTile(double t, long tiling) {
  if (!std::isfinite(t))
    return 0.0;
  if (tiling != 0)
    return KvUnitWrap(t);
  if (t < 0.0)
    return 0.0;
  return t > 1.0 ? 1.0 : t;
}
