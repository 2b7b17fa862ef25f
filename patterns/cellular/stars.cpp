// "stars": a star test against the nine cells around the hit's cell.
#include "patterns/cellular/stars.h"

#include <cmath>

#include "foundation/lock.h"
#include "foundation/noise.h"
#include "patterns/cellular/frame.h"
#include "patterns/framework/pattern_params.h"
#include "scene/node.h"
#include "scene/registry.h"

namespace {

const double kSector = 2.0 * M_PI / 5.0;
// The outline of a star of radius 1 in its first half sector: from the
// point A = (1, 0) to the inner corner B = (0.4 cos(pi/5), 0.4 sin(pi/5)).
const double kEdgeX = -0.676393202250021;
const double kEdgeY = 0.23511410091698925;

// The neighbourhood of the last cell refilled, shared by every star
// pattern.  Its centres depend on the irregularity of the pattern that
// filled it, so the irregularity is part of the key: a pattern with another
// one refills it.  The first key is no cell's.
struct StarCache {
  KvVector3 key{0.34554, 0.85463, 0.54236};
  double irregularity = 0.0;
  KvVector2 centres[9];
  double presence[9] = {};
};
StarCache cache;
KvMutex cacheLock;

bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void Refill(const KvVector3 &key, double irregularity) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      KvVector3 c(key.x - 1 + i, key.y - 1 + j, 0.0), n;
      UNoise(c, n);
      cache.centres[3 * i + j] = KvVector2(c.x + irregularity * n.x, c.y + irregularity * n.y);
      cache.presence[3 * i + j] = UNoise(c);
    }
  }
  cache.key = key;
  cache.irregularity = irregularity;
}

bool ReadCoverage(KvPatternParams &p, KvStarPattern &s) {
  double v;
  if (!p.Number(v))
    return false;
  s.SetCoverage(v);
  return true;
}

bool ReadIrregularity(KvPatternParams &p, KvStarPattern &s) {
  double v;
  if (!p.Number(v))
    return false;
  s.SetIrregularity(v);
  return true;
}

const KvPatternParam<KvStarPattern> kStarParams[] = {
    {"color", [](KvPatternParams &p, KvStarPattern &s) { return p.Color(s.color); }},
    {"value", [](KvPatternParams &p, KvStarPattern &s) { return p.Number(s.value); }},
    {"depth", [](KvPatternParams &p, KvStarPattern &s) { return p.Number(s.depth); }},
    {"scale", [](KvPatternParams &p, KvStarPattern &s) { return p.Number(s.scale); }},
    {"radius", [](KvPatternParams &p, KvStarPattern &s) { return p.Number(s.radius); }},
    {"coverage", &ReadCoverage},
    {"irregularity", &ReadIrregularity}};

}  // namespace

KvStarPattern::KvStarPattern(KvScene *scene)
    : KvPattern(scene),
      color(1.0, 0.5161, 0.0),
      value(0.5),
      scale(1.0),
      depth(0.1),
      radius(0.5),
      coverage(1.0),
      irregularity(0.0) {}

KvStarPattern::~KvStarPattern() {}

bool KvStarPattern::Inside(const KvNode &node) const {
  double tu, tv;
  KvSurfaceCoordinates(node, tu, tv);
  double u = tu / scale, v = tv / scale;
  if (!std::isfinite(u) || !std::isfinite(v))
    return false;
  KvVector3 key(KvCellOf(u), KvCellOf(v), 0.0);
  const double ax = radius, ex = kEdgeX * radius, ey = kEdgeY * radius;
  bool inside = false;
  cacheLock.Lock();
  if (key.x != cache.key.x || key.y != cache.key.y || key.z != cache.key.z ||
      !Same(irregularity, cache.irregularity))
    Refill(key, irregularity);
  for (int k = 0; k < 9 && !inside; k++) {
    if (coverage < cache.presence[k])
      continue;
    double du = u - cache.centres[k].x, dv = v - cache.centres[k].y;
    double rho = std::sqrt(du * du + dv * dv);
    double theta = std::atan2(du, dv) + M_PI;
    if (theta < 0.0 || theta > kSector) {
      theta -= kSector * std::trunc(theta / kSector);
      if (theta < 0.0)
        theta += kSector;
    }
    double f = theta / kSector;
    if (f >= 0.5)
      f = 1.0 - f;
    // The folded fraction itself is the angle of the folded point.
    double px = rho * std::cos(f), py = rho * std::sin(f);
    double side = ex * (py - 0.0) - ey * (px - ax);
    inside = side >= 0.0 || std::isnan(side);
  }
  cacheLock.UnLock();
  return inside;
}

double &KvStarPattern::Evaluate(const KvNode &node, double in, double &out) {
  out = Inside(node) ? value : in;
  return out;
}

KvVector3 &KvStarPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  out = Inside(node) ? color : in;
  return out;
}

KvVector3 &KvStarPattern::Displace(const KvNode &node, KvVector3 &out) {
  out = node.point;
  if (Inside(node))
    out = out + KvUnitNormal(node.normal) * depth;
  return out;
}

KvStarPatternFactory::~KvStarPatternFactory() {}

KvPattern *KvStarPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvStarPatternFactory::Create()", kStarParams);
}

KV_FACTORY_MAKER(KvStarPatternFactory, KvPatternFactory)
