// What a stage may write into an image: the colour, alpha and depth
// channels hold single precision, whose largest magnitude is about 3.4e38.
// A stage whose own arithmetic passes it (grain or glow added to a colour
// already near it, a blur of such colours, the film's exposure of a very
// negative colour) holds the value at the nearer end, sign kept, instead of
// writing infinity; the first such pixel of an image is reported as a
// warning at the stage's location:
// "colour beyond the largest float in pixel (X, Y) held at it".
#ifndef VADODURIV_IMAGE_FLOAT_HOLD_H
#define VADODURIV_IMAGE_FLOAT_HOLD_H

#include <cfloat>

#include "foundation/vector.h"

// v within [-FLT_MAX, FLT_MAX]; NaN passes unchanged.
inline double KvWithinFloat(double v) {
  return v > FLT_MAX ? FLT_MAX : (v < -FLT_MAX ? -FLT_MAX : v);
}

// One stage's holding of the colours it writes, with its report.
class KvFloatHold {
 public:
  explicit KvFloatHold(const char *location_) : location(location_) {}
  // At the start of an image: its first held pixel is reported.
  void Reset() { reported = false; }
  // c with each component within the range of a float.
  KvVector3 Hold(const KvVector3 &c, long x, long y) {
    if (__builtin_expect(Beyond(c.x) || Beyond(c.y) || Beyond(c.z), 0))
      return Held(c, x, y);
    return c;
  }

 private:
  static bool Beyond(double v) { return v > FLT_MAX || v < -FLT_MAX; }
  KvVector3 Held(const KvVector3 &c, long x, long y);

  const char *location;
  bool reported = false;
};

#endif
