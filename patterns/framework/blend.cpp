// "blend": the pattern ramp is read by the shared ramp forms over pattern
// handles; a key with a bad handle is reported and left out.
#include "patterns/framework/blend.h"

#include "patterns/framework/operands.h"
#include "scene/registry.h"

namespace {

bool ReadGradient(KvPatternParams &p, KvBlendPattern &blend) {
  return p.RampForms<long>([&](double t, long below, long above) {
    KvPattern *a = 0, *b = 0;
    bool good = p.ResolvePattern(below, a);
    good = p.ResolvePattern(above, b) && good;
    // A key left out for a bad handle is not a full ramp.
    return !good || blend.gradient.SetEntry(t, a, b);
  });
}

const KvPatternParam<KvBlendPattern> kBlendParams[] = {
    {"pattern", [](KvPatternParams &p, KvBlendPattern &b) { return p.Pattern(b.pattern); }},
    {"gradient", ReadGradient},
};

}  // namespace

KvBlendPattern::KvBlendPattern(KvScene *scene) : KvPattern(scene), pattern(0) {}
KvBlendPattern::~KvBlendPattern() {}

double KvBlendPattern::Position(const KvNode &node) {
  double t;
  return KvSubEvaluate(pattern, node, 1.0, t);
}

double &KvBlendPattern::Evaluate(const KvNode &node, double in, double &out) {
  return gradient.Evaluate(Position(node), node, in, out);
}

KvVector3 &KvBlendPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  return gradient.Evaluate(Position(node), node, in, out);
}

KvVector3 &KvBlendPattern::Displace(const KvNode &node, KvVector3 &point) {
  return gradient.Displace(Position(node), node, point);
}

KvVector3 &KvBlendPattern::Bump(const KvNode &node, KvVector3 &normal) {
  return gradient.Bump(Position(node), node, normal);
}

KvBlendPatternFactory::~KvBlendPatternFactory() {}

KvPattern *KvBlendPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvBlendPatternFactory::Create()", kBlendParams);
}

KV_FACTORY_MAKER(KvBlendPatternFactory, KvPatternFactory)
