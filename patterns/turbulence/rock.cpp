// The rock pattern: an unsigned multifractal read through the ramps.
#include "patterns/turbulence/rock.h"

#include <cmath>

#include "foundation/turbulence.h"

KvRockPattern::KvRockPattern(KvScene *scene)
    : KvPattern(scene), scheme(true, 0.0, 2.0, 6), amount(1.0), frequency(0.8) {}
KvRockPattern::~KvRockPattern() {}

void KvRockPattern::SetTurbulence(double amount_, double frequency_, double omega, double lambda,
                                  long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

double KvRockPattern::Reduce(const KvNode &node) const {
  KvTurbulenceHit hit = KvTurbulencePrologue(*this, scheme, node);
  if (!KvNoisePoint(hit.point) || !std::isfinite(amount))
    return 0.0;
  return UMultiFractal(hit.point, frequency, scheme.omega, scheme.lambda, hit.octaves, amount);
}
