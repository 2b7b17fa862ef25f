// "tint": a constant pattern with a fixed value and colour.
//   "color"  vector3  (0, 0, 0)
//   "value"  float    0.0
#ifndef VADODURIV_PATTERNS_FRAMEWORK_TINT_H
#define VADODURIV_PATTERNS_FRAMEWORK_TINT_H

#include "patterns/framework/pattern.h"

class KvTintPattern : public KvPattern {
 public:
  explicit KvTintPattern(KvScene *scene);
  ~KvTintPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;

  void SetValue(double v) { value = v; }
  void SetColor(const KvVector3 &c) { color = c; }

  double value;
  KvVector3 color;
};

class KvTintPatternFactory : public KvPatternFactory {
 public:
  explicit KvTintPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvTintPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
