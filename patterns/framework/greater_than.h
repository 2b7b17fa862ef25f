// "greater-than": 1 where the first pattern's result is greater than the second's,
// else 0 (strictly; NaN compares false), channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_GREATER_THAN_H
#define VADODURIV_PATTERNS_FRAMEWORK_GREATER_THAN_H

#include "patterns/framework/operands.h"

class KvGreaterThanPattern : public KvOperandPairPattern {
 public:
  explicit KvGreaterThanPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvGreaterThanPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvGreaterThanPatternFactory : public KvPatternFactory {
 public:
  explicit KvGreaterThanPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvGreaterThanPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
