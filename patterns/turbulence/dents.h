// "dents": the ridged value of granite raised to a power, t = (0.5 +
// 0.5 g)^power, that pushes the surface in: Displace moves the hit point
// against its normal.  With the ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "power"                   float                              3.0
//   "scale"                   float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_DENTS_H
#define VADODURIV_PATTERNS_TURBULENCE_DENTS_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvDentsPattern : public KvPattern {
 public:
  explicit KvDentsPattern(KvScene *scene);
  ~KvDentsPattern() override;
  KV_TURBULENCE_OPERATIONS(-1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double omega, double lambda, long octaves);
  void SetPower(double p) { power = p; }
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double power;
};

class KvDentsPatternFactory : public KvPatternFactory {
 public:
  explicit KvDentsPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvDentsPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
