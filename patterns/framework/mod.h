// "mod": the remainder of two patterns' results, by a divisor kept at
// least 1e-8 in magnitude, channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_MOD_H
#define VADODURIV_PATTERNS_FRAMEWORK_MOD_H

#include "patterns/framework/operands.h"

// Remainder of a by d: a itself for 0 <= a <= d, else a - n d with n the
// quotient truncated toward zero, brought up by d when negative.
double KvRemainder(double a, double d);

class KvModPattern : public KvOperandPairPattern {
 public:
  explicit KvModPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvModPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvModPatternFactory : public KvPatternFactory {
 public:
  explicit KvModPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvModPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
