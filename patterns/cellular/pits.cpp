// "pits": sharpened noise peaks pushed into the surface.
#include "patterns/cellular/pits.h"

#include <cmath>

#include "foundation/noise.h"
#include "patterns/cellular/frame.h"
#include "patterns/framework/pattern_params.h"
#include "scene/node.h"
#include "scene/registry.h"

namespace {

// Offsets that keep the three noise lookups apart.
const KvVector3 kDistortionOffset(-8.53, 16.84, 14.45);
const KvVector3 kAreaOffset(345.43, 4.644, -34.83);
const KvVector3 kPitOffset(-62.0, -26.99, 1.6);

bool ReadReciprocal(KvPatternParams &p, double &inverse) {
  double v;
  if (!p.Number(v))
    return false;
  inverse = 1.0 / v;
  return true;
}

const KvPatternParam<KvPitsPattern> kPitsParams[] = {
    {"base-color", [](KvPatternParams &p, KvPitsPattern &s) { return p.Color(s.baseColor); }},
    {"base-value", [](KvPatternParams &p, KvPitsPattern &s) { return p.Number(s.baseValue); }},
    {"color", [](KvPatternParams &p, KvPitsPattern &s) { return p.Color(s.color); }},
    {"value", [](KvPatternParams &p, KvPitsPattern &s) { return p.Number(s.value); }},
    {"depth", [](KvPatternParams &p, KvPitsPattern &s) { return p.Number(s.depth); }},
    {"scale", [](KvPatternParams &p, KvPitsPattern &s) { return p.Number(s.scale); }},
    {"power", [](KvPatternParams &p, KvPitsPattern &s) { return p.Number(s.power); }},
    {"area", [](KvPatternParams &p, KvPitsPattern &s) { return ReadReciprocal(p, s.inverseArea); }},
    {"size",
     [](KvPatternParams &p, KvPitsPattern &s) { return ReadReciprocal(p, s.inverseSize); }}};

}  // namespace

KvPitsPattern::KvPitsPattern(KvScene *scene)
    : KvPattern(scene),
      baseColor(1.0, 1.0, 1.0),
      baseValue(1.0),
      color(0.0, 0.0, 0.0),
      value(0.0),
      inverseArea(1.0),
      inverseSize(20.0),
      power(4.0),
      scale(1.0),
      depth(0.02) {}

KvPitsPattern::~KvPitsPattern() {}

double KvPitsPattern::Weight(const KvNode &node) const {
  KvVector3 p = PatternPoint(node.point) * (1.0 / scale);
  KvVector3 q = p * inverseArea + kDistortionOffset;
  if (!KvNoisePoint(q))
    return 0.0;
  KvVector3 d;
  VariedNoise(q, d, 1.0);
  p = p + d;
  KvVector3 a = p * inverseArea + kAreaOffset, b = p * inverseSize + kPitOffset;
  if (!KvNoisePoint(a) || !KvNoisePoint(b))
    return 0.0;
  double A, B;
  UVariedNoise(a, b, 1.0, A, B);
  double S = B <= 0.0 ? 0.0 : (B >= 1.0 ? 1.0 : (3.0 - 2.0 * B) * B * B);
  double m = A * std::pow(S, power);
  // A negative power where S is 0 gives an infinite weight: no pit.
  return std::isfinite(m) ? m : 0.0;
}

double &KvPitsPattern::Evaluate(const KvNode &node, double in, double &out) {
  double m = Weight(node);
  out = (1.0 - m) * in * baseValue + m * value;
  return out;
}

KvVector3 &KvPitsPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  double m = Weight(node);
  out = KvVector3(in.x * baseColor.x * (1.0 - m) + color.x * m,
                  in.y * baseColor.y * (1.0 - m) + color.y * m,
                  in.z * baseColor.z * (1.0 - m) + color.z * m);
  return out;
}

KvVector3 &KvPitsPattern::Displace(const KvNode &node, KvVector3 &out) {
  double m = Weight(node);
  out = node.point - KvUnitNormal(node.normal) * (m * depth);
  return out;
}

KvPitsPatternFactory::~KvPitsPatternFactory() {}

KvPattern *KvPitsPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvPitsPatternFactory::Create()", kPitsParams);
}

KV_FACTORY_MAKER(KvPitsPatternFactory, KvPatternFactory)
