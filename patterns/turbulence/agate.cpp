// "agate": sine bands bent by signed turbulence.
#include "patterns/turbulence/agate.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "scene/registry.h"

static const KvTurbulenceParam kAgateParams[] = {
    kTurbulenceColor,     kTurbulenceValue, kTurbulenceDepth,  kTurbulenceScale,  kTurbulenceAmount,
    kTurbulenceFrequency, kTurbulenceOmega, kTurbulenceLambda, kTurbulenceOctaves};

KvAgatePattern::KvAgatePattern(KvScene *scene)
    : KvPattern(scene), scheme(false, 0.5, 2.0, 6), amount(0.9), frequency(1.0) {}
KvAgatePattern::~KvAgatePattern() {}

void KvAgatePattern::SetTurbulence(double amount_, double frequency_, double omega, double lambda,
                                   long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvAgatePattern::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = KvTurbulencePrologue(*this, scheme, node);
  const KvVector3 &p = hit.point;
  KvVector3 q = p * frequency;
  double T = KvNoisePoint(q) ? Turbulence(q, scheme.omega, scheme.lambda, hit.octaves, 1.0) : 0.0;
  // The frequency scales the turbulence, not the bands.
  double s = p.x + (T * amount) * 0.5;
  const double kPi = 3.141592653589793;
  return 0.5 * (std::sin(2.0 * (kPi * s)) + 1.0);
}

KvAgatePatternFactory::~KvAgatePatternFactory() {}

KvPattern *KvAgatePatternFactory::Create(const KvArgList &args) {
  return KvCreateTurbulentPattern<KvAgatePattern>(scene, args, "KvAgatePatternFactory::Create()",
                                                  kAgateParams);
}

KV_FACTORY_MAKER(KvAgatePatternFactory, KvPatternFactory)
