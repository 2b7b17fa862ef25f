// "polarcrackle": crackle cells over azimuth and elevation.
#include "patterns/cellular/polar_crackle.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/lock.h"
#include "foundation/noise.h"
#include "foundation/turbulence.h"
#include "scene/node.h"
#include "scene/registry.h"

namespace {

const double kTwoPi = 2.0 * M_PI;

// The feature points of the last cell's neighbourhood, shared by every
// polarcrackle pattern: a cell's points depend on the cell alone.  The
// first key is no whole-number cell.
KvVector2 cachePoints[21];
double cacheKey[2] = {0.34554, 0.85463};
// Every outer point (the last 12) is at a squared distance of at least this
// from any point of the key's cell; -1 when no such bound is known.
double cacheOuterReach = -1.0;
KvMutex cacheLock;

// The feature points by lattice point, for Fill: a point depends on its
// lattice coordinates alone, and the neighbourhood of a cell shares most of
// its points with that of the cell before.  Direct-mapped by the low three
// bits of each coordinate (slot 0 for one not within 2^31 of 0), so that no
// two points of one neighbourhood share a slot; keyed by the coordinates'
// bits.  A key is held as its bits XOR those of a NaN, so that the zeros the
// table starts with stand for a NaN, never a lattice coordinate (those are
// finite).
struct LatticeFeature {
  uint64_t i, j;
  KvVector2 point;
};
LatticeFeature latticeFeatures[64];

uint64_t Key(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b ^ 0x7ff8000000000001ull;
}

int LatticeSlot(double c) {
  return std::fabs(c) < 2147483648.0 ? static_cast<int>(static_cast<int32_t>(c) & 7) : 0;
}

// The feature point of lattice point (i, j): the point moved by the vector
// noise there.
KvVector2 FeaturePoint(double i, double j) {
  LatticeFeature &f = latticeFeatures[LatticeSlot(i) * 8 + LatticeSlot(j)];
  const uint64_t bi = Key(i), bj = Key(j);
  if (f.i != bi || f.j != bj) {
    KvVector2 e;
    UNoise(KvVector2(i, j), e);
    f.point = KvVector2(i + e.x, j + e.y);
    f.i = bi;
    f.j = bj;
  }
  return f.point;
}

void Fill(double ca, double cb) {
  int k = 0;
  auto put = [&k](double i, double j) { cachePoints[k++] = FeaturePoint(i, j); };
  for (int i = -1; i <= 1; i++)
    for (int j = -1; j <= 1; j++)
      put(ca + i, cb + j);
  for (int i = -1; i <= 1; i++)
    put(ca + i, cb - 2);
  for (int i = -1; i <= 1; i++)
    put(ca + i, cb + 2);
  for (int j = -1; j <= 1; j++)
    put(ca - 2, cb + j);
  for (int j = -1; j <= 1; j++)
    put(ca + 2, cb + j);
  cacheKey[0] = ca;
  cacheKey[1] = cb;
  // A point s of the cell has ca <= s.x <= ca + 1 and cb <= s.y <= cb + 1
  // (exact sums while the cell is within 2^40 of 0).  The outer points lie
  // beyond one side of that square each, by their gap g (the rows below and
  // above, then the columns left and right).  Rounding is monotone, so the
  // computed |q - s| along that axis is at least the computed g, its square
  // at least g * g, and adding the other axis's square cannot lower it: the
  // computed d of every outer point is at least g * g of the least gap.
  cacheOuterReach = -1.0;
  if (std::fabs(ca) < 1099511627776.0 && std::fabs(cb) < 1099511627776.0) {
    double gap = cb - cachePoints[9].y;
    for (int k = 10; k < 12; k++)
      gap = std::fmin(gap, cb - cachePoints[k].y);
    for (int k = 12; k < 15; k++)
      gap = std::fmin(gap, cachePoints[k].y - (cb + 1.0));
    for (int k = 15; k < 18; k++)
      gap = std::fmin(gap, ca - cachePoints[k].x);
    for (int k = 18; k < 21; k++)
      gap = std::fmin(gap, cachePoints[k].x - (ca + 1.0));
    if (gap > 0.0)
      cacheOuterReach = gap * gap;
  }
}

// Reduces an angle into [0, period]; the period itself stays.
double Wrap(double a, double period) {
  if (a < 0.0 || a > period) {
    a -= period * std::trunc(a / period);
    if (a < 0.0)
      a += period;
  }
  return a;
}

bool ReadVariation(KvPatternParams &p, KvTurbulenceBuild &b) {
  return KvReadCapped<KvPolarCracklePattern, &KvPolarCracklePattern::variation>(p, b);
}

const KvTurbulenceParam kPolarCrackleParams[] = {
    kTurbulenceColor,  kTurbulenceValue,  kTurbulenceDepth,     {"variation", &ReadVariation},
    kTurbulenceScale,  kTurbulenceAmount, kTurbulenceFrequency, kTurbulenceOmegaPair,
    kTurbulenceLambda, kTurbulenceOctaves};

}  // namespace

