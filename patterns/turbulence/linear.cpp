// The linear ramp patterns' class body and the Create of their factories.
#include "patterns/turbulence/linear.h"

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "patterns/turbulence/reduction.h"
#include "scene/node.h"
#include "scene/object.h"

template <int Coordinate>
KvLinearPattern<Coordinate>::KvLinearPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.5, 2.0, 6), amount(0.0), frequency(1.0), tiling(0) {}

template <int Coordinate>
KvLinearPattern<Coordinate>::~KvLinearPattern() {}

template <int Coordinate>
void KvLinearPattern<Coordinate>::SetTurbulence(double amount_, double frequency_, double omega,
                                                double lambda, long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

template <int Coordinate>
KvTurbulenceHit KvLinearPattern<Coordinate>::Start(const KvNode &node) const {
  if (Coordinate == kLinearZ)
    return KvTurbulencePrologue(*this, scheme, node);
  // The texture coordinates of a parametric surface; a hit without one
  // uses its own u and v.
  double tu = node.u, tv = node.v;
  if (node.object && node.object->IsSurface())
    node.object->tUVParametrize(node.u, node.v, tu, tv);
  KvTurbulenceHit hit;
  hit.point = KvVector3(tu / scheme.scale, tv / scheme.scale, 0.0);
  hit.octaves = static_cast<double>(scheme.octaves);
  return hit;
}

template <int Coordinate>
double KvLinearPattern<Coordinate>::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = Start(node);
  KvVector3 &p = hit.point;
  if (amount != 0.0) {
    KvVector3 q = p * frequency;
    if (KvNoisePoint(q)) {
      KvVector3 d;
      Turbulence(q, d, scheme.omega, scheme.lambda, hit.octaves, 1.0);
      p += d * amount;
    }
  }
  return KvTurbulenceTile(p[Coordinate], tiling);
}

template <int Coordinate>
KvPattern *KvCreateLinearPattern(KvScene *scene, const KvArgList &args, const char *location) {
  typedef KvLinearPattern<Coordinate> Pattern;
  static const KvTurbulenceParam kParams[] = {
      kTurbulenceColor,
      kTurbulenceValue,
      kTurbulenceDepth,
      {"tiling",
       [](KvPatternParams &p, KvTurbulenceBuild &b) { return p.Int(b.As<Pattern>().tiling); }},
      kTurbulenceScale,
      kTurbulenceAmount,
      kTurbulenceFrequency,
      kTurbulenceOmega,
      kTurbulenceLambda,
      kTurbulenceOctaves};
  return KvCreateTurbulentPattern<Pattern>(scene, args, location, kParams);
}

template class KvLinearPattern<kLinearU>;
template class KvLinearPattern<kLinearV>;
template class KvLinearPattern<kLinearZ>;
template KvPattern *KvCreateLinearPattern<kLinearU>(KvScene *, const KvArgList &, const char *);
template KvPattern *KvCreateLinearPattern<kLinearV>(KvScene *, const KvArgList &, const char *);
template KvPattern *KvCreateLinearPattern<kLinearZ>(KvScene *, const KvArgList &, const char *);
