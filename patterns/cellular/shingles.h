// "shingles": rows of shingles over the hit's surface coordinates.  The
// point (tu / scale, 0.5 tv / scale, 0), moved by an unsigned turbulence
// times the amount, falls in a cell with fractions fx and fy; t is the half
// sine arch sin(pi fx) times fy, tapered to 0 over the last tenth of the
// cell.  A per-cell noise, roughened by a fixed turbulence, darkens the
// Evaluate results by up to the variation.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "variation"               float, capped at 1.0               0.5
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.0
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                3
#ifndef VADODURIV_PATTERNS_CELLULAR_SHINGLES_H
#define VADODURIV_PATTERNS_CELLULAR_SHINGLES_H

#include "patterns/cellular/frame.h"
#include "patterns/framework/pattern.h"

class KvShinglesPattern : public KvPattern {
 public:
  explicit KvShinglesPattern(KvScene *scene);
  ~KvShinglesPattern() override;
  KV_CELLULAR_OPERATIONS
  KV_TURBULENCE_SETTERS

  void SetVariation(double v) { variation = KvCapAtOne(v); }
  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // t and the cell modulation (1 for Displace); t = 0 where the point is
  // not finite (a scale of 0).
  KvCellularHit Reduce(const KvNode &node, bool displace) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  double variation;
};

class KvShinglesPatternFactory : public KvPatternFactory {
 public:
  explicit KvShinglesPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvShinglesPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
