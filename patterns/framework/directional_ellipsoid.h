// "directional-ellipsoid": blends three values, colours or depths by the
// view direction in a frame at the hit: the azimuth blends quantities 0
// and 1, the angle to the third axis blends that with quantity 2.
//   "color"              three vector3, or three ints (pattern handles)
//                        (1, 1, 1), (0.5, 0.5, 0.5), (0, 0, 0)
//   "value"              three floats, or three ints      1.0, 0.5, 0.0
//   "depth"              three floats, or three ints      0.1, 0.5, 0.0
//   "alpha"              float, or int (pattern handle)   0.0
//   "beta"               float, or int (pattern handle)   0.0
//   "coordinate-system"  int, or "surface" (0) or "local" (1)  0
#ifndef VADODURIV_PATTERNS_FRAMEWORK_DIRECTIONAL_ELLIPSOID_H
#define VADODURIV_PATTERNS_FRAMEWORK_DIRECTIONAL_ELLIPSOID_H

#include "patterns/framework/directional.h"

class KvDirectionalEllipsoidPattern
    : public KvDirectionalPattern<3, KvDirectionalEllipsoidPattern> {
 public:
  explicit KvDirectionalEllipsoidPattern(KvScene *scene);
  ~KvDirectionalEllipsoidPattern() override;

  void SetValue(double v0, double v1, double v2) {
    value[0] = v0;
    value[1] = v1;
    value[2] = v2;
  }
  void SetValue(KvPattern *p0, KvPattern *p1, KvPattern *p2) {
    valuePattern[0] = p0;
    valuePattern[1] = p1;
    valuePattern[2] = p2;
  }
  void SetColor(KvVector3 c0, KvVector3 c1, KvVector3 c2) {
    color[0] = c0;
    color[1] = c1;
    color[2] = c2;
  }
  void SetColor(KvPattern *p0, KvPattern *p1, KvPattern *p2) {
    colorPattern[0] = p0;
    colorPattern[1] = p1;
    colorPattern[2] = p2;
  }
  void SetDepth(double d0, double d1, double d2) {
    depth[0] = d0;
    depth[1] = d1;
    depth[2] = d2;
  }
  void SetDepth(KvPattern *p0, KvPattern *p1, KvPattern *p2) {
    depthPattern[0] = p0;
    depthPattern[1] = p1;
    depthPattern[2] = p2;
  }

  // Quantity 2 along the third axis, else s ((1 - t) q0 + t q1) + (1 - s) q2
  // with the polar weight s and the azimuth weight t.
  template <class T>
  static T Blend(const T *quantity, const KvVector3 &q) {
    double s = KvPolarWeight(q.z);
    double rho = KvDirectionalRho(q.z);
    if (rho < 1e-8)
      return quantity[2];
    double t = KvAzimuthWeight(q, rho);
    return (quantity[0] * (1.0 - t) + quantity[1] * t) * s + quantity[2] * (1.0 - s);
  }
};

class KvDirectionalEllipsoidPatternFactory : public KvPatternFactory {
 public:
  explicit KvDirectionalEllipsoidPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvDirectionalEllipsoidPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
