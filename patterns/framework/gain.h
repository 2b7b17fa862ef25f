// "gain": the gain curve over one pattern's value or colour channels; the
// gain keeps 0, 0.5 and 1 in place and pulls the values between towards 0.5
// (below 0.5) or pushes them to 0 and 1 (above 0.5).
//   "pattern"  int           (no sub-pattern: the incoming value is used)
//   "gain"     float or int  0.5; an int names a pattern whose value, given
//                            the constant as incoming value, is the gain
#ifndef VADODURIV_PATTERNS_FRAMEWORK_GAIN_H
#define VADODURIV_PATTERNS_FRAMEWORK_GAIN_H

#include "patterns/framework/pattern.h"

class KvGainPattern : public KvPattern {
 public:
  explicit KvGainPattern(KvScene *scene);
  ~KvGainPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;

  void SetPattern(KvPattern *pattern_) { pattern = pattern_; }
  void SetGain(double gain_) { gain = gain_; }
  void SetGain(KvPattern *gainPattern_) { gainPattern = gainPattern_; }

  KvPattern *pattern;
  double gain;
  KvPattern *gainPattern;
};

class KvGainPatternFactory : public KvPatternFactory {
 public:
  explicit KvGainPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvGainPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
