// "wood": rings about the y axis perturbed by an unsigned multifractal.
#include "patterns/turbulence/wood.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "scene/registry.h"

static const KvTurbulenceParam kWoodParams[] = {
    kTurbulenceColor,     kTurbulenceValue,  kTurbulenceDepth,
    kTurbulenceScale,     kTurbulenceAmount, kTurbulenceFrequency,
    kTurbulenceOmegaPair, kTurbulenceLambda, kTurbulenceOctaves};

double KvWoodWrap(double t) {
  if (!std::isfinite(t))
    return 0.0;
  // The whole part in double arithmetic: defined for every magnitude.
  double c = t < 0.0 ? 1.0 : 0.0;
  return t - (std::trunc(t) - c);
}

KvWoodPattern::KvWoodPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.3, 2.0, 1), amount(0.8), frequency(1.0), omega2(0.6) {}
KvWoodPattern::~KvWoodPattern() {}

void KvWoodPattern::SetTurbulence(double amount_, double frequency_, double omega1, double omega2_,
                                  double lambda, long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega1;
  omega2 = omega2_;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvWoodPattern::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = KvTurbulencePrologue(*this, scheme, node);
  const KvVector3 &p = hit.point;
  double t = std::sqrt(p.x * p.x + p.z * p.z);
  if (amount != 0.0) {
    KvVector3 q = p * frequency;
    double m = KvNoisePoint(q) ? UMultiFractal(q, scheme.omega, omega2 - scheme.omega,
                                               scheme.lambda, hit.octaves, 1.0)
                               : 0.0;
    t += amount * m;
  }
  return KvWoodWrap(t);
}

KvWoodPatternFactory::~KvWoodPatternFactory() {}

KvPattern *KvWoodPatternFactory::Create(const KvArgList &args) {
  KvPatternParams params(scene, args, "KvWoodPatternFactory::Create()");
  if (params.Refused())
    return nullptr;
  KvWoodPattern *pattern = new KvWoodPattern(scene);
  KvTurbulenceBuild build(*pattern, pattern->scheme);
  build.amount = pattern->amount;
  build.frequency = pattern->frequency;
  build.omega2 = pattern->omega2;
  // A wood made by name has 6 octaves, one made by its constructor 1.
  build.octaves = 6;
  params.Walk(build, kWoodParams);
  pattern->SetTurbulence(build.amount, build.frequency, build.omega, build.omega2, build.lambda,
                         build.octaves);
  return pattern;
}

KV_FACTORY_MAKER(KvWoodPatternFactory, KvPatternFactory)
