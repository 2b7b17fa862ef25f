// "gamma": one pattern's value or colour channels raised to 1 / gamma.
//   "pattern"  int           (no sub-pattern: the incoming value is used)
//   "gamma"    float or int  0.5; an int names a pattern whose value, given
//                            the constant as incoming value, is the gamma
#ifndef VADODURIV_PATTERNS_FRAMEWORK_GAMMA_H
#define VADODURIV_PATTERNS_FRAMEWORK_GAMMA_H

#include "patterns/framework/pattern.h"

class KvGammaPattern : public KvPattern {
 public:
  explicit KvGammaPattern(KvScene *scene);
  ~KvGammaPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;

  void SetPattern(KvPattern *pattern_) { pattern = pattern_; }
  void SetGamma(double gamma_) { gamma = gamma_; }
  void SetGamma(KvPattern *gammaPattern_) { gammaPattern = gammaPattern_; }

  KvPattern *pattern;
  double gamma;
  KvPattern *gammaPattern;
};

class KvGammaPatternFactory : public KvPatternFactory {
 public:
  explicit KvGammaPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvGammaPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
