// "add": both operands evaluated, first then second, and combined.
#include "patterns/framework/add.h"

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return a + b; }
  static double Channel(double a, double b) { return a + b; }
};

}  // namespace

KvAddPattern::~KvAddPattern() {}

double &KvAddPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvAddPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvAddPatternFactory::~KvAddPatternFactory() {}

KvPattern *KvAddPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvAddPattern>(scene, args, "KvAddPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvAddPatternFactory, KvPatternFactory)
