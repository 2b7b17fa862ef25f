// Steps shared by the pixel driver (pinhole_render.cpp) and the corner rows
// (pinhole_corners.cpp) of the "pinhole" camera: the jitter of a sample, the
// neighbour test of a finished pixel, the field-of-view TAGs and the
// direction of a ray through the image plane.
#pragma once

#include "camera/pinhole.h"
#include "scene/scene.h"

namespace pinhole_steps {

// Jitter of sample s of pixel (x, y) from the shared tables.
inline void Jitter(long x, long y, long s, double &ju, double &jv) {
  long a = KvCameraJitterIndex[(x + s) & 1023];
  long b = KvCameraJitterIndex[(y + s) & 1023];
  ju = KvCameraJitterU[(x + 4 * y + a) & 1023];
  jv = KvCameraJitterV[(y + 4 * x + b) & 1023];
}

inline double SqDistance(const KvVector3 &a, const KvVector3 &b) { return (a - b).SqLength(); }

// Neighbour test of pixel i of a row against the finished pixels beside and
// above it: whether one lies farther than sqrt(t2) from the colour.  The
// pixel finished just before it in the row is i + side (when `beside`), the
// row above is prev (when `above`), this row cur.
__attribute__((always_inline)) inline bool NeighboursDiffer(const KvVector3 &color, double t2,
                                                            const KvVector3 *prev,
                                                            const KvVector3 *cur, long i, long side,
                                                            bool beside, bool above) {
  double d = 0.0;
  auto against = [&](const KvVector3 &other) __attribute__((always_inline)) {
    double q = SqDistance(color, other);
    if (q > d)
      d = q;
  };
  if (beside) {
    against(cur[i + side]);
    if (above)
      against(prev[i + side]);
  }
  if (above)
    against(prev[i]);
  return d > t2;
}

}  // namespace pinhole_steps

inline void KvPinholeCamera::SetPixelTAGs(long channel, double fovTag, long x, long y) {
  scene->SetTAG(channel, tagFOV, fovTag);
  scene->SetTAG(channel, tagPixelX, x);
  scene->SetTAG(channel, tagPixelY, y);
}

__attribute__((always_inline)) inline KvVector3 KvPinholeCamera::PlaneDirection(long x, long y,
                                                                               double u,
                                                                               double v) const {
  KvVector3 p(planeCorner.x + (static_cast<double>(x) + u) * pixelStep.x, planeCorner.y,
              planeCorner.z + (static_cast<double>(y) + v) * pixelStep.z);
  return cameraSpace ? p : inverseView.Direction(p);
}
