// "mix": a weighted sum of up to 32 patterns' values, colours, displaced
// points and normals; every sub-pattern gets the mix's own incoming value.
//   "mix"  int then float, or int array then float array  (no slots);
//          each occurrence adds slots, a 33rd is refused with a report
#ifndef VADODURIV_PATTERNS_FRAMEWORK_MIX_H
#define VADODURIV_PATTERNS_FRAMEWORK_MIX_H

#include "patterns/framework/pattern.h"

class KvMixPattern : public KvPattern {
 public:
  static const long SLOTS = 32;

  explicit KvMixPattern(KvScene *scene);
  ~KvMixPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;

  // Adds a slot; with all 32 in use the pattern is refused with a warning
  // and false is returned.
  bool MixPattern(KvPattern *pattern, double weight);

  long count;
  KvPattern *patterns[SLOTS];
  double weights[SLOTS];
};

class KvMixPatternFactory : public KvPatternFactory {
 public:
  explicit KvMixPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvMixPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
