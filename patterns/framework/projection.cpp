// "projection": new surface coordinates for a sub-pattern from a plane,
// sphere or cylinder projection of the pattern-space point.  Without a
// sub-pattern it passes the incoming value, colour and hit point through.
#include "patterns/framework/projection.h"

#include <cmath>
#include <string>

#include "patterns/framework/mapping.h"
#include "patterns/framework/pattern_params.h"
#include "scene/registry.h"

KvProjectionPattern::KvProjectionPattern(KvScene *scene)
    : KvPattern(scene),
      pattern(0),
      type(PLANE),
      axes{0, 1, 2},
      uAngle(6.283185307179586),
      vAngle(3.141592653589793) {}

KvProjectionPattern::~KvProjectionPattern() {}

void KvProjectionPattern::Project(const KvNode &node, double &u, double &v) const {
  KvVector3 p = PatternPoint(node.point);
  // KvVector3's index reads z for any index other than 0 and 1.
  int a0 = static_cast<int>(axes[0]), a1 = static_cast<int>(axes[1]),
      a2 = static_cast<int>(axes[2]);
  switch (type) {
    case PLANE:
      u = (p[a0] + 1.0) * 0.5;
      v = (p[a1] + 1.0) * 0.5;
      break;
    case SPHERE:
      KvSphericalMap(p, a0, a1, a2, uAngle, vAngle, u, v);
      break;
    case CYLINDER:
      u = KvAngleAround(p[a0], p[a2]) / uAngle;
      v = (p[a1] + 1.0) * 0.5;
      break;
    default:
      u = v = 0.0;
      break;
  }
  u = KvUnitWrap(u);
  v = KvUnitWrap(v);
  // No coordinate on an axis (or from an infinite one): use 0.
  if (std::isnan(u))
    u = 0.0;
  if (std::isnan(v))
    v = 0.0;
}

KvNode KvProjectionPattern::Projected(const KvNode &node) const {
  KvNode copy = node;
  Project(node, copy.u, copy.v);
  copy.object = nullptr;
  return copy;
}

double &KvProjectionPattern::Evaluate(const KvNode &node, double in, double &out) {
  if (!pattern)
    return KvPattern::Evaluate(node, in, out);
  return pattern->Evaluate(Projected(node), in, out);
}

KvVector3 &KvProjectionPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  if (!pattern)
    return KvPattern::Evaluate(node, in, out);
  return pattern->Evaluate(Projected(node), in, out);
}

KvVector3 &KvProjectionPattern::Displace(const KvNode &node, KvVector3 &point) {
  if (!pattern)
    return KvPattern::Displace(node, point);
  return pattern->Displace(Projected(node), point);
}

namespace {

const char *const kProjectionTypes[] = {"plane", "sphere", "cylinder"};
const char *const kAxes[] = {"x", "y", "z"};

const KvPatternParam<KvProjectionPattern> kProjectionParams[] = {
    {"pattern", [](KvPatternParams &p, KvProjectionPattern &t) { return p.Pattern(t.pattern); }},
    {"type", [](KvPatternParams &p,
                KvProjectionPattern &t) { return p.Type(kProjectionTypes, 3, t.type); }},
    {"axes",
     [](KvPatternParams &p, KvProjectionPattern &t) {
       for (long k = 1; k <= 3; k++)
         if (p.Kind(k) != KV_ARG_STRING)
           return false;
       // An unknown axis name leaves that position at its default.
       for (long k = 0; k < 3; k++) {
         const char *text = p.Value(k + 1).GetString();
         long axis = k;
         for (long a = 0; a < 3; a++)
           if (text && std::string(text) == kAxes[a])
             axis = a;
         t.axes[k] = axis;
       }
       p.Take(3);
       return true;
     }},
    {"u-angle", [](KvPatternParams &p, KvProjectionPattern &t) { return p.Number(t.uAngle); }},
    {"v-angle", [](KvPatternParams &p, KvProjectionPattern &t) { return p.Number(t.vAngle); }},
};

}  // namespace

KvProjectionPatternFactory::~KvProjectionPatternFactory() {}

KvPattern *KvProjectionPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvProjectionPatternFactory::Create()", kProjectionParams);
}

KV_FACTORY_MAKER(KvProjectionPatternFactory, KvPatternFactory)
