// "blotches": unsigned turbulence to a power.
#include "patterns/turbulence/blotches.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "scene/registry.h"

static const KvTurbulenceParam kBlotchesParams[] = {
    kTurbulenceColor,
    kTurbulenceValue,
    kTurbulenceDepth,
    {"power", [](KvPatternParams &p,
                 KvTurbulenceBuild &b) { return p.Number(b.As<KvBlotchesPattern>().power); }},
    kTurbulenceScale,
    kTurbulenceOmega,
    kTurbulenceLambda,
    kTurbulenceOctaves};

KvBlotchesPattern::KvBlotchesPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.5, 2.0, 6), power(2.0) {}
KvBlotchesPattern::~KvBlotchesPattern() {}

void KvBlotchesPattern::SetTurbulence(double omega, double lambda, long octaves) {
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvBlotchesPattern::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = KvTurbulencePrologue(*this, scheme, node);
  double u = KvNoisePoint(hit.point)
                 ? UTurbulence(hit.point, scheme.omega, scheme.lambda, hit.octaves, 1.0)
                 : 0.0;
  // A negative power makes U = 0 infinite; the use of t counts that as 0.
  return std::pow(u, power);
}

KvBlotchesPatternFactory::~KvBlotchesPatternFactory() {}

KvPattern *KvBlotchesPatternFactory::Create(const KvArgList &args) {
  return KvCreateFractalPattern<KvBlotchesPattern>(
      scene, args, "KvBlotchesPatternFactory::Create()", kBlotchesParams);
}

KV_FACTORY_MAKER(KvBlotchesPatternFactory, KvPatternFactory)
