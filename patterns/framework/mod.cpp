// "mod": both operands evaluated, first then second, and combined.
#include "patterns/framework/mod.h"

#include <cmath>

#include "patterns/framework/div.h"

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return KvRemainder(a, KvDivisor(b)); }
  static double Channel(double a, double b) { return KvRemainder(a, KvChannelDivisor(b)); }
};

}  // namespace

double KvRemainder(double a, double d) {
  if (0.0 <= a && a <= d)
    return a;
  // Truncation in double: the same quotient as a 32-bit one inside its
  // range, and still defined beyond it.
  double r = a - std::trunc(a / d) * d;
  return r < 0.0 ? r + d : r;
}

KvModPattern::~KvModPattern() {}

double &KvModPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvModPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvModPatternFactory::~KvModPatternFactory() {}

KvPattern *KvModPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvModPattern>(scene, args, "KvModPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvModPatternFactory, KvPatternFactory)
