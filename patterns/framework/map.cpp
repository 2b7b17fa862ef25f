// "map": image texture mapping through a frame and a texture matrix, and its
// factory, which takes either matrix whole or composes it from an offset, a
// rotation and a scale after the list has been read.
#include "patterns/framework/map.h"

#include <cmath>
#include <initializer_list>
#include <limits>

#include "image/texture.h"
#include "patterns/framework/mapping.h"
#include "patterns/framework/pattern_params.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/registry.h"

double KvMapFilter(double t) { return (3.0 - (t + t)) * (t * t); }

KvMapPattern::KvMapPattern(KvScene *scene)
    : KvPattern(scene),
      texture(0),
      type(SURFACE),
      depth(0.1),
      iframe(KvMatrix3::IdentityMatrix()),
      frameColor(1, 1, 1),
      frameValue(1.0),
      frameDepth(0.0),
      imatrix(KvMatrix3::IdentityMatrix()),
      filter(KvMapFilter),
      mirrorU(0),
      mirrorV(0) {}

KvMapPattern::~KvMapPattern() {}

void KvMapPattern::SetFrame(KvMatrix3 frame) { iframe = KvInvertFrame(frame); }
void KvMapPattern::SetMatrix(KvMatrix3 matrix) { imatrix = KvInvertFrame(matrix); }

void KvMapPattern::Coordinates(const KvNode &node, double &s, double &t) const {
  const double kTwoPi = 6.283185307179586, kPi = 3.141592653589793;
  switch (type) {
    case SURFACE:
      s = node.u;
      t = node.v;
      if (node.object && node.object->IsSurface())
        node.object->tUVParametrize(node.u, node.v, s, t);
      s = KvUnitWrap(s);
      t = KvUnitWrap(t);
      return;
    case PLANE: {
      KvVector3 p = PatternPoint(node.point);
      s = p.x;
      t = p.y;
      return;
    }
    case SPHERE:
      KvSphericalMap(PatternPoint(node.point), 0, 2, 1, kTwoPi, kPi, s, t);
      return;
    case CYLINDER: {
      // Around the z axis like the sphere's angle; t is the height along z.
      KvVector3 p = PatternPoint(node.point);
      s = KvAngleAround(p.x, p.y) / kTwoPi;
      t = p.z;
      return;
    }
    default:
      // No coordinates: the hit lies outside the frame.
      s = t = std::numeric_limits<double>::quiet_NaN();
      return;
  }
}

KvMapPattern::Lookup KvMapPattern::Texel(const KvNode &node, KvVector3 &texel) const {
  double s, t;
  Coordinates(node, s, t);
  KvVector3 r;
  Multiply(iframe, KvVector3(s, t, 1.0), r);
  // NaN fails every comparison and so counts as outside.
  if (!(r.x >= 0.0 && r.x <= 1.0 && r.y >= 0.0 && r.y <= 1.0))
    return OUTSIDE;
  if (!texture)
    return NO_TEXTURE;
  KvVector3 w;
  Multiply(imatrix, r, w);
  double tu = mirrorU ? -w.x : w.x;
  double tv = mirrorV ? -w.y : w.y;
  texture->GetCPixel(tu, tv, texel, filter);
  return INSIDE;
}

double &KvMapPattern::Evaluate(const KvNode &node, double in, double &out) {
  KvVector3 c;
  switch (Texel(node, c)) {
    case INSIDE:
      out = c.Length() * in;
      break;
    case OUTSIDE:
      out = in * frameValue;
      break;
    case NO_TEXTURE:
      out = in;
      break;
  }
  return out;
}

KvVector3 &KvMapPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  KvVector3 c;
  switch (Texel(node, c)) {
    case INSIDE:
      out = KvVector3(c.x * in.x, c.y * in.y, c.z * in.z);
      break;
    case OUTSIDE:
      out = KvVector3(in.x * frameColor.x, in.y * frameColor.y, in.z * frameColor.z);
      break;
    case NO_TEXTURE:
      out = in;
      break;
  }
  return out;
}

KvVector3 &KvMapPattern::Displace(const KvNode &node, KvVector3 &point) {
  KvVector3 c;
  double height;
  switch (Texel(node, c)) {
    case INSIDE:
      height = c.Length() * depth;
      break;
    case OUTSIDE:
      height = frameDepth * depth;
      break;
    default:
      point = node.point;
      return point;
  }
  KvVector3 n = node.normal;
  double len = n.Length();
  if (len != 0.0)
    n = n * (1.0 / len);
  point = node.point + n * height;
  return point;
}

