// "greater-than": both operands evaluated, first then second, and combined.
#include "patterns/framework/greater_than.h"

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return a > b ? 1.0 : 0.0; }
  static double Channel(double a, double b) { return a > b ? 1.0 : 0.0; }
};

}  // namespace

KvGreaterThanPattern::~KvGreaterThanPattern() {}

double &KvGreaterThanPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvGreaterThanPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvGreaterThanPatternFactory::~KvGreaterThanPatternFactory() {}

KvPattern *KvGreaterThanPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvGreaterThanPattern>(scene, args,
                                                   "KvGreaterThanPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvGreaterThanPatternFactory, KvPatternFactory)
