// "sub": both operands evaluated, first then second, and combined.
#include "patterns/framework/sub.h"

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return a - b; }
  static double Channel(double a, double b) { return a - b; }
};

}  // namespace

KvSubPattern::~KvSubPattern() {}

double &KvSubPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvSubPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvSubPatternFactory::~KvSubPatternFactory() {}

KvPattern *KvSubPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvSubPattern>(scene, args, "KvSubPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvSubPatternFactory, KvPatternFactory)
