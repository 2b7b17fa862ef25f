// "gain": the sub-pattern's result through the gain curve shared with the
// highlights of the "standard" material; the curve parameter is clamped to
// [0, 1] there.
#include "patterns/framework/gain.h"

#include "materials/standard_integrator.h"
#include "patterns/framework/operands.h"
#include "scene/registry.h"

static const KvPatternParam<KvGainPattern> kGainParams[] = {
    {"pattern", [](KvPatternParams &p, KvGainPattern &t) { return p.Pattern(t.pattern); }},
    {"gain",
     [](KvPatternParams &p, KvGainPattern &t) { return p.NumberOrPattern(t.gain, t.gainPattern); }},
};

KvGainPattern::KvGainPattern(KvScene *scene)
    : KvPattern(scene), pattern(0), gain(0.5), gainPattern(0) {}
KvGainPattern::~KvGainPattern() {}

double &KvGainPattern::Evaluate(const KvNode &node, double in, double &out) {
  double v;
  KvSubEvaluate(pattern, node, in, v);
  // The gain pattern is asked after the sub-pattern, with the constant.
  double g = gain;
  KvSubEvaluate(gainPattern, node, gain, g);
  out = KvGain(v, g);
  return out;
}

KvVector3 &KvGainPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 v;
  KvSubEvaluate(pattern, node, in, v);
  double g = gain;
  KvSubEvaluate(gainPattern, node, gain, g);
  out = KvVector3(KvGain(v.x, g), KvGain(v.y, g), KvGain(v.z, g));
  return out;
}

KvGainPatternFactory::~KvGainPatternFactory() {}

KvPattern *KvGainPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvGainPatternFactory::Create()", kGainParams);
}

KV_FACTORY_MAKER(KvGainPatternFactory, KvPatternFactory)
