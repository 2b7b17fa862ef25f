// The largest magnitude a factor of the light that reaches a pixel may
// have: a light's colour, a material's or a pattern's colour or coefficient,
// an index of refraction.  Factories clamp such parameters to it with the
// usual warning, so that no single value carries a formula out of range:
// the squares the formulas take of an index of refraction (relative to the
// least one, 0.001) stay far inside the range of doubles.  Products of such
// factors are not bounded by it: a mirror path multiplies "kr" once per
// bounce and a pattern product its operands, so light may still pass the
// largest single-precision value (about 3.4e38) that a pixel stores; the
// camera's last guard clamps a sample to it and warns.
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
