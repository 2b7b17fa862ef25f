// "directional-displacement": the angle between the view and an axis.
#include "patterns/turbulence/directional_displacement.h"

#include "foundation/turbulence.h"
#include "patterns/turbulence/params.h"
#include "patterns/turbulence/reduction.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/registry.h"

namespace {

typedef KvDirectionalDisplacementPattern Pattern;

// An int, stored as it is, or one of the keywords, giving keywordValue[k].
// A string that is none of them is consumed and reported with message; the
// walk reports any other kind as the parameter's wrong type.
bool ReadChoice(KvPatternParams &p, long &field, const char *const *keywords,
                const long *keywordValue, long count, const char *message) {
  long k;
  if (p.Int(field))
    return true;
  if (p.Keyword(keywords, count, k)) {
    field = keywordValue[k];
    return true;
  }
  const char *other;
  if (!p.String(other))
    return false;
  p.Report(message);
  return true;
}

bool ReadAxis(KvPatternParams &p, KvTurbulenceBuild &b) {
  static const char *const kNames[] = {"x", "X", "y", "Y", "z", "Z"};
  static const long kAxes[] = {0, 0, 1, 1, 2, 2};
  return ReadChoice(p, b.As<Pattern>().axis, kNames, kAxes, 6, "wrong type for \"axis\" parameter");
}

bool ReadCoordinateSystem(KvPatternParams &p, KvTurbulenceBuild &b) {
  static const char *const kNames[] = {"surface", "local"};
  static const long kSystems[] = {0, 1};
  return ReadChoice(p, b.As<Pattern>().coordinateSystem, kNames, kSystems, 2,
                    "wrong type for \"coordinate-system\" parameter");
}

const KvTurbulenceParam kDirectionalParams[] = {kTurbulenceColor,
                                                kTurbulenceValue,
                                                kTurbulenceDepth,
                                                kTurbulenceScale,
                                                kTurbulenceAmount,
                                                kTurbulenceFrequency,
                                                kTurbulenceOmega,
                                                kTurbulenceLambda,
                                                kTurbulenceOctaves,
                                                {"axis", ReadAxis},
                                                {"coordinate-system", ReadCoordinateSystem}};

const double kPi = 3.141592653589793;

}  // namespace

KvDirectionalDisplacementPattern::KvDirectionalDisplacementPattern(KvScene *scene)
    : KvPattern(scene),
      scheme(false, 0.5, 2.0, 6),
      amount(0.0),
      frequency(1.0),
      axis(2),
      coordinateSystem(0) {}
KvDirectionalDisplacementPattern::~KvDirectionalDisplacementPattern() {}

void KvDirectionalDisplacementPattern::SetTurbulence(double amount_, double frequency_,
                                                     double omega, double lambda, long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

KvVector3 KvDirectionalDisplacementPattern::Axis(const KvNode &node) const {
  KvVector3 d;
  if (coordinateSystem != 0) {
    d[axis == 0 || axis == 1 ? static_cast<int>(axis) : 2] = 1.0;
    return lcs ? lcs->Direction(d) : d;
  }
  if (axis != 0 && axis != 1)
    return node.normal;
  // The surface derivatives exist only on a parametric surface; anywhere
  // else the axis is the zero vector.
  if (node.object && node.object->IsSurface()) {
    if (axis == 0)
      node.object->dUParametrize(node.u, node.v, d);
    else
      node.object->dVParametrize(node.u, node.v, d);
  }
  return d;
}

double KvDirectionalDisplacementPattern::Reduce(const KvNode &node) const {
  double octaves = KvTurbulenceHitOctaves(*this, scheme, node);
  KvVector3 q = PatternPoint(node.point) * frequency;
  // Taken also at amount 0; a non-finite point is never handed to the noise.
  double n =
      KvNoisePoint(q) ? amount * Turbulence(q, scheme.omega, scheme.lambda, octaves, 1.0) : 0.0;
  KvVector3 d = Axis(node);
  d.Normalize();
  KvVector3 w = node.origin - node.point;
  w.Normalize();
  // A zero axis or view gives the cosine 0: the angle pi / 2.
  double a = KvTurbulenceArcCos(w.x * d.x + w.y * d.y + w.z * d.z);
  return KvTurbulenceWrap(a / (kPi * scheme.scale) + n);
}

KvDirectionalDisplacementPatternFactory::~KvDirectionalDisplacementPatternFactory() {}

KvPattern *KvDirectionalDisplacementPatternFactory::Create(const KvArgList &args) {
  return KvCreateTurbulentPattern<Pattern>(
      scene, args, "KvDirectionalDisplacementPatternFactory::Create()", kDirectionalParams);
}

KV_FACTORY_MAKER(KvDirectionalDisplacementPatternFactory, KvPatternFactory)
