// "marble": unsigned turbulence stretched and clamped, t = clamp(2 U - 1) in
// [0, 1], so turbulence of 0.5 or less gives 0.  With the ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "scale"                   float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_MARBLE_H
#define VADODURIV_PATTERNS_TURBULENCE_MARBLE_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvMarblePattern : public KvPattern {
 public:
  explicit KvMarblePattern(KvScene *scene);
  ~KvMarblePattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double omega, double lambda, long octaves);
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
};

class KvMarblePatternFactory : public KvPatternFactory {
 public:
  explicit KvMarblePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvMarblePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
