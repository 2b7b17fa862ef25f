// "angular": t from the direction of the hit about the pattern-space z
// axis.  The unit direction of the pattern-space point (not divided by the
// scale), pushed in the xy plane by half the amount times a vector
// turbulence of the direction times the frequency, gives the angle a from
// +x toward +y in [0, 2 pi]; t = a / (2 pi scale), wrapped into [0, 1].
// Surface hits only: a volume sample gets its input back with a warning.
// No ramp-given flags: without keys the pattern gives 0, black and no
// displacement.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.0
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_ANGULAR_H
#define VADODURIV_PATTERNS_TURBULENCE_ANGULAR_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvAngularPattern : public KvPattern {
 public:
  explicit KvAngularPattern(KvScene *scene);
  ~KvAngularPattern() override;

  void Init() override { KvTurbulenceInit(*this, scheme); }
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &out) override;
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // The angular t at a surface hit.
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
};

class KvAngularPatternFactory : public KvPatternFactory {
 public:
  explicit KvAngularPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvAngularPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
