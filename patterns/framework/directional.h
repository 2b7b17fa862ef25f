// What "directional-ellipse" and "directional-ellipsoid" share: N values,
// colours and depths (each a constant, or a pattern fed with the constant),
// the frame at the hit (the surface's parametric tangents, or the pattern's
// x and y axes), the view direction in that frame turned by alpha about the
// third axis and by beta about the first (both in quarter turns), the
// azimuth weight, and the factory forms.  A type supplies its blend of the
// N quantities from the turned direction q.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_DIRECTIONAL_H
#define VADODURIV_PATTERNS_FRAMEWORK_DIRECTIONAL_H

#include "materials/sampling.h"
#include "patterns/framework/pattern.h"
#include "patterns/framework/pattern_params.h"
#include "scene/node.h"

// The unit view direction at the hit expressed in the frame (t1, t2,
// t1 x t2): t1 and t2 are the surface tangents in u and v when the system is
// 0 and the hit object is a surface, otherwise the images of x and y under
// the transform (the identity without one).  A frame with |det| < 1e-6 is
// not divided by its determinant.
KvVector3 KvDirectionalView(const KvNode &node, const KvTransform *transform, long system);

// l turned by alpha quarter turns about the third axis, then by beta
// quarter turns about the first.
KvVector3 KvQuarterTurns(const KvVector3 &l, double alpha, double beta);

// sqrt(1 - z^2), taken as 0 where rounding or a skew frame puts |z| past 1
// (a view along the third axis).
double KvDirectionalRho(double z);

// The azimuth weight of q at rho = KvDirectionalRho(q.z) > 0: 0 along the
// first axis (either sense), 1 along the second, linear in the angle.
double KvAzimuthWeight(const KvVector3 &q, double rho);

// The polar weight of q: 0 along the third axis (either sense), 1 in the
// plane of the first two, linear in the angle.
double KvPolarWeight(double z);

// Quantities and turns of a directional pattern with N quantities; Blend
// is Type::Blend(const T *quantities, const KvVector3 &q) for T double and
// KvVector3.
template <int N, class Type>
class KvDirectionalPattern : public KvPattern {
 public:
  explicit KvDirectionalPattern(KvScene *scene)
      : KvPattern(scene),
        alpha(0.0),
        beta(0.0),
        alphaPattern(0),
        betaPattern(0),
        coordinateSystem(0) {
    for (int k = 0; k < N; k++)
      valuePattern[k] = colorPattern[k] = depthPattern[k] = 0;
  }

  double &Evaluate(const KvNode &node, double in, double &out) override {
    double q[N];
    for (int k = 0; k < N; k++)
      q[k] = KvScalarAt(node, value[k], valuePattern[k]);
    out = in * Type::Blend(q, Turned(node));
    return out;
  }

  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override {
    KvVector3 q[N];
    for (int k = 0; k < N; k++)
      q[k] = KvColorAt(node, color[k], colorPattern[k]);
    KvVector3 b = Type::Blend(q, Turned(node));
    out = KvVector3(in.x * b.x, in.y * b.y, in.z * b.z);
    return out;
  }

  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override {
    double q[N];
    for (int k = 0; k < N; k++)
      q[k] = KvScalarAt(node, depth[k], depthPattern[k]);
    double b = Type::Blend(q, Turned(node));
    KvVector3 n = node.normal;
    n.Normalize();
    point = node.point + n * b;
    return point;
  }

  void SetAlpha(double a) { alpha = a; }
  void SetAlpha(KvPattern *p) { alphaPattern = p; }
  void SetBeta(double b) { beta = b; }
  void SetBeta(KvPattern *p) { betaPattern = p; }
  void SetCoordinateSystem(long system) { coordinateSystem = system; }

  double value[N];
  KvVector3 color[N];
  double depth[N];
  KvPattern *valuePattern[N];
  KvPattern *colorPattern[N];
  KvPattern *depthPattern[N];
  double alpha;
  double beta;
  KvPattern *alphaPattern;
  KvPattern *betaPattern;
  long coordinateSystem;

  // The factory's parameters: "color", "value", "depth" (N entries of one
  // kind), "alpha", "beta" and "coordinate-system".
  static const KvPatternParam<Type> params[6];

 private:
  // The turned view direction; the alpha and beta patterns are evaluated
  // after the quantities' patterns.
  KvVector3 Turned(const KvNode &node) const {
    double a = KvScalarAt(node, alpha, alphaPattern);
    double b = KvScalarAt(node, beta, betaPattern);
    return KvQuarterTurns(KvDirectionalView(node, lcs, coordinateSystem), a, b);
  }

  static bool ReadSystem(KvPatternParams &p, Type &t) {
    static const char *const kSystems[] = {"surface", "local"};
    if (p.Int(t.coordinateSystem) || p.Keyword(kSystems, 2, t.coordinateSystem))
      return true;
    // Any other name is refused, and reading resumes behind it.
    return p.Kind(1) == KV_ARG_STRING && p.Refuse(1);
  }
};

template <int N, class Type>
const KvPatternParam<Type> KvDirectionalPattern<N, Type>::params[6] = {
    {"color",
     [](KvPatternParams &p, Type &t) { return p.ColorsOrPatterns(t.color, t.colorPattern, N); }},
    {"value",
     [](KvPatternParams &p, Type &t) { return p.NumbersOrPatterns(t.value, t.valuePattern, N); }},
    {"depth",
     [](KvPatternParams &p, Type &t) { return p.NumbersOrPatterns(t.depth, t.depthPattern, N); }},
    {"alpha",
     [](KvPatternParams &p, Type &t) { return p.NumberOrPattern(t.alpha, t.alphaPattern); }},
    {"beta", [](KvPatternParams &p, Type &t) { return p.NumberOrPattern(t.beta, t.betaPattern); }},
    {"coordinate-system", &KvDirectionalPattern::ReadSystem},
};

#endif
