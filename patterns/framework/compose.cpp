// "compose": the stages run in order on local copies; an empty chain
// returns the incoming value or colour, the hit point and the shading
// normal.
#include "patterns/framework/compose.h"

#include "patterns/framework/operands.h"
#include "scene/registry.h"

namespace {

// Appends a stage from the factory; a full chain is reported once per
// parameter.
void Append(KvPatternParams &p, KvComposePattern &chain, long handle, bool &full) {
  KvPattern *pattern = 0;
  if (!p.ResolvePattern(handle, pattern))
    return;
  if (chain.count >= KvComposePattern::STAGES) {
    if (!full)
      p.Report("too many patterns in \"patterns\" parameter");
    full = true;
    return;
  }
  chain.patterns[chain.count++] = pattern;
}

bool ReadStages(KvPatternParams &p, KvComposePattern &chain) {
  bool full = false;
  if (p.Kind(1) == KV_ARG_INT) {
    // A run of handles, up to the first entry that is not an int.
    long n = 0;
    while (p.Kind(n + 1) == KV_ARG_INT) {
      Append(p, chain, p.Value(n + 1).GetInt(), full);
      n++;
    }
    p.Take(n);
    return true;
  }
  if (p.Kind(1) == KV_ARG_INT_ARRAY) {
    const KvArgType &handles = p.Value(1);
    const long *h = handles.GetIntArray();
    for (long j = 0; j < handles.GetArraySize(); j++)
      Append(p, chain, h[j], full);
    p.Take(1);
    return true;
  }
  return false;
}

const KvPatternParam<KvComposePattern> kComposeParams[] = {{"patterns", ReadStages}};

}  // namespace

KvComposePattern::KvComposePattern(KvScene *scene) : KvPattern(scene), count(0) {
  for (long k = 0; k < STAGES; k++)
    patterns[k] = 0;
}

KvComposePattern::~KvComposePattern() {}

bool KvComposePattern::ComposePattern(KvPattern *pattern) {
  if (count >= STAGES) {
    KvPatternWarning(scene, "too many patterns", "KvComposePattern::ComposePattern()");
    return false;
  }
  patterns[count++] = pattern;
  return true;
}

double &KvComposePattern::Evaluate(const KvNode &node, double in, double &out) {
  out = in;
  for (long k = 0; k < count; k++) {
    double current = out;
    KvSubEvaluate(patterns[k], node, current, out);
  }
  return out;
}

KvVector3 &KvComposePattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  out = in;
  for (long k = 0; k < count; k++) {
    KvVector3 current = out;
    KvSubEvaluate(patterns[k], node, current, out);
  }
  return out;
}

KvVector3 &KvComposePattern::Displace(const KvNode &node, KvVector3 &point) {
  KvNode copy = node;
  point = node.point;
  for (long k = 0; k < count; k++)
    copy.point = KvSubDisplace(patterns[k], copy, point);
  return point;
}

KvVector3 &KvComposePattern::Bump(const KvNode &node, KvVector3 &normal) {
  KvNode copy = node;
  normal = node.normal;
  for (long k = 0; k < count; k++)
    copy.normal = KvSubBump(patterns[k], copy, normal);
  return normal;
}

KvComposePatternFactory::~KvComposePatternFactory() {}

KvPattern *KvComposePatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvComposePatternFactory::Create()", kComposeParams);
}

KV_FACTORY_MAKER(KvComposePatternFactory, KvPatternFactory)
