// "mul": both operands evaluated, first then second, and combined.
#include "patterns/framework/mul.h"

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return a * b; }
  static double Channel(double a, double b) { return a * b; }
};

}  // namespace

KvMulPattern::~KvMulPattern() {}

double &KvMulPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvMulPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvMulPatternFactory::~KvMulPatternFactory() {}

KvPattern *KvMulPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvMulPattern>(scene, args, "KvMulPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvMulPatternFactory, KvPatternFactory)
