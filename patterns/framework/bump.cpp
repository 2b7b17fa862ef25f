// "bump": samples the sub-pattern's Displace around the hit through the
// shared normal computation and keeps only the normal.
#include "patterns/framework/bump.h"

#include "patterns/framework/pattern_params.h"
#include "scene/fresnel.h"
#include "scene/registry.h"

static const KvPatternParam<KvBumpPattern> kBumpParams[] = {
    {"pattern", [](KvPatternParams &p, KvBumpPattern &b) { return p.Pattern(b.pattern); }},
};

KvBumpPattern::KvBumpPattern(KvScene *scene) : KvPattern(scene), pattern(0) {}
KvBumpPattern::~KvBumpPattern() {}

KvVector3 &KvBumpPattern::Bump(const KvNode &node, KvVector3 &normal) {
  KvVector3 displaced;
  return KvComputeNormal(node, pattern, displaced, normal);
}

KvBumpPatternFactory::~KvBumpPatternFactory() {}

KvPattern *KvBumpPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvBumpPatternFactory::Create()", kBumpParams);
}

KV_FACTORY_MAKER(KvBumpPatternFactory, KvPatternFactory)
