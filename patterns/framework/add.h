// "add": the sum of two patterns' results, channel by
// channel for colours.
//   "patterns"  two ints  (no operands; a missing one passes the incoming
//                          value through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_ADD_H
#define VADODURIV_PATTERNS_FRAMEWORK_ADD_H

#include "patterns/framework/operands.h"

class KvAddPattern : public KvOperandPairPattern {
 public:
  explicit KvAddPattern(KvScene *scene) : KvOperandPairPattern(scene) {}
  ~KvAddPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvAddPatternFactory : public KvPatternFactory {
 public:
  explicit KvAddPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvAddPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
