// "compose": a chain of up to 32 patterns; each stage receives what the
// stage before produced (value, colour, displaced point as its hit point,
// perturbed normal as its shading normal).
//   "patterns"  a run of ints or an int array  (empty chain); each
//               occurrence appends, a 33rd stage is refused with a report
#ifndef VADODURIV_PATTERNS_FRAMEWORK_COMPOSE_H
#define VADODURIV_PATTERNS_FRAMEWORK_COMPOSE_H

#include "patterns/framework/pattern.h"

class KvComposePattern : public KvPattern {
 public:
  static const long STAGES = 32;

  explicit KvComposePattern(KvScene *scene);
  ~KvComposePattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;

  // Appends a stage; with all 32 in use the pattern is refused with a
  // warning and false is returned.
  bool ComposePattern(KvPattern *pattern);

  long count;
  KvPattern *patterns[STAGES];
};

class KvComposePatternFactory : public KvPatternFactory {
 public:
  explicit KvComposePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvComposePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
