// "displacement": moves the hit point by a sub-pattern's value along the
// unit shading normal, by its colour times the unit normal, or by its
// colour as an offset.
//   "pattern"  int      (none: the sub-pattern's incoming 1.0 or white)
//   "type"     "numeric-as-displacement" (default), "color-as-displacement"
//              or "color-as-perturbation"; another string is ignored
//   "depth"    float    0.1
#ifndef VADODURIV_PATTERNS_FRAMEWORK_DISPLACEMENT_H
#define VADODURIV_PATTERNS_FRAMEWORK_DISPLACEMENT_H

#include "patterns/framework/pattern.h"

enum KvDisplacementPatternType {
  KV_NUMERIC_AS_DISPLACEMENT = 0,
  KV_COLOR_AS_DISPLACEMENT = 1,
  KV_COLOR_AS_PERTURBATION = 2
};

class KvDisplacementPattern : public KvPattern {
 public:
  explicit KvDisplacementPattern(KvScene *scene);
  ~KvDisplacementPattern() override;
  // A type outside the three leaves the hit point in place.
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;

  void SetPattern(KvPattern *pattern_) { pattern = pattern_; }
  void SetType(KvDisplacementPatternType type_) { type = type_; }
  void SetDepth(double depth_) { depth = depth_; }

  KvPattern *pattern;
  KvDisplacementPatternType type;
  double depth;
};

class KvDisplacementPatternFactory : public KvPatternFactory {
 public:
  explicit KvDisplacementPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvDisplacementPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
