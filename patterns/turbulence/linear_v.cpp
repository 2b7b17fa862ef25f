// "linear-v": the factory of the linear ramp along the texture coordinate v.
#include "patterns/turbulence/linear.h"
#include "scene/registry.h"

KvLinearVPatternFactory::~KvLinearVPatternFactory() {}

KvPattern *KvLinearVPatternFactory::Create(const KvArgList &args) {
  return KvCreateLinearPattern<kLinearV>(scene, args, "KvLinearVPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvLinearVPatternFactory, KvPatternFactory)
