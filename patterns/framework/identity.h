// "identity": passes the incoming value and colour, the hit point and the
// shading normal through unchanged.  No parameters.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_IDENTITY_H
#define VADODURIV_PATTERNS_FRAMEWORK_IDENTITY_H

#include "patterns/framework/pattern.h"

class KvIdentityPattern : public KvPattern {
 public:
  explicit KvIdentityPattern(KvScene *scene);
  ~KvIdentityPattern() override;
  // Evaluate, Displace and Bump are the base pass-through forms.
};

class KvIdentityPatternFactory : public KvPatternFactory {
 public:
  explicit KvIdentityPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvIdentityPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
