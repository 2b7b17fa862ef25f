// "div": the quotient of two patterns' results, the divisor kept at least
// 1e-8 in magnitude, channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_DIV_H
#define VADODURIV_PATTERNS_FRAMEWORK_DIV_H

#include "patterns/framework/operands.h"

// The divisor of "div" and "mod" for a scalar result: b when |b| > 1e-8,
// else -1e-8 for a negative b and +1e-8 otherwise (0, -0.0 and NaN).
double KvDivisor(double b);
// The same for one colour channel, which passes NaN on.
double KvChannelDivisor(double b);

class KvDivPattern : public KvOperandPairPattern {
 public:
  explicit KvDivPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvDivPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvDivPatternFactory : public KvPatternFactory {
 public:
  explicit KvDivPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvDivPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
