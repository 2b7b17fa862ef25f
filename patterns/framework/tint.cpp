// "tint": answers its own value and colour whatever it is given; displaces
// and bumps nothing.
#include "patterns/framework/tint.h"

#include "patterns/framework/pattern_params.h"
#include "scene/registry.h"

static const KvPatternParam<KvTintPattern> kTintParams[] = {
    {"color", [](KvPatternParams &p, KvTintPattern &t) { return p.Color(t.color); }},
    {"value", [](KvPatternParams &p, KvTintPattern &t) { return p.Number(t.value); }},
};

KvTintPattern::KvTintPattern(KvScene *scene) : KvPattern(scene), value(0.0), color(0, 0, 0) {}
KvTintPattern::~KvTintPattern() {}

double &KvTintPattern::Evaluate(const KvNode &, double, double &out) {
  out = value;
  return out;
}

KvVector3 &KvTintPattern::Evaluate(const KvNode &, KvVector3, KvVector3 &out) {
  out = color;
  return out;
}

KvTintPatternFactory::~KvTintPatternFactory() {}

KvPattern *KvTintPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvTintPatternFactory::Create()", kTintParams);
}

KV_FACTORY_MAKER(KvTintPatternFactory, KvPatternFactory)
