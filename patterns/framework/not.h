// "not": 1 minus the value or each channel of the colour of one pattern.
//   "pattern"  int  (no operand; a missing one passes the incoming value
//                    through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_NOT_H
#define VADODURIV_PATTERNS_FRAMEWORK_NOT_H

#include "patterns/framework/operands.h"

class KvNotPattern : public KvOperandPattern {
 public:
  explicit KvNotPattern(KvScene *scene) : KvOperandPattern(scene) {}
  ~KvNotPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvNotPatternFactory : public KvPatternFactory {
 public:
  explicit KvNotPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvNotPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
