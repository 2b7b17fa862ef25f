// A stage's holding of values beyond the largest float.
#include "image/float_hold.h"

#include "foundation/error.h"

KvVector3 KvFloatHold::Held(const KvVector3 &c, long x, long y) {
  if (!reported) {
    reported = true;
    const std::string message =
        KvFormatMessage("colour beyond the largest float in pixel (%ld, %ld) held at it", x, y);
    KvError warning(message.c_str(), location, 0);
    KvDefaultErrorHandler(warning);
  }
  return KvVector3(KvWithinFloat(c.x), KvWithinFloat(c.y), KvWithinFloat(c.z));
}
