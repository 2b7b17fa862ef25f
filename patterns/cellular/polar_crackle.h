// "polarcrackle": crackle over the polar angles of the pattern-space point.
// The azimuth about the z axis and the elevation above the xy plane (over
// the scale) form a plane of unit cells with one feature point each;
// t = sqrt(F2) - sqrt(F1), F1 and F2 the squared distances to the nearest
// and second-nearest of the 21 points around the cell, clamped to [0, 1].
// A fixed turbulence darkens the result by up to the variation.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "variation"               float, capped at 1.0               0.5
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.0
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        two floats: omega1, omega2         0.3, 0.6
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_CELLULAR_POLAR_CRACKLE_H
#define VADODURIV_PATTERNS_CELLULAR_POLAR_CRACKLE_H

#include "patterns/cellular/frame.h"
#include "patterns/framework/pattern.h"

// Azimuth in [0, 2 pi] (0 on the z axis and at the origin) and elevation in
// [-pi/2, pi/2] (0 at the origin) of a point; its length as the result.
double KvPolarAngles(const KvVector3 &p, double &azimuth, double &elevation);

class KvPolarCracklePattern : public KvPattern {
 public:
  explicit KvPolarCracklePattern(KvScene *scene);
  ~KvPolarCracklePattern() override;
  KV_CELLULAR_OPERATIONS
  KV_TURBULENCE_SETTERS

  void SetVariation(double v) { variation = KvCapAtOne(v); }
  void SetTurbulence(double amount, double frequency, double omega1, double omega2, double lambda,
                     long octaves);
  // t and the variation factor; t = 0 with factor 1 where the cell
  // coordinates are not finite (a scale of 0).
  KvCellularHit Reduce(const KvNode &node, bool displace);

  KvTurbulenceScheme scheme;  // its omega is omega1
  double amount;
  double frequency;
  double omega2;
  double variation;
};

class KvPolarCracklePatternFactory : public KvPatternFactory {
 public:
  explicit KvPolarCracklePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvPolarCracklePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
