// "directional-displacement": t from the angle between the view and an
// axis at the hit.  The axis is one of the hit surface's frame (0 the
// derivative along u, 1 along v, any other the shading normal) or, in the
// local coordinate system, the pattern's transform applied to the unit
// axis.  With w the unit direction from the hit back to the ray origin and
// d the unit axis, t = acos(w . d) / (pi scale) + amount T, T a signed
// turbulence of the pattern-space point (not divided by the scale) times
// the frequency; t is then wrapped into [0, 1].  No ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.0
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
//   "axis"                    int, or "x" "X" "y" "Y" "z" "Z"    2
//   "coordinate-system"       int, or "surface" (0) "local" (1)  0
#ifndef VADODURIV_PATTERNS_TURBULENCE_DIRECTIONAL_DISPLACEMENT_H
#define VADODURIV_PATTERNS_TURBULENCE_DIRECTIONAL_DISPLACEMENT_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

class KvDirectionalDisplacementPattern : public KvPattern {
 public:
  explicit KvDirectionalDisplacementPattern(KvScene *scene);
  ~KvDirectionalDisplacementPattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // 0, 1 or any other value for the third axis; stored unchecked.
  void SetAxis(long a) { axis = a; }
  // 0 the surface frame, any other value the pattern's own; unchecked.
  void SetCoordinateSystem(long c) { coordinateSystem = c; }
  // The chosen axis at a hit, in world space, not yet of unit length.
  KvVector3 Axis(const KvNode &node) const;
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  long axis;
  long coordinateSystem;
};

class KvDirectionalDisplacementPatternFactory : public KvPatternFactory {
 public:
  explicit KvDirectionalDisplacementPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvDirectionalDisplacementPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
