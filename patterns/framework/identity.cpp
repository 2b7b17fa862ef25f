// "identity": the pass-through pattern.  Its factory reads nothing of its
// parameter list and reports nothing.
#include "patterns/framework/identity.h"

#include "scene/registry.h"

KvIdentityPattern::KvIdentityPattern(KvScene *scene) : KvPattern(scene) {}
KvIdentityPattern::~KvIdentityPattern() {}

KvIdentityPatternFactory::~KvIdentityPatternFactory() {}

KvPattern *KvIdentityPatternFactory::Create(const KvArgList &) {
  return new KvIdentityPattern(scene);
}

KV_FACTORY_MAKER(KvIdentityPatternFactory, KvPatternFactory)
