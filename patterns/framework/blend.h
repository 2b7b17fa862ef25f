// "blend": a driving pattern's value chooses and blends the neighbouring
// patterns of a pattern ramp, for values, colours, points and normals.
//   "pattern"   int                                (none: position 1.0)
//   "gradient"  ramp forms over pattern handles    empty (pass-through)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_BLEND_H
#define VADODURIV_PATTERNS_FRAMEWORK_BLEND_H

#include "patterns/framework/pattern.h"
#include "patterns/framework/pattern_gradients.h"

class KvBlendPattern : public KvPattern {
 public:
  explicit KvBlendPattern(KvScene *scene);
  ~KvBlendPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;

  void SetPattern(KvPattern *pattern_) { pattern = pattern_; }
  void SetGradient(double t, KvPattern *below, KvPattern *above) {
    gradient.SetEntry(t, below, above);
  }
  void SetGradient(double t, KvPattern *p) { gradient.SetEntry(t, p); }

  KvPatternGradient gradient;
  KvPattern *pattern;

 private:
  // The driving value at the hit, from the incoming value 1.0.
  double Position(const KvNode &node);
};

class KvBlendPatternFactory : public KvPatternFactory {
 public:
  explicit KvBlendPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvBlendPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
