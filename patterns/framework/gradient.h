// "gradient": a driving pattern's value looked up in a value ramp, a colour
// ramp and a depth ramp (displacement along the unit shading normal).
//   "pattern"  int                        (none: the driving value is 1.0)
//   "color"    colour ramp forms          empty (black)
//   "value"    value ramp forms           empty (0.0)
//   "depth"    value ramp forms, or one float setting the amount 0.1
#ifndef VADODURIV_PATTERNS_FRAMEWORK_GRADIENT_H
#define VADODURIV_PATTERNS_FRAMEWORK_GRADIENT_H

#include "patterns/framework/gradients.h"
#include "patterns/framework/pattern.h"

class KvGradientPattern : public KvPattern {
 public:
  explicit KvGradientPattern(KvScene *scene);
  ~KvGradientPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;

  void SetPattern(KvPattern *pattern_) { pattern = pattern_; }
  void SetValue(double t, double below, double above) { value.SetEntry(t, below, above); }
  void SetValue(double t, double v) { value.SetEntry(t, v); }
  void SetColor(double t, const KvVector3 &below, const KvVector3 &above) {
    color.SetEntry(t, below, above);
  }
  void SetColor(double t, const KvVector3 &c) { color.SetEntry(t, c); }
  void SetDepth(double t, double below, double above) { depth.SetEntry(t, below, above); }
  void SetDepth(double t, double d) { depth.SetEntry(t, d); }
  void SetDepth(double amount_) { amount = amount_; }

  KvPattern *pattern;
  KvFloatGradient value;
  KvColorGradient color;
  KvFloatGradient depth;
  double amount;

 private:
  // The driving value at the hit, from the incoming value 1.0.
  double Position(const KvNode &node);
};

class KvGradientPatternFactory : public KvPatternFactory {
 public:
  explicit KvGradientPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvGradientPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
