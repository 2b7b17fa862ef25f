// "shingles": overlapping rows over the surface coordinates.
#include "patterns/cellular/shingles.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "scene/node.h"
#include "scene/registry.h"

namespace {

// The fraction of a coordinate within its cell, in [0, 1].
double Fraction(double c) {
  if (c >= 0.0 && c <= 1.0)
    return c;
  double f = c - std::trunc(c);
  return f < 0.0 ? f + 1.0 : f;
}

bool ReadVariation(KvPatternParams &p, KvTurbulenceBuild &b) {
  return KvReadCapped<KvShinglesPattern, &KvShinglesPattern::variation>(p, b);
}

const KvTurbulenceParam kShinglesParams[] = {
    kTurbulenceColor,  kTurbulenceValue,  kTurbulenceDepth,     {"variation", &ReadVariation},
    kTurbulenceScale,  kTurbulenceAmount, kTurbulenceFrequency, kTurbulenceOmega,
    kTurbulenceLambda, kTurbulenceOctaves};

}  // namespace

KvShinglesPattern::KvShinglesPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.5, 2.0, 3), amount(0.0), frequency(1.0), variation(0.5) {}

KvShinglesPattern::~KvShinglesPattern() {}

void KvShinglesPattern::SetTurbulence(double amount_, double frequency_, double omega,
                                      double lambda, long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

KvCellularHit KvShinglesPattern::Reduce(const KvNode &node, bool displace) const {
  double tu, tv;
  KvSurfaceCoordinates(node, tu, tv);
  KvVector3 p(tu / scheme.scale, 0.5 * tv / scheme.scale, 0.0);
  KvVector3 q = p * frequency;
  if (amount != 0.0 && KvNoisePoint(q)) {
    KvVector3 d;
    UTurbulence(q, d, scheme.omega, scheme.lambda, static_cast<double>(scheme.octaves), 1.0);
    p = p + d * amount;
  }
  if (!KvNoisePoint(p))
    return {0.0, 1.0};
  double fx = Fraction(p.x), fy = Fraction(p.y);
  double w = fy > 0.9 ? 10.0 * (1.0 - fy) : 1.0;
  double t = w * fy * std::sin(M_PI * fx);
  if (displace)
    return {t, 1.0};
  KvVector3 corner(KvCellOf(p.x), KvCellOf(p.y), 0.0);
  return {t, KvCellModulation(variation, corner, p)};
}

KvShinglesPatternFactory::~KvShinglesPatternFactory() {}

KvPattern *KvShinglesPatternFactory::Create(const KvArgList &args) {
  return KvCreateTurbulentPattern<KvShinglesPattern>(
      scene, args, "KvShinglesPatternFactory::Create()", kShinglesParams);
}

KV_FACTORY_MAKER(KvShinglesPatternFactory, KvPatternFactory)
