// "gamma": pow(v, 1 / g).  A negative value under an exponent that is not
// an integer gives NaN; a gamma of exactly 0 (an infinite exponent) gives 0
// below 1 and 1 from 1 up.
#include "patterns/framework/gamma.h"

#include <cmath>

#include "patterns/framework/operands.h"
#include "scene/registry.h"

static const KvPatternParam<KvGammaPattern> kGammaParams[] = {
    {"pattern", [](KvPatternParams &p, KvGammaPattern &t) { return p.Pattern(t.pattern); }},
    {"gamma",
     [](KvPatternParams &p, KvGammaPattern &t) {
       double g = t.gamma;
       if (!p.NumberOrPattern(g, t.gammaPattern))
         return false;
       // A negative gamma sends a value of 0 to infinity.
       if (g < 0.0)
         p.Report("bad value for \"gamma\" parameter");
       else
         t.gamma = g;
       return true;
     }},
};

namespace {

double Power(double v, double g) {
  if (g == 0.0)
    return v < 1.0 ? 0.0 : (v >= 1.0 ? 1.0 : v);
  return std::pow(v, 1.0 / g);
}

}  // namespace

KvGammaPattern::KvGammaPattern(KvScene *scene)
    : KvPattern(scene), pattern(0), gamma(0.5), gammaPattern(0) {}
KvGammaPattern::~KvGammaPattern() {}

double &KvGammaPattern::Evaluate(const KvNode &node, double in, double &out) {
  double v;
  KvSubEvaluate(pattern, node, in, v);
  // The gamma pattern is asked after the sub-pattern, with the constant.
  double g = gamma;
  KvSubEvaluate(gammaPattern, node, gamma, g);
  out = Power(v, g);
  return out;
}

KvVector3 &KvGammaPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 v;
  KvSubEvaluate(pattern, node, in, v);
  double g = gamma;
  KvSubEvaluate(gammaPattern, node, gamma, g);
  out = KvVector3(Power(v.x, g), Power(v.y, g), Power(v.z, g));
  return out;
}

KvGammaPatternFactory::~KvGammaPatternFactory() {}

KvPattern *KvGammaPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvGammaPatternFactory::Create()", kGammaParams);
}

KV_FACTORY_MAKER(KvGammaPatternFactory, KvPatternFactory)
