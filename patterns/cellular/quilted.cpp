// The quilted pattern: cushions with a per-cell brightness.
#include "patterns/cellular/quilted.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "scene/node.h"

KvQuiltedPattern::KvQuiltedPattern(KvScene *scene)
    : KvPattern(scene),
      scheme(true, 0.5, 2.0, 6),
      amount(0.0),
      frequency(1.0),
      power(4.0),
      variation(0.5) {}

KvQuiltedPattern::~KvQuiltedPattern() {}

void KvQuiltedPattern::SetTurbulence(double amount_, double frequency_, double omega, double lambda,
                                     long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

KvCellularHit KvQuiltedPattern::Reduce(const KvNode &node, bool displace) const {
  double octaves = KvCellularOctaves(*this, scheme, node);
  KvVector3 p = PatternPoint(node.point) * (1.0 / scheme.scale);
  KvVector3 q = p * frequency;
  if (KvNoisePoint(q)) {
    KvVector3 v;
    Turbulence(q, v, scheme.omega, scheme.lambda, octaves, 1.0);
    p = p + v * (0.5 * amount);
  }
  if (!KvNoisePoint(p))
    return {0.0, 1.0};
  KvVector3 corner(KvCellOf(p.x), KvCellOf(p.y), KvCellOf(p.z));
  KvVector3 f = p - corner;
  double t = 1.0 - (std::pow(std::fabs(2.0 * f.x - 1.0), power) +
                    std::pow(std::fabs(2.0 * f.y - 1.0), power) +
                    std::pow(std::fabs(2.0 * f.z - 1.0), power));
  if (t < 0.0)
    t = 0.0;
  if (displace)
    return {t, 1.0};
  return {t, KvCellModulation(variation, corner, p)};
}
