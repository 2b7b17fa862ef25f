// "radial": the distance from the pattern-space origin.
#include "patterns/turbulence/radial.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "patterns/turbulence/reduction.h"
#include "scene/registry.h"

static const KvTurbulenceParam kRadialParams[] = {
    kTurbulenceColor,
    kTurbulenceValue,
    kTurbulenceDepth,
    {"tiling", [](KvPatternParams &p,
                  KvTurbulenceBuild &b) { return p.Int(b.As<KvRadialPattern>().tiling); }},
    kTurbulenceScale,
    kTurbulenceAmount,
    kTurbulenceFrequency,
    kTurbulenceOmega,
    kTurbulenceLambda,
    kTurbulenceOctaves};

KvRadialPattern::KvRadialPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.5, 2.0, 6), amount(0.0), frequency(1.0), tiling(0) {}
KvRadialPattern::~KvRadialPattern() {}

void KvRadialPattern::SetTurbulence(double amount_, double frequency_, double omega, double lambda,
                                    long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvRadialPattern::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = KvTurbulencePrologue(*this, scheme, node);
  const KvVector3 &p = hit.point;
  double t = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  if (amount != 0.0) {
    KvVector3 q = p * frequency;
    if (KvNoisePoint(q))
      t += amount * Turbulence(q, scheme.omega, scheme.lambda, hit.octaves, 1.0);
  }
  return KvTurbulenceTile(t, tiling);
}

KvRadialPatternFactory::~KvRadialPatternFactory() {}

KvPattern *KvRadialPatternFactory::Create(const KvArgList &args) {
  return KvCreateTurbulentPattern<KvRadialPattern>(scene, args, "KvRadialPatternFactory::Create()",
                                                   kRadialParams);
}

KV_FACTORY_MAKER(KvRadialPatternFactory, KvPatternFactory)
