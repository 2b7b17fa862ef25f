// "marble": unsigned turbulence, twice less one, clamped to [0, 1].
#include "patterns/turbulence/marble.h"

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "scene/registry.h"

static const KvTurbulenceParam kMarbleParams[] = {
    kTurbulenceColor, kTurbulenceValue,  kTurbulenceDepth,  kTurbulenceScale,
    kTurbulenceOmega, kTurbulenceLambda, kTurbulenceOctaves};

KvMarblePattern::KvMarblePattern(KvScene *scene) : KvPattern(scene), scheme(true, 0.5, 2.0, 6) {}
KvMarblePattern::~KvMarblePattern() {}

void KvMarblePattern::SetTurbulence(double omega, double lambda, long octaves) {
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvMarblePattern::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = KvTurbulencePrologue(*this, scheme, node);
  double u = KvNoisePoint(hit.point)
                 ? UTurbulence(hit.point, scheme.omega, scheme.lambda, hit.octaves, 1.0)
                 : 0.0;
  double t = 2.0 * u - 1.0;
  if (t < 0.0)
    t = 0.0;
  else if (t > 1.0)
    t = 1.0;
  return t;
}

KvMarblePatternFactory::~KvMarblePatternFactory() {}

KvPattern *KvMarblePatternFactory::Create(const KvArgList &args) {
  return KvCreateFractalPattern<KvMarblePattern>(scene, args, "KvMarblePatternFactory::Create()",
                                                 kMarbleParams);
}

KV_FACTORY_MAKER(KvMarblePatternFactory, KvPatternFactory)
