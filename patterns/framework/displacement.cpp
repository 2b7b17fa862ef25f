// "displacement": P + d s n, P + d (c_x n_x, c_y n_y, c_z n_z) or P + d c,
// with n the unit shading normal (a zero normal stays zero).
#include "patterns/framework/displacement.h"

#include "patterns/framework/operands.h"
#include "scene/registry.h"

namespace {

const char *const kTypes[] = {"numeric-as-displacement", "color-as-displacement",
                              "color-as-perturbation"};

bool ReadType(KvPatternParams &p, KvDisplacementPattern &d) {
  long type;
  const char *other;
  if (p.Keyword(kTypes, 3, type)) {
    d.type = static_cast<KvDisplacementPatternType>(type);
    return true;
  }
  // A string naming no type is passed over without a report.
  return p.String(other);
}

const KvPatternParam<KvDisplacementPattern> kDisplacementParams[] = {
    {"pattern", [](KvPatternParams &p, KvDisplacementPattern &d) { return p.Pattern(d.pattern); }},
    {"type", ReadType},
    {"depth", [](KvPatternParams &p, KvDisplacementPattern &d) { return p.Number(d.depth); }},
};

KvVector3 UnitNormal(const KvVector3 &normal) {
  double length = normal.Length();
  return length != 0.0 ? normal * (1.0 / length) : normal;
}

}  // namespace

KvDisplacementPattern::KvDisplacementPattern(KvScene *scene)
    : KvPattern(scene), pattern(0), type(KV_NUMERIC_AS_DISPLACEMENT), depth(0.1) {}
KvDisplacementPattern::~KvDisplacementPattern() {}

KvVector3 &KvDisplacementPattern::Displace(const KvNode &node, KvVector3 &point) {
  const KvVector3 &p = node.point;
  switch (type) {
    case KV_NUMERIC_AS_DISPLACEMENT: {
      double s;
      KvSubEvaluate(pattern, node, 1.0, s);
      point = p + UnitNormal(node.normal) * (depth * s);
      break;
    }
    case KV_COLOR_AS_DISPLACEMENT: {
      KvVector3 c, n = UnitNormal(node.normal);
      KvSubEvaluate(pattern, node, KvVector3(1, 1, 1), c);
      point = p + KvVector3(c.x * n.x, c.y * n.y, c.z * n.z) * depth;
      break;
    }
    case KV_COLOR_AS_PERTURBATION: {
      KvVector3 c;
      KvSubEvaluate(pattern, node, KvVector3(1, 1, 1), c);
      point = p + c * depth;
      break;
    }
    default:
      point = p;
  }
  return point;
}

KvDisplacementPatternFactory::~KvDisplacementPatternFactory() {}

KvPattern *KvDisplacementPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvDisplacementPatternFactory::Create()",
                         kDisplacementParams);
}

KV_FACTORY_MAKER(KvDisplacementPatternFactory, KvPatternFactory)
