// "agate": bands across the pattern-space x axis whose edges a signed
// turbulence bends: t = 0.5 (1 + sin 2 pi (x + 0.5 amount T)), T sampled at
// the point times the frequency.  No ramp-given flags: without keys the
// pattern gives 0, black and no displacement.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.9
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_AGATE_H
#define VADODURIV_PATTERNS_TURBULENCE_AGATE_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvAgatePattern : public KvPattern {
 public:
  explicit KvAgatePattern(KvScene *scene);
  ~KvAgatePattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // The band value t at a hit.
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
};

class KvAgatePatternFactory : public KvPatternFactory {
 public:
  explicit KvAgatePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvAgatePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
