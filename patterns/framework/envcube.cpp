// "envcube": the reflected and refracted view directions (world space, then
// the pattern's 3x3 part) select a face of the cube [-0.5, 0.5]^3 and a
// point on it; that face's pattern is evaluated there on a fresh record of
// channel 0.  A missing face pattern passes the incoming value or colour
// through; a zero direction (a hit at the ray origin) looks up the centre
// of face 0.
#include "patterns/framework/envcube.h"

#include <cmath>

#include "patterns/framework/operands.h"
#include "patterns/framework/pattern_params.h"
#include "scene/registry.h"

KvEnvCubePattern::KvEnvCubePattern(KvScene *scene)
    : KvPattern(scene), faces{0, 0, 0, 0, 0, 0}, terms(), mirrorU(0), mirrorV(0) {}

KvEnvCubePattern::~KvEnvCubePattern() {}

static double KvUnitClamp(double x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }

long KvEnvCubePattern::Face(const KvVector3 &e, KvNode &record) const {
  static const KvVector3 kNormals[6] = {{0, 0, 1},  {1, 0, 0},  {0, 1, 0},
                                        {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  // z first; y takes over when strictly larger, then x.
  long face = e.z >= 0.0 ? 0 : 5;
  double larger = std::fabs(e.z), along = e.z;
  if (larger < std::fabs(e.y)) {
    face = e.y >= 0.0 ? 2 : 4;
    larger = std::fabs(e.y);
    along = e.y;
  }
  if (larger < std::fabs(e.x)) {
    face = e.x >= 0.0 ? 1 : 3;
    along = e.x;
  }
  double h = face < 3 ? 0.5 : -0.5;
  // A zero direction has no face point: the centre of face 0.
  KvVector3 p = along != 0.0 ? e * (h / along) : KvVector3(0, 0, 0.5);
  double u, v;
  switch (face) {
    case 0:
      u = 0.5 - p.x;
      v = 0.5 + p.y;
      break;
    case 1:
      u = 0.5 + p.z;
      v = 0.5 + p.y;
      break;
    case 2:
      u = 0.5 + p.x;
      v = 0.5 + p.z;
      break;
    case 3:
      u = 0.5 - p.z;
      v = 0.5 + p.y;
      break;
    case 4:
      u = 0.5 + p.x;
      v = 0.5 - p.z;
      break;
    default:
      u = 0.5 + p.x;
      v = 0.5 + p.y;
      break;
  }
  u = KvUnitClamp(u);
  v = KvUnitClamp(v);
  if (mirrorU)
    u = 1.0 - u;
  if (mirrorV)
    v = 1.0 - v;
  record = KvNode();
  record.point = record.geometricPoint = ScenePoint(p);
  record.normal = record.geometricNormal = SceneDirection(kNormals[face]);
  record.distance = 0.5;
  record.u = u;
  record.v = v;
  return face;
}

double &KvEnvCubePattern::Compute(const KvVector3 &e, const KvNode &, double in, double &out) {
  KvNode record;
  long face = Face(e, record);
  return KvSubEvaluate(faces[face], record, in, out);
}

KvVector3 &KvEnvCubePattern::Compute(const KvVector3 &e, const KvNode &, const KvVector3 &in,
                                     KvVector3 &out) {
  KvNode record;
  long face = Face(e, record);
  return KvSubEvaluate(faces[face], record, in, out);
}

void KvEnvCubePattern::Geometry(const KvNode &node, KvVector3 &d, KvVector3 &n) const {
  d = node.point - node.origin;
  n = node.normal;
  d.Normalize();
  n.Normalize();
}

double &KvEnvCubePattern::Evaluate(const KvNode &node, double in, double &out) {
  KvVector3 d, n;
  Geometry(node, d, n);
  auto lookup = [&](const KvVector3 &e, double value, double &result) {
    Compute(PatternDirection(e), node, value, result);
  };
  return terms.Sum(node, in, d, n, lookup, out);
}

KvVector3 &KvEnvCubePattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 d, n;
  Geometry(node, d, n);
  auto lookup = [&](const KvVector3 &e, const KvVector3 &value, KvVector3 &result) {
    Compute(PatternDirection(e), node, value, result);
  };
  return terms.Sum(node, in, d, n, lookup, out);
}

namespace {

const KvPatternParam<KvEnvCubePattern> kEnvCubeParams[] = {
    {"patterns", [](KvPatternParams &p, KvEnvCubePattern &t) { return p.Patterns(t.faces, 6); }},
    {"reflection",
     [](KvPatternParams &p, KvEnvCubePattern &t) { return t.terms.ReadReflection(p); }},
    {"refraction",
     [](KvPatternParams &p, KvEnvCubePattern &t) { return t.terms.ReadRefraction(p); }},
    {"IOR", [](KvPatternParams &p, KvEnvCubePattern &t) { return t.terms.ReadIOR(p); }},
    {"fresnel", [](KvPatternParams &p, KvEnvCubePattern &t) { return t.terms.ReadFresnel(p); }},
    {"orientation",
     [](KvPatternParams &p, KvEnvCubePattern &t) {
       long mirror[2];
       if (!p.Ints(mirror, 2))
         return false;
       // Each flag keeps the int's low 8 bits.
       t.SetOrientation(static_cast<unsigned char>(mirror[0]),
                        static_cast<unsigned char>(mirror[1]));
       return true;
     }},
};

}  // namespace

KvEnvCubePatternFactory::~KvEnvCubePatternFactory() {}

KvPattern *KvEnvCubePatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvEnvCubePatternFactory::Create()", kEnvCubeParams);
}

KV_FACTORY_MAKER(KvEnvCubePatternFactory, KvPatternFactory)
