// "angular": the angle of the hit's direction about the pattern's z axis.
#include "patterns/turbulence/angular.h"

#include "foundation/error.h"
#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "patterns/turbulence/reduction.h"
#include "scene/node.h"
#include "scene/registry.h"

static const KvTurbulenceParam kAngularParams[] = {
    kTurbulenceColor,     kTurbulenceValue, kTurbulenceDepth,  kTurbulenceScale,  kTurbulenceAmount,
    kTurbulenceFrequency, kTurbulenceOmega, kTurbulenceLambda, kTurbulenceOctaves};

namespace {

const double kTwoPi = 6.283185307179586;

// A volume sample has no surface to take a direction on.  The warning goes
// to the default handler at every refused call, whatever handler the scene
// has installed.
bool Refused(const KvNode &node, const char *location) {
  if (!node.flag)
    return false;
  KvReportError("KvNode is not a surface element", location, 0);
  return true;
}

}  // namespace

KvAngularPattern::KvAngularPattern(KvScene *scene)
    : KvPattern(scene), scheme(false, 0.5, 2.0, 6), amount(0.0), frequency(1.0) {}
KvAngularPattern::~KvAngularPattern() {}

void KvAngularPattern::SetTurbulence(double amount_, double frequency_, double omega, double lambda,
                                     long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvAngularPattern::Reduce(const KvNode &node) const {
  double octaves = KvTurbulenceHitOctaves(*this, scheme, node);
  // The direction from the pattern-space origin; zero at the origin.
  KvVector3 u = PatternPoint(node.point);
  u.Normalize();
  // The turbulence is taken also at amount 0; a non-finite point (a
  // non-finite frequency) is never handed to the noise.
  KvVector3 d;
  KvVector3 q = u * frequency;
  if (KvNoisePoint(q))
    Turbulence(q, d, scheme.omega, scheme.lambda, octaves, 1.0);
  KvVector3 w(u.x + 0.5 * amount * d.x, u.y + 0.5 * amount * d.y, 0.0);
  w.Normalize();
  // A zero w gives the angle pi / 2.
  double a = KvTurbulenceArcCos(w.x);
  if (w.y < 0.0)
    a = kTwoPi - a;
  return KvTurbulenceWrap(a / (kTwoPi * scheme.scale));
}

double &KvAngularPattern::Evaluate(const KvNode &node, double in, double &out) {
  if (Refused(node, "KvAngular::Evaluate()")) {
    out = in;
    return out;
  }
  return KvTurbulenceValue(scheme, Reduce(node), in, out);
}

KvVector3 &KvAngularPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  if (Refused(node, "KvAngular::Evaluate()")) {
    out = in;
    return out;
  }
  return KvTurbulenceColor(scheme, Reduce(node), in, out);
}

KvVector3 &KvAngularPattern::Displace(const KvNode &node, KvVector3 &out) {
  if (Refused(node, "KvAngular::Displace()")) {
    out = node.point;
    return out;
  }
  return KvTurbulenceDisplace(scheme, node, Reduce(node), 1.0, out);
}

KvAngularPatternFactory::~KvAngularPatternFactory() {}

KvPattern *KvAngularPatternFactory::Create(const KvArgList &args) {
  return KvCreateTurbulentPattern<KvAngularPattern>(
      scene, args, "KvAngularPatternFactory::Create()", kAngularParams);
}

KV_FACTORY_MAKER(KvAngularPatternFactory, KvPatternFactory)
