// "less-than": both operands evaluated, first then second, and combined.
#include "patterns/framework/less_than.h"

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return a < b ? 1.0 : 0.0; }
  static double Channel(double a, double b) { return a < b ? 1.0 : 0.0; }
};

}  // namespace

KvLessThanPattern::~KvLessThanPattern() {}

double &KvLessThanPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvLessThanPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvLessThanPatternFactory::~KvLessThanPatternFactory() {}

KvPattern *KvLessThanPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvLessThanPattern>(scene, args, "KvLessThanPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvLessThanPatternFactory, KvPatternFactory)
