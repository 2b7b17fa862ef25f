// "blotches": unsigned turbulence raised to a power, t = U^power, neither
// clamped nor wrapped.  With the ramp-given flags: a ramp without keys
// stands for t itself.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "power"                   float                              2.0
//   "scale"                   float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_BLOTCHES_H
#define VADODURIV_PATTERNS_TURBULENCE_BLOTCHES_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvBlotchesPattern : public KvPattern {
 public:
  explicit KvBlotchesPattern(KvScene *scene);
  ~KvBlotchesPattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double omega, double lambda, long octaves);
  void SetPower(double p) { power = p; }
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double power;
};

class KvBlotchesPatternFactory : public KvPatternFactory {
 public:
  explicit KvBlotchesPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvBlotchesPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