double KvPolarAngles(const KvVector3 &p, double &azimuth, double &elevation) {
  double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
  azimuth = 0.0;
  elevation = 0.0;
  // The origin has no direction: both angles 0.
  if (!(r > 0.0) || !std::isfinite(r))
    return r;
  double nx = p.x / r, ny = p.y / r, nz = p.z / r;
  nz = nz < -1.0 ? -1.0 : (nz > 1.0 ? 1.0 : nz);
  double across = std::sqrt(1.0 - nz * nz);
  elevation = std::atan2(nz, across);
  // On the z axis the azimuth is undefined (0 / 0): it is taken as 0.
  if (across > 0.0) {
    double c = nx / across;
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    double a = std::atan2(std::sqrt(1.0 - c * c), c);
    azimuth = ny >= 0.0 ? a : kTwoPi - a;
  }
  return r;
}

KvPolarCracklePattern::KvPolarCracklePattern(KvScene *scene)
    : KvPattern(scene),
      scheme(true, 0.3, 2.0, 6),
      amount(0.0),
      frequency(1.0),
      omega2(0.6),
      variation(0.5) {}

KvPolarCracklePattern::~KvPolarCracklePattern() {}

void KvPolarCracklePattern::SetTurbulence(double amount_, double frequency_, double omega1,
                                          double omega2_, double lambda, long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega1;
  omega2 = omega2_;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

KvCellularHit KvPolarCracklePattern::Reduce(const KvNode &node, bool) {
  cacheLock.Lock();
  KvVector3 p = PatternPoint(node.point);
  double theta, phi, w = 0.0;
  KvPolarAngles(p, theta, phi);
  if (amount != 0.0) {
    KvVector3 q(frequency * theta, frequency * phi, 0.0), d;
    if (KvNoisePoint(q)) {
      MultiFractal(q, d, scheme.omega, omega2 - scheme.omega, scheme.lambda,
                   static_cast<double>(scheme.octaves), 1.0);
      theta += 0.5 * amount * d.x;
      phi += 0.5 * amount * d.y;
      w += 0.5 * amount * d.z;
    }
  }
  theta = Wrap(theta, kTwoPi);
  phi = Wrap(phi + 0.5 * M_PI, M_PI);
  double inverse = 1.0 / scheme.scale;
  KvVector3 s(theta * inverse, phi * inverse, w * inverse);
  if (!KvNoisePoint(s)) {
    cacheLock.UnLock();
    return {0.0, 1.0};
  }
  double ca = KvCellOf(s.x), cb = KvCellOf(s.y);
  if (ca != cacheKey[0] || cb != cacheKey[1])
    Fill(ca, cb);
  double F1 = 10.0, F2 = 10.0;
  auto visit = [&](const KvVector2 &q) {
    double d = (q.x - s.x) * (q.x - s.x) + (q.y - s.y) * (q.y - s.y);
    if (d <= F1) {
      F2 = F1;
      F1 = d;
    } else if (d < F2) {
      F2 = d;
    }
  };
  for (int k = 0; k < 9; k++)
    visit(cachePoints[k]);
  // An outer point with d >= F2 changes neither F1 nor F2 (at d == F1 == F2
  // it moves equal values); when F2 is below the outer points' bound, none
  // of them can matter.
  if (!(F2 < cacheOuterReach))
    for (int k = 9; k < 21; k++)
      visit(cachePoints[k]);
  double t = std::sqrt(F2) - std::sqrt(F1);
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  double u = UTurbulence(s, 0.5, 2.0, 6.0, 1.0);
  double m = variation * u + 1.0 - variation;
  if (m < 1.0 - variation)
    m = 1.0 - variation;
  else if (m > 1.0)
    m = 1.0;
  cacheLock.UnLock();
  return {t, m};
}

KvPolarCracklePatternFactory::~KvPolarCracklePatternFactory() {}

KvPattern *KvPolarCracklePatternFactory::Create(const KvArgList &args) {
  KvPatternParams params(scene, args, "KvPolarCracklePatternFactory::Create()");
  if (params.Refused())
    return nullptr;
  KvPolarCracklePattern *pattern = new KvPolarCracklePattern(scene);
  KvTurbulenceBuild build(*pattern, pattern->scheme);
  build.amount = pattern->amount;
  build.frequency = pattern->frequency;
  build.omega2 = pattern->omega2;
  params.Walk(build, kPolarCrackleParams);
  pattern->SetTurbulence(build.amount, build.frequency, build.omega, build.omega2, build.lambda,
                         build.octaves);
  return pattern;
}

KV_FACTORY_MAKER(KvPolarCracklePatternFactory, KvPatternFactory)
