// "radial": shells about the pattern-space origin.  t is the distance of
// the pattern-space point from the origin plus, at a non-zero amount,
// amount times a signed turbulence of the point times the frequency;
// clamped (tiling 0) or wrapped (any other tiling) into [0, 1].  With the
// ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "tiling"                  int                                0
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.0
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_RADIAL_H
#define VADODURIV_PATTERNS_TURBULENCE_RADIAL_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvRadialPattern : public KvPattern {
 public:
  explicit KvRadialPattern(KvScene *scene);
  ~KvRadialPattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // 0 clamps t, any other value wraps it.
  void SetTiling(long t) { tiling = t; }
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  long tiling;
};

class KvRadialPatternFactory : public KvPatternFactory {
 public:
  explicit KvRadialPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvRadialPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
