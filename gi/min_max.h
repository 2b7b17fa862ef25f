// KvFMax / KvFMin: std::fmax and std::fmin with the library call left for
// NaNs only.  The searches of the irradiance cache and the photon maps take
// them several times per node and sample.
#ifndef VADODURIV_GI_MIN_MAX_H
#define VADODURIV_GI_MIN_MAX_H

#include <cmath>

// The larger of two numbers as std::fmax gives it: of two ordered numbers the
// first when it is larger, else the second (so of +0 and -0 the second, as
// the library does; the compiler's inline form may pick the other zero).
inline double KvFMax(double x, double y) {
  if (x != x || y != y)
    return std::fmax(x, y);
  return x > y ? x : y;
}

// The smaller of two numbers as std::fmin gives it: of two ordered numbers
// the second when it is smaller, else the first (so of +0 and -0 the first).
inline double KvFMin(double x, double y) {
  if (x != x || y != y)
    return std::fmin(x, y);
  return y < x ? y : x;
}

#endif
