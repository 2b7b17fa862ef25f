// "dents": a ridged fractal sum to a power, displacing inwards.
#include "patterns/turbulence/dents.h"

#include <cmath>

#include "patterns/turbulence/granite.h"
#include "patterns/turbulence/params.h"
#include "scene/registry.h"

static const KvTurbulenceParam kDentsParams[] = {
    kTurbulenceColor,
    kTurbulenceValue,
    kTurbulenceDepth,
    {"power", [](KvPatternParams &p,
                 KvTurbulenceBuild &b) { return p.Number(b.As<KvDentsPattern>().power); }},
    kTurbulenceScale,
    kTurbulenceOmega,
    kTurbulenceLambda,
    kTurbulenceOctaves};

KvDentsPattern::KvDentsPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.5, 2.0, 6), power(3.0) {}
KvDentsPattern::~KvDentsPattern() {}

void KvDentsPattern::SetTurbulence(double omega, double lambda, long octaves) {
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvDentsPattern::Reduce(const KvNode &node) const {
  // A negative base with a fractional power is NaN, which the use of t
  // counts as 0; a whole power keeps the sign of the base.
  return std::pow(KvRidgedValue(scheme, KvTurbulencePrologue(*this, scheme, node)), power);
}

KvDentsPatternFactory::~KvDentsPatternFactory() {}

KvPattern *KvDentsPatternFactory::Create(const KvArgList &args) {
  return KvCreateFractalPattern<KvDentsPattern>(scene, args, "KvDentsPatternFactory::Create()",
                                                kDentsParams);
}

KV_FACTORY_MAKER(KvDentsPatternFactory, KvPatternFactory)
