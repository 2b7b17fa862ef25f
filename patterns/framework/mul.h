// "mul": the product of two patterns' results, channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_MUL_H
#define VADODURIV_PATTERNS_FRAMEWORK_MUL_H

#include "patterns/framework/operands.h"

class KvMulPattern : public KvOperandPairPattern {
 public:
  explicit KvMulPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvMulPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvMulPatternFactory : public KvPatternFactory {
 public:
  explicit KvMulPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvMulPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
