// "not": 1 - v, without clamping, for the value and each colour channel.
#include "patterns/framework/not.h"

#include "scene/registry.h"

KvNotPattern::~KvNotPattern() {}

double &KvNotPattern::Evaluate(const KvNode &node, double in, double &out) {
  double v;
  KvSubEvaluate(operand, node, in, v);
  out = 1.0 - v;
  return out;
}

KvVector3 &KvNotPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 v;
  KvSubEvaluate(operand, node, in, v);
  out = KvVector3(1.0 - v.x, 1.0 - v.y, 1.0 - v.z);
  return out;
}

KvNotPatternFactory::~KvNotPatternFactory() {}

KvPattern *KvNotPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperand<KvNotPattern>(scene, args, "KvNotPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvNotPatternFactory, KvPatternFactory)
