// "bump": the normal the surface would have under a sub-pattern's
// displacement, with the hit point left in place.
//   "pattern"  int  (none: the shading normal is returned)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_BUMP_H
#define VADODURIV_PATTERNS_FRAMEWORK_BUMP_H

#include "patterns/framework/pattern.h"

class KvBumpPattern : public KvPattern {
 public:
  explicit KvBumpPattern(KvScene *scene);
  ~KvBumpPattern() override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;

  void SetPattern(KvPattern *pattern_) { pattern = pattern_; }

  KvPattern *pattern;
};

class KvBumpPatternFactory : public KvPatternFactory {
 public:
  explicit KvBumpPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvBumpPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
