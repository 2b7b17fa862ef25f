// Frame, turns and weights of the directional patterns.
#include "patterns/framework/directional.h"

#include <cmath>

#include "foundation/matrix.h"
#include "patterns/framework/mapping.h"
#include "scene/object.h"

KvVector3 KvDirectionalView(const KvNode &node, const KvTransform *transform, long system) {
  KvVector3 d = node.point - node.origin;
  d.Normalize();
  KvVector3 t1, t2;
  if (system == 0 && node.object && node.object->IsSurface()) {
    node.object->dUParametrize(node.u, node.v, t1);
    node.object->dVParametrize(node.u, node.v, t2);
  } else if (transform) {
    t1 = transform->Direction(KvVector3(1, 0, 0));
    t2 = transform->Direction(KvVector3(0, 1, 0));
  } else {
    // A pattern made without a scene has no transform: the identity frame.
    t1 = KvVector3(1, 0, 0);
    t2 = KvVector3(0, 1, 0);
  }
  t1.Normalize();
  t2.Normalize();
  KvVector3 t3;
  Cross(t1, t2, t3);
  // l = F^-1 d for F = (t1 t2 t3) by columns.
  KvMatrix3 frame;
  for (int r = 0; r < 3; r++) {
    frame(r, 0) = t1[r];
    frame(r, 1) = t2[r];
    frame(r, 2) = t3[r];
  }
  KvVector3 l;
  Multiply(KvInvertFrame(frame), d, l);
  return l;
}

KvVector3 KvQuarterTurns(const KvVector3 &l, double alpha, double beta) {
  const double kQuarter = 1.5707963267948966;
  double a = alpha * kQuarter, ca = std::cos(a), sa = std::sin(a);
  KvVector3 m(l.x * ca - l.y * sa, l.x * sa + l.y * ca, l.z);
  double b = beta * kQuarter, cb = std::cos(b), sb = std::sin(b);
  return KvVector3(m.x, m.y * cb - m.z * sb, m.y * sb + m.z * cb);
}

double KvDirectionalRho(double z) {
  double r = 1.0 - z * z;
  return r > 0.0 ? std::sqrt(r) : 0.0;
}

// t in [0, 1] folded about its middle and doubled: 0 at both ends, 1 at 0.5.
static double KvFold(double t) {
  if (t > 0.5)
    t = 1.0 - t;
  return 2.0 * t;
}

double KvAzimuthWeight(const KvVector3 &q, double rho) {
  const double kPi = 3.141592653589793;
  double c = q.x / rho;
  if (c >= 1.0 || c <= -1.0)
    return 0.0;
  return KvFold(std::atan2(std::sqrt(1.0 - c * c), c) / kPi);
}

double KvPolarWeight(double z) {
  const double kPi = 3.141592653589793;
  return KvFold(std::atan2(KvDirectionalRho(z), z) / kPi);
}
