// "directional-ellipse": blends two values, colours or depths by the
// azimuth of the view direction in a frame at the hit.
//   "color"              two vector3, or two ints (pattern handles)  (1, 1, 1), (0, 0, 0)
//   "value"              two floats, or two ints                     1.0, 0.0
//   "depth"              two floats, or two ints                     0.1, 0.0
//   "alpha"              float, or int (pattern handle)              0.0
//   "beta"               float, or int (pattern handle)              0.0
//   "coordinate-system"  int, or "surface" (0) or "local" (1)        0
#ifndef VADODURIV_PATTERNS_FRAMEWORK_DIRECTIONAL_ELLIPSE_H
#define VADODURIV_PATTERNS_FRAMEWORK_DIRECTIONAL_ELLIPSE_H

#include "patterns/framework/directional.h"

class KvDirectionalEllipsePattern : public KvDirectionalPattern<2, KvDirectionalEllipsePattern> {
 public:
  explicit KvDirectionalEllipsePattern(KvScene *scene);
  ~KvDirectionalEllipsePattern() override;

  void SetValue(double v0, double v1) {
    value[0] = v0;
    value[1] = v1;
  }
  void SetValue(KvPattern *p0, KvPattern *p1) {
    valuePattern[0] = p0;
    valuePattern[1] = p1;
  }
  void SetColor(KvVector3 c0, KvVector3 c1) {
    color[0] = c0;
    color[1] = c1;
  }
  void SetColor(KvPattern *p0, KvPattern *p1) {
    colorPattern[0] = p0;
    colorPattern[1] = p1;
  }
  void SetDepth(double d0, double d1) {
    depth[0] = d0;
    depth[1] = d1;
  }
  void SetDepth(KvPattern *p0, KvPattern *p1) {
    depthPattern[0] = p0;
    depthPattern[1] = p1;
  }

  // Quantity 0 along the third axis, else (1 - t) q0 + t q1 with the
  // azimuth weight t.
  template <class T>
  static T Blend(const T *quantity, const KvVector3 &q) {
    double rho = KvDirectionalRho(q.z);
    if (rho < 1e-8)
      return quantity[0];
    double t = KvAzimuthWeight(q, rho);
    return quantity[0] * (1.0 - t) + quantity[1] * t;
  }
};

class KvDirectionalEllipsePatternFactory : public KvPatternFactory {
 public:
  explicit KvDirectionalEllipsePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvDirectionalEllipsePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
