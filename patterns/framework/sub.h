// "sub": the difference of two patterns' results, channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_SUB_H
#define VADODURIV_PATTERNS_FRAMEWORK_SUB_H

#include "patterns/framework/operands.h"

class KvSubPattern : public KvOperandPairPattern {
 public:
  explicit KvSubPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvSubPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvSubPatternFactory : public KvPatternFactory {
 public:
  explicit KvSubPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvSubPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
