// "envmap": the reflected and refracted view rays, taken to pattern space,
// meet a sphere (or, with "infinite-size", only their direction counts);
// the environment pattern is evaluated there on a fresh record of channel
// 0 with the sphere's (u, v).  A missing environment pattern passes the
// incoming value or colour through as the value looked up.
#include "patterns/framework/envmap.h"

#include <cmath>

#include "patterns/framework/operands.h"
#include "patterns/framework/pattern_params.h"
#include "scene/registry.h"

KvEnvPattern::KvEnvPattern(KvScene *scene)
    : KvPattern(scene), pattern(0), center(0, 0, 0), radius(1e10), terms(), infiniteSize(0) {}

KvEnvPattern::~KvEnvPattern() {}

void KvEnvPattern::SphereCoordinates(const KvVector3 &h, double r, double &u, double &v) {
  const double kTwoPi = 6.283185307179586;
  KvVector3 w = h * (1.0 / r);
  double x = w.x < -1.0 ? -1.0 : (w.x > 1.0 ? 1.0 : w.x);
  double z = w.z < -1.0 ? -1.0 : (w.z > 1.0 ? 1.0 : w.z);
  v = (z + 1.0) * 0.5;
  double rho = std::sqrt(1.0 - z * z);
  if (rho < 1e-8) {
    // A pole: no azimuth.
    u = 0.0;
    return;
  }
  double a = x / rho;
  if (a >= 1.0)
    u = 0.0;
  else if (a <= -1.0)
    u = 0.5;
  else
    u = std::atan2(std::sqrt(1.0 - a * a), a) / kTwoPi;
  if (w.y < 0.0)
    u = 1.0 - u;
}

void KvEnvPattern::Geometry(const KvNode &node, KvVector3 &d, KvVector3 &n, KvVector3 &q) const {
  d = PatternDirection(node.point - node.origin);
  n = PatternDirection(node.normal);
  q = PatternPoint(node.point) - center;
  d.Normalize();
  n.Normalize();
}

bool KvEnvPattern::LookupRecord(const KvVector3 &q, const KvVector3 &e, KvNode &record) const {
  double s;
  KvVector3 h, point, normal;
  if (!infiniteSize) {
    double beta = Dot(e, q);
    double D = beta * beta - (q.SqLength() - radius * radius);
    if (D < 0.0)
      return false;
    double root = std::sqrt(D);
    double s1 = -beta + root, s2 = -beta - root;
    // From inside the exit point, from outside the nearer hit ahead; with
    // both behind, the more negative root.
    s = s1 < 0.0 ? s2 : (s2 < 0.0 ? s1 : s2);
    h = q + e * s;
    point = ScenePoint(h + center);
    normal = SceneDirection(h);
  } else {
    s = radius;
    h = q + e * radius;
    point = ScenePoint(center + e * radius);
    normal = SceneDirection(e);
  }
  normal.Normalize();
  record = KvNode();
  record.point = record.geometricPoint = point;
  record.normal = record.geometricNormal = normal;
  record.distance = s;
  SphereCoordinates(h, radius, record.u, record.v);
  return true;
}

double &KvEnvPattern::Evaluate(const KvNode &node, double in, double &out) {
  KvVector3 d, n, q;
  Geometry(node, d, n, q);
  KvNode record;
  auto lookup = [&](const KvVector3 &e, double value, double &result) {
    if (LookupRecord(q, e, record))
      KvSubEvaluate(pattern, record, value, result);
    else
      result = 0.0;
  };
  return terms.Sum(node, in, d, n, lookup, out);
}

KvVector3 &KvEnvPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 d, n, q;
  Geometry(node, d, n, q);
  KvNode record;
  auto lookup = [&](const KvVector3 &e, const KvVector3 &value, KvVector3 &result) {
    if (LookupRecord(q, e, record))
      KvSubEvaluate(pattern, record, value, result);
    else
      result = KvVector3(0, 0, 0);
  };
  return terms.Sum(node, in, d, n, lookup, out);
}

namespace {

const KvPatternParam<KvEnvPattern> kEnvParams[] = {
    {"pattern", [](KvPatternParams &p, KvEnvPattern &t) { return p.Pattern(t.pattern); }},
    {"center", [](KvPatternParams &p, KvEnvPattern &t) { return p.Point(t.center); }},
    {"radius",
     [](KvPatternParams &p, KvEnvPattern &t) {
       double r = t.radius;
       if (!p.Number(r))
         return false;
       // A sphere of radius 0 has no surface to look the environment up on.
       if (r == 0.0)
         p.Report("bad value for \"radius\" parameter");
       else
         t.radius = r;
       return true;
     }},
    {"reflection", [](KvPatternParams &p, KvEnvPattern &t) { return t.terms.ReadReflection(p); }},
    {"refraction", [](KvPatternParams &p, KvEnvPattern &t) { return t.terms.ReadRefraction(p); }},
    {"IOR", [](KvPatternParams &p, KvEnvPattern &t) { return t.terms.ReadIOR(p); }},
    {"fresnel", [](KvPatternParams &p, KvEnvPattern &t) { return t.terms.ReadFresnel(p); }},
    {"infinite-size",
     [](KvPatternParams &p, KvEnvPattern &t) {
       long flag;
       if (!p.Int(flag))
         return false;
       t.SetInfiniteSize(flag != 0 ? 1 : 0);
       return true;
     }},
};

}  // namespace

KvEnvPatternFactory::~KvEnvPatternFactory() {}

KvPattern *KvEnvPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvEnvPatternFactory::Create()", kEnvParams);
}

KV_FACTORY_MAKER(KvEnvPatternFactory, KvPatternFactory)
