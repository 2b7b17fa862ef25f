// "mix": each operation sums the weighted results of the slots in order,
// starting from zero.  Weights are used as given; the sums of points and
// normals are not normalised.
#include "patterns/framework/mix.h"

#include "patterns/framework/operands.h"
#include "scene/registry.h"

namespace {

// Adds a slot from the factory; a full mix is reported once per parameter.
bool Add(KvPatternParams &p, KvMixPattern &mix, long handle, double weight, bool &full) {
  KvPattern *pattern = 0;
  if (!p.ResolvePattern(handle, pattern))
    return false;
  if (mix.count >= KvMixPattern::SLOTS) {
    if (!full)
      p.Report("too many patterns in \"mix\" parameter");
    full = true;
    return false;
  }
  mix.patterns[mix.count] = pattern;
  mix.weights[mix.count] = weight;
  mix.count++;
  return true;
}

bool ReadMix(KvPatternParams &p, KvMixPattern &mix) {
  // Both entries must exist before their kinds are looked at.
  if (!p.Has(2))
    return false;
  bool full = false;
  if (p.Kind(1) == KV_ARG_INT && p.Kind(2) == KV_ARG_FLOAT) {
    Add(p, mix, p.Value(1).GetInt(), p.Value(2).GetFloat(), full);
  } else if (p.Kind(1) == KV_ARG_INT_ARRAY && p.Kind(2) == KV_ARG_FLOAT_ARRAY) {
    const KvArgType &handles = p.Value(1), &weights = p.Value(2);
    long n = handles.GetArraySize();
    if (weights.GetArraySize() < n) {
      p.Report("weight array shorter than the handle array in \"mix\" parameter");
      n = weights.GetArraySize();
    }
    const long *h = handles.GetIntArray();
    const double *w = weights.GetFloatArray();
    for (long j = 0; j < n; j++)
      Add(p, mix, h[j], w[j], full);
  } else {
    return false;
  }
  p.Take(2);
  return true;
}

const KvPatternParam<KvMixPattern> kMixParams[] = {{"mix", ReadMix}};

}  // namespace

KvMixPattern::KvMixPattern(KvScene *scene) : KvPattern(scene), count(0) {
  for (long k = 0; k < SLOTS; k++) {
    patterns[k] = 0;
    weights[k] = 0.0;
  }
}

KvMixPattern::~KvMixPattern() {}

bool KvMixPattern::MixPattern(KvPattern *pattern, double weight) {
  if (count >= SLOTS) {
    KvPatternWarning(scene, "too many patterns", "KvMixPattern::MixPattern()");
    return false;
  }
  patterns[count] = pattern;
  weights[count] = weight;
  count++;
  return true;
}

double &KvMixPattern::Evaluate(const KvNode &node, double in, double &out) {
  out = 0.0;
  for (long k = 0; k < count; k++) {
    double t;
    out += weights[k] * KvSubEvaluate(patterns[k], node, in, t);
  }
  return out;
}

KvVector3 &KvMixPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  out = KvVector3(0, 0, 0);
  for (long k = 0; k < count; k++) {
    KvVector3 t;
    out += KvSubEvaluate(patterns[k], node, in, t) * weights[k];
  }
  return out;
}

KvVector3 &KvMixPattern::Displace(const KvNode &node, KvVector3 &point) {
  point = KvVector3(0, 0, 0);
  for (long k = 0; k < count; k++) {
    KvVector3 t;
    point += KvSubDisplace(patterns[k], node, t) * weights[k];
  }
  return point;
}

KvVector3 &KvMixPattern::Bump(const KvNode &node, KvVector3 &normal) {
  normal = KvVector3(0, 0, 0);
  for (long k = 0; k < count; k++) {
    KvVector3 t;
    normal += KvSubBump(patterns[k], node, t) * weights[k];
  }
  return normal;
}

KvMixPatternFactory::~KvMixPatternFactory() {}

KvPattern *KvMixPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvMixPatternFactory::Create()", kMixParams);
}

KV_FACTORY_MAKER(KvMixPatternFactory, KvPatternFactory)
