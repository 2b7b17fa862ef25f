// "granite": a ridged fractal sum mapped to 0.5 + 0.5 g.
#include "patterns/turbulence/granite.h"

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "scene/registry.h"

static const KvTurbulenceParam kGraniteParams[] = {
    kTurbulenceColor, kTurbulenceValue,  kTurbulenceDepth,  kTurbulenceScale,
    kTurbulenceOmega, kTurbulenceLambda, kTurbulenceOctaves};

double KvRidgedValue(const KvTurbulenceScheme &scheme, const KvTurbulenceHit &hit) {
  double g = KvNoisePoint(hit.point) ? GeneralTurbulence(KvRidgedBasis, hit.point, scheme.omega,
                                                         scheme.lambda, hit.octaves, 1.0)
                                     : 0.0;
  return 0.5 + 0.5 * g;
}

KvGranitePattern::KvGranitePattern(KvScene *scene) : KvPattern(scene), scheme(true, 0.5, 2.0, 6) {}
KvGranitePattern::~KvGranitePattern() {}

void KvGranitePattern::SetTurbulence(double omega, double lambda, long octaves) {
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvGranitePattern::Reduce(const KvNode &node) const {
  return KvRidgedValue(scheme, KvTurbulencePrologue(*this, scheme, node));
}

KvGranitePatternFactory::~KvGranitePatternFactory() {}

KvPattern *KvGranitePatternFactory::Create(const KvArgList &args) {
  return KvCreateFractalPattern<KvGranitePattern>(scene, args, "KvGranitePatternFactory::Create()",
                                                  kGraniteParams);
}

KV_FACTORY_MAKER(KvGranitePatternFactory, KvPatternFactory)
