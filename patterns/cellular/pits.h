// "pits": small pits from a sharpened noise field.  Space is distorted by a
// vector noise over the area; the pit field B (over the size) is smoothed
// and raised to the power, and scaled by the area field A:
// m = A x smooth(B)^power.  Away from the pits the incoming value and colour
// are scaled by the base value and colour; inside they blend toward the pit
// value and colour by m, and Displace pushes the point in by m x depth.
//   "base-color"  vector3   (1.0, 1.0, 1.0)
//   "base-value"  float     1.0
//   "color"       vector3   (0.0, 0.0, 0.0)
//   "value"       float     0.0
//   "depth"       float     0.02
//   "scale"       float     1.0
//   "power"       float     4.0
//   "area"        float     1.0 (stored as its reciprocal)
//   "size"        float     0.05 (stored as its reciprocal)
#ifndef VADODURIV_PATTERNS_CELLULAR_PITS_H
#define VADODURIV_PATTERNS_CELLULAR_PITS_H

#include "foundation/vector.h"
#include "patterns/framework/pattern.h"

class KvPitsPattern : public KvPattern {
 public:
  explicit KvPitsPattern(KvScene *scene);
  ~KvPitsPattern() override;

  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &out) override;

  void SetBaseColor(const KvVector3 &c) { baseColor = c; }
  void SetBaseValue(double v) { baseValue = v; }
  void SetColor(const KvVector3 &c) { color = c; }
  void SetValue(double v) { value = v; }
  void SetPower(double p) { power = p; }
  void SetScale(double s) { scale = s; }
  void SetDepth(double d) { depth = d; }
  void SetArea(double area) { inverseArea = 1.0 / area; }
  void SetSize(double size) { inverseSize = 1.0 / size; }

  // The pit weight at the hit; 0 where a noise point is not finite (a
  // scale, area or size of 0) or the weight is not a number.
  double Weight(const KvNode &node) const;

  KvVector3 baseColor;
  double baseValue;
  KvVector3 color;
  double value;
  double inverseArea;
  double inverseSize;
  double power;
  double scale;
  double depth;
};

class KvPitsPatternFactory : public KvPatternFactory {
 public:
  explicit KvPitsPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvPitsPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