namespace {

// What one Create collects besides the pattern: whether each matrix was
// given whole, and the parts the missing ones are composed from.
struct KvMapBuild {
  KvMapPattern *pattern;
  bool frameGiven = false;
  bool matrixGiven = false;
  KvVector2 frameOffset{0.0, 0.0};
  double frameRotation = 0.0;
  KvVector2 frameScale{1.0, 1.0};
  KvVector2 offset{0.0, 0.0};
  double rotation = 0.0;
  KvVector2 scale{1.0, 1.0};
};

const char *const kMapTypes[] = {"surface", "plane", "sphere", "cylinder"};

// A float for both components, or a vector2.
bool Pair(KvPatternParams &p, KvVector2 &v) {
  double f;
  if (p.Number(f)) {
    v = KvVector2{f, f};
    return true;
  }
  return p.Vector2(v);
}

// A forward matrix given whole: the flag is set even when the value is refused.
bool Whole(KvPatternParams &p, bool &given, KvMapPattern *pattern,
           void (KvMapPattern::*set)(KvMatrix3)) {
  KvMatrix3 m;
  given = true;
  if (!p.Matrix3(m))
    return false;
  (pattern->*set)(m);
  return true;
}

// A part of a composed matrix: the flag is cleared even when the value is
// refused.
bool Part(bool &given, bool read) {
  given = false;
  return read;
}

const KvPatternParam<KvMapBuild> kMapParams[] = {
    {"texture", [](KvPatternParams &p, KvMapBuild &b) { return p.Texture(b.pattern->texture); }},
    {"type",
     [](KvPatternParams &p, KvMapBuild &b) { return p.Type(kMapTypes, 4, b.pattern->type); }},
    {"frame-color",
     [](KvPatternParams &p, KvMapBuild &b) { return p.Color(b.pattern->frameColor); }},
    {"frame-value",
     [](KvPatternParams &p, KvMapBuild &b) { return p.Number(b.pattern->frameValue); }},
    {"frame-depth",
     [](KvPatternParams &p, KvMapBuild &b) { return p.Number(b.pattern->frameDepth); }},
    {"frame",
     [](KvPatternParams &p, KvMapBuild &b) {
       return Whole(p, b.frameGiven, b.pattern, &KvMapPattern::SetFrame);
     }},
    {"matrix",
     [](KvPatternParams &p, KvMapBuild &b) {
       return Whole(p, b.matrixGiven, b.pattern, &KvMapPattern::SetMatrix);
     }},
    {"depth", [](KvPatternParams &p, KvMapBuild &b) { return p.Number(b.pattern->depth); }},
    {"frame-offset",
     [](KvPatternParams &p, KvMapBuild &b) { return Part(b.frameGiven, Pair(p, b.frameOffset)); }},
    {"frame-rotation", [](KvPatternParams &p,
                          KvMapBuild &b) { return Part(b.frameGiven, p.Number(b.frameRotation)); }},
    {"frame-scale",
     [](KvPatternParams &p, KvMapBuild &b) { return Part(b.frameGiven, Pair(p, b.frameScale)); }},
    {"offset",
     [](KvPatternParams &p, KvMapBuild &b) { return Part(b.matrixGiven, Pair(p, b.offset)); }},
    {"rotation",
     [](KvPatternParams &p, KvMapBuild &b) { return Part(b.matrixGiven, p.Number(b.rotation)); }},
    {"scale",
     [](KvPatternParams &p, KvMapBuild &b) { return Part(b.matrixGiven, Pair(p, b.scale)); }},
    {"orientation",
     [](KvPatternParams &p, KvMapBuild &b) {
       if (p.Kind(1) != KV_ARG_INT || p.Kind(2) != KV_ARG_INT)
         return false;
       // Each flag is the low 8 bits of its int.
       b.pattern->SetOrientation(static_cast<unsigned char>(p.Value(1).GetInt() & 0xff),
                                 static_cast<unsigned char>(p.Value(2).GetInt() & 0xff));
       p.Take(2);
       return true;
     }},
};

KvMatrix3 Rows(double a0, double a1, double a2, double a3, double a4, double a5, double a6,
               double a7, double a8) {
  KvMatrix3 m;
  const double e[9] = {a0, a1, a2, a3, a4, a5, a6, a7, a8};
  for (int k = 0; k < 9; k++)
    m.m[k] = e[k];
  return m;
}

// Product of the matrices left to right.
KvMatrix3 Chain(std::initializer_list<KvMatrix3> factors) {
  KvMatrix3 out = KvMatrix3::IdentityMatrix(), tmp;
  for (const KvMatrix3 &f : factors) {
    Multiply(out, f, tmp);
    out = tmp;
  }
  return out;
}

KvMatrix3 Rotation(double a) {
  return Rows(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
}
KvMatrix3 Translation(const KvVector2 &o) { return Rows(1, 0, o.x, 0, 1, o.y, 0, 0, 1); }
KvMatrix3 Scaling(const KvVector2 &k) { return Rows(k.x, 0, 0, 0, k.y, 0, 0, 0, 1); }

}  // namespace

KvMapPatternFactory::~KvMapPatternFactory() {}

KvPattern *KvMapPatternFactory::Create(const KvArgList &args) {
  KvPatternParams params(scene, args, "KvMapPatternFactory::Create()");
  if (params.Refused())
    return nullptr;
  KvMapBuild build;
  build.pattern = new KvMapPattern(scene);
  params.Walk(build, kMapParams);

  // The frame turns about (0.5, 0.5) after the scale and the offset; the
  // texture matrix takes the offset before the scale.
  const KvMatrix3 tp = Translation(KvVector2{0.5, 0.5});
  const KvMatrix3 tm = Translation(KvVector2{-0.5, -0.5});
  if (!build.frameGiven)
    build.pattern->SetFrame(Chain({tp, Rotation(build.frameRotation), tm,
                                   Translation(build.frameOffset), Scaling(build.frameScale)}));
  if (!build.matrixGiven)
    build.pattern->SetMatrix(
        Chain({tp, Rotation(build.rotation), tm, Scaling(build.scale), Translation(build.offset)}));
  return build.pattern;
}

KV_FACTORY_MAKER(KvMapPatternFactory, KvPatternFactory)
