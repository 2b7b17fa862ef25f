// "wood": rings about the pattern-space y axis.  The distance from the axis
// plus amount times an unsigned multifractal of the point times the
// frequency (gain scale the first omega, gain offset the second omega less
// the first), wrapped into [0, 1).  With the ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.8
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        two floats (first, second omega)   0.3 0.6
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6 (constructed: 1)
#ifndef VADODURIV_PATTERNS_TURBULENCE_WOOD_H
#define VADODURIV_PATTERNS_TURBULENCE_WOOD_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

// The ring wrap: t less its whole part, plus 1 when t is negative, so a
// non-negative t goes to [0, 1) and a negative one to (0, 1] (-2 gives 1,
// -0.25 gives 0.75, 2 gives 0).  Any magnitude wraps; a non-finite t gives 0.
double KvWoodWrap(double t);

class KvWoodPattern : public KvPattern {
 public:
  explicit KvWoodPattern(KvScene *scene);
  ~KvWoodPattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega1, double omega2, double lambda,
                     long octaves);
  double Reduce(const KvNode &node) const;

  // The block's omega is the first omega.
  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  double omega2;
};

class KvWoodPatternFactory : public KvPatternFactory {
 public:
  explicit KvWoodPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvWoodPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
