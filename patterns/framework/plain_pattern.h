// Pattern types registered by name that have no model of their own: each is
// a class Kv<Name>Pattern with the base pass-through (incoming value and
// colour, hit point, shading normal) and a factory Kv<Name>PatternFactory
// whose Create builds one registered pattern and walks its list with no
// parameters, so every name is reported as "unknown parameter %s\n" (and
// a name entry that is not a string as "wrong type for parameter id") at
// "Kv<Name>PatternFactory::Create()".
//   KV_PLAIN_PATTERN_CLASSES(Blob)   in the header
//   KV_PLAIN_PATTERN_FACTORY(Blob)   in the source
#ifndef VADODURIV_PATTERNS_FRAMEWORK_PLAIN_PATTERN_H
#define VADODURIV_PATTERNS_FRAMEWORK_PLAIN_PATTERN_H

#include "patterns/framework/pattern.h"
#include "patterns/framework/pattern_params.h"

// Creates a pattern of class P and walks the list with an empty table.
template <class P>
P *KvCreatePlainPattern(KvScene *scene, const KvArgList &args, const char *location) {
  KvPatternParams params(scene, args, location);
  if (params.Refused())
    return nullptr;
  P *pattern = new P(scene);
  params.Walk(*pattern, static_cast<const KvPatternParam<P> *>(nullptr), 0);
  return pattern;
}

#define KV_PLAIN_PATTERN_CLASSES(Name)                                             \
  class Kv##Name##Pattern : public KvPattern {                                     \
   public:                                                                         \
    explicit Kv##Name##Pattern(KvScene *scene) : KvPattern(scene) {}               \
    ~Kv##Name##Pattern() override;                                                 \
  };                                                                               \
  class Kv##Name##PatternFactory : public KvPatternFactory {                       \
   public:                                                                         \
    explicit Kv##Name##PatternFactory(KvScene *scene) : KvPatternFactory(scene) {} \
    ~Kv##Name##PatternFactory() override;                                          \
    KvPattern *Create(const KvArgList &args) override;                             \
  };

#define KV_PLAIN_PATTERN_FACTORY(Name)                                                     \
  Kv##Name##Pattern::~Kv##Name##Pattern() {}                                               \
  Kv##Name##PatternFactory::~Kv##Name##PatternFactory() {}                                 \
  KvPattern *Kv##Name##PatternFactory::Create(const KvArgList &args) {                     \
    return KvCreatePlainPattern<Kv##Name##Pattern>(scene, args,                            \
                                                   "Kv" #Name "PatternFactory::Create()"); \
  }                                                                                        \
  KV_FACTORY_MAKER(Kv##Name##PatternFactory, KvPatternFactory)

#endif
