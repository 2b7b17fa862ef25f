// "linear-z": the factory of the linear ramp along the pattern-space z axis.
#include "patterns/turbulence/linear.h"
#include "scene/registry.h"

KvLinearZPatternFactory::~KvLinearZPatternFactory() {}

KvPattern *KvLinearZPatternFactory::Create(const KvArgList &args) {
  return KvCreateLinearPattern<kLinearZ>(scene, args, "KvLinearZPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvLinearZPatternFactory, KvPatternFactory)
