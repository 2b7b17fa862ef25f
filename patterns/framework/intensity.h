// "intensity": the mean of the three channels of one pattern's colour, as a
// value or a grey colour.
//   "pattern"  int  (no operand; a missing one passes the incoming value
//                    through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_INTENSITY_H
#define VADODURIV_PATTERNS_FRAMEWORK_INTENSITY_H

#include "patterns/framework/operands.h"

class KvIntensityPattern : public KvOperandPattern {
 public:
  explicit KvIntensityPattern(KvScene *scene) : KvOperandPattern(scene) {}
  ~KvIntensityPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
};

class KvIntensityPatternFactory : public KvPatternFactory {
 public:
  explicit KvIntensityPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvIntensityPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
