// The largest magnitude a factor of the light that reaches a pixel may
// have: a light's colour, a material's or a pattern's colour or coefficient,
// an index of refraction.  A sample is stored in single precision (largest
// about 3.4e38), and a path multiplies up to four such factors before it
// gets there (a light's colour, a surface colour, a coefficient, a shadow's
// or a reflection's filter): 1e9 to the fourth is 1e36, which leaves room
// for the sums of many lights and lobes.  The squares the formulas take of
// an index of refraction (relative to the least one, 0.001) stay far inside
// the range of doubles as well.  Factories clamp such parameters to it with
// the usual warning, so that a finite value never reaches a pixel as
// infinity or NaN.
#pragma once

#include "foundation/error.h"
#include "foundation/vector.h"

constexpr double kKvLargestFactor = 1e9;

// The value kept within [-kKvLargestFactor, kKvLargestFactor]; one outside
// is warned about as KvWarnClamped does.
inline double KvClampFactor(KvErrorHandler handler, const char *location, const char *name,
                            double value) {
  if (value >= -kKvLargestFactor && value <= kKvLargestFactor)
    return value;
  double used = value < 0.0 ? -kKvLargestFactor : kKvLargestFactor;
  KvWarnClamped(handler, location, name, value, used);
  return used;
}

// The same for each component of a colour.
inline KvVector3 KvClampFactor(KvErrorHandler handler, const char *location, const char *name,
                               const KvVector3 &color) {
  KvVector3 used;
  used.x = KvClampFactor(handler, location, name, color.x);
  used.y = KvClampFactor(handler, location, name, color.y);
  used.z = KvClampFactor(handler, location, name, color.z);
  return used;
}
