// "gradient": the ramps are read by the shared ramp forms; the pattern's
// own incoming value or colour is not used.
#include "patterns/framework/gradient.h"

#include "patterns/framework/operands.h"
#include "scene/registry.h"

static const KvPatternParam<KvGradientPattern> kGradientParams[] = {
    {"pattern", [](KvPatternParams &p, KvGradientPattern &g) { return p.Pattern(g.pattern); }},
    {"color", [](KvPatternParams &p, KvGradientPattern &g) { return p.Ramp(g.color); }},
    {"value", [](KvPatternParams &p, KvGradientPattern &g) { return p.Ramp(g.value); }},
    {"depth",
     [](KvPatternParams &p, KvGradientPattern &g) { return p.DepthRamp(g.depth, g.amount); }},
};

KvGradientPattern::KvGradientPattern(KvScene *scene) : KvPattern(scene), pattern(0), amount(0.1) {}
KvGradientPattern::~KvGradientPattern() {}

double KvGradientPattern::Position(const KvNode &node) {
  double t;
  return KvSubEvaluate(pattern, node, 1.0, t);
}

double &KvGradientPattern::Evaluate(const KvNode &node, double, double &out) {
  out = value.Get(Position(node));
  return out;
}

KvVector3 &KvGradientPattern::Evaluate(const KvNode &node, KvVector3, KvVector3 &out) {
  return color.Get(Position(node), out);
}

KvVector3 &KvGradientPattern::Displace(const KvNode &node, KvVector3 &point) {
  double d = depth.Get(Position(node));
  KvVector3 n = node.normal;
  double length = n.Length();
  if (length != 0.0)
    n = n * (1.0 / length);
  point = node.point + n * (d * amount);
  return point;
}

KvGradientPatternFactory::~KvGradientPatternFactory() {}

KvPattern *KvGradientPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvGradientPatternFactory::Create()", kGradientParams);
}

KV_FACTORY_MAKER(KvGradientPatternFactory, KvPatternFactory)
