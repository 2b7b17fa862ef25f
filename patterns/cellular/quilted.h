// The quilted pattern: padded cushions, one per unit cell of pattern space.
// t = 1 - sum over the axes of |2 f - 1|^power (f the fraction in the cell),
// at least 0; the lattice is distorted by a signed turbulence whose octaves
// stop at the pixel footprint.  A per-cell noise, roughened by a fixed
// turbulence, darkens the Evaluate results by up to the variation.  No
// factory: programs build it with the scene and its setters.
#ifndef VADODURIV_PATTERNS_CELLULAR_QUILTED_H
#define VADODURIV_PATTERNS_CELLULAR_QUILTED_H

#include "patterns/cellular/frame.h"
#include "patterns/framework/pattern.h"

class KvQuiltedPattern : public KvPattern {
 public:
  explicit KvQuiltedPattern(KvScene *scene);
  ~KvQuiltedPattern() override;
  // The footprint factor.
  void Init() override { KvTurbulenceInit(*this, scheme); }
  KV_CELLULAR_OPERATIONS
  KV_TURBULENCE_SETTERS

  void SetVariation(double v) { variation = KvCapAtOne(v); }
  void SetPower(double p) { power = p; }
  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // t and the cell modulation (1 for Displace); t = 0 where the point is
  // not finite (a scale of 0).
  KvCellularHit Reduce(const KvNode &node, bool displace) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  double power;
  double variation;
};

#endif
