// "intensity": the equally weighted mean of the operand's colour channels.
// The scalar form asks the operand for its colour of the grey (x, x, x).
#include "patterns/framework/intensity.h"

#include "scene/registry.h"

namespace {

double Mean(const KvVector3 &v) { return ((v.x + v.y) + v.z) / 3.0; }

}  // namespace

KvIntensityPattern::~KvIntensityPattern() {}

double &KvIntensityPattern::Evaluate(const KvNode &node, double in, double &out) {
  KvVector3 v;
  KvSubEvaluate(operand, node, KvVector3(in, in, in), v);
  out = Mean(v);
  return out;
}

KvVector3 &KvIntensityPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 v;
  KvSubEvaluate(operand, node, in, v);
  double m = Mean(v);
  out = KvVector3(m, m, m);
  return out;
}

KvIntensityPatternFactory::~KvIntensityPatternFactory() {}

KvPattern *KvIntensityPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperand<KvIntensityPattern>(scene, args, "KvIntensityPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvIntensityPatternFactory, KvPatternFactory)
