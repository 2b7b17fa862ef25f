// "div": both operands evaluated, first then second, and combined.
#include "patterns/framework/div.h"

#include <cmath>

#include "scene/registry.h"

namespace {

struct Rule {
  static double Scalar(double a, double b) { return a / KvDivisor(b); }
  static double Channel(double a, double b) { return a / KvChannelDivisor(b); }
};

}  // namespace

double KvDivisor(double b) {
  if (std::fabs(b) > 1e-8)
    return b;
  return b < 0.0 ? -1e-8 : 1e-8;
}

double KvChannelDivisor(double b) {
  if (std::fabs(b) >= 1e-8 || std::isnan(b))
    return b;
  return b < 0.0 ? -1e-8 : 1e-8;
}

KvDivPattern::~KvDivPattern() {}

double &KvDivPattern::Evaluate(const KvNode &node, double in, double &out) {
  return Combine<Rule>(node, in, out);
}

KvVector3 &KvDivPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return Combine<Rule>(node, in, out);
}

KvDivPatternFactory::~KvDivPatternFactory() {}

KvPattern *KvDivPatternFactory::Create(const KvArgList &args) {
  return KvCreateOperandPair<KvDivPattern>(scene, args, "KvDivPatternFactory::Create()");
}

KV_FACTORY_MAKER(KvDivPatternFactory, KvPatternFactory)
