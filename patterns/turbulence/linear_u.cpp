// "linear-u": the factory of the linear ramp along the texture coordinate u.
#include "patterns/turbulence/linear.h"
#include "scene/registry.h"

KvLinearUPatternFactory::~KvLinearUPatternFactory() {}

KvPattern *KvLinearUPatternFactory::Create(const KvArgList &args) {
  return KvCreateLinearPattern<kLinearU>(scene, args, "KvLinearUPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvLinearUPatternFactory, KvPatternFactory)
