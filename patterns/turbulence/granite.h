// "granite": one ridged fractal sum, t = 0.5 + 0.5 g with g the general
// turbulence over the ridged basis, neither clamped nor wrapped.  With the
// ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "scale"                   float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_GRANITE_H
#define VADODURIV_PATTERNS_TURBULENCE_GRANITE_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

// 0.5 + 0.5 g at a hit, g the ridged general turbulence of the
// pattern-space point (granite's t, and the base that dents raises to its
// power).
double KvRidgedValue(const KvTurbulenceScheme &scheme, const KvTurbulenceHit &hit);

class KvGranitePattern : public KvPattern {
 public:
  explicit KvGranitePattern(KvScene *scene);
  ~KvGranitePattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double omega, double lambda, long octaves);
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
};

class KvGranitePatternFactory : public KvPatternFactory {
 public:
  explicit KvGranitePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvGranitePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
