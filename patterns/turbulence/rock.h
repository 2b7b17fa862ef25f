// The rock pattern: an unsigned multifractal of the pattern-space point,
// neither weighted, wrapped nor clamped.  Its turbulence settings play other
// roles than elsewhere: the amount is the variation of the varied noise, the
// frequency the gain scale and omega the gain offset.  No type name: a
// program constructs it and configures it through the setters.  Defaults:
// amount 1.0, frequency 0.8, omega 0.0, lambda 2.0, octaves 6, scale 1.0,
// depth amount 0.1; with the ramp-given flags.
#ifndef VADODURIV_PATTERNS_TURBULENCE_ROCK_H
#define VADODURIV_PATTERNS_TURBULENCE_ROCK_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvRockPattern : public KvPattern {
 public:
  explicit KvRockPattern(KvScene *scene);
  ~KvRockPattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
};

#endif
