// "less-than": 1 where the first pattern's result is less than the second's,
// else 0 (strictly; NaN compares false), channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_LESS_THAN_H
#define VADODURIV_PATTERNS_FRAMEWORK_LESS_THAN_H

#include "patterns/framework/operands.h"

class KvLessThanPattern : public KvOperandPairPattern {
 public:
  explicit KvLessThanPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvLessThanPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvLessThanPatternFactory : public KvPatternFactory {
 public:
  explicit KvLessThanPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvLessThanPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
