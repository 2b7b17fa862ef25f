// "cache": lazily filled float grids over a box in pattern space, read by
// tricubic Catmull-Rom interpolation; outside the box, in the band of one
// cell along each lower face and two along each upper face, and without a
// grid the sub-pattern is evaluated directly.  A missing sub-pattern acts as
// the base pattern: the base value or colour, the hit point, the normal.
#include "patterns/framework/cache.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "patterns/framework/operands.h"
#include "patterns/framework/pattern_params.h"
#include "scene/node.h"
#include "scene/registry.h"

KvCachePattern::KvCachePattern(KvScene *scene)
    : KvPattern(scene),
      baseValue(1.0),
      baseColor(1, 1, 1),
      pattern(0),
      lower(-1, -1, -1),
      upper(1, 1, 1),
      scalarBudget(1024),
      colorBudget(1024) {}

KvCachePattern::~KvCachePattern() {}

// The largest v with v^k <= x (k 2 or 3, x >= 0).
static int64_t KvFloorRoot(int64_t x, int k) {
  auto power = [k](int64_t v) { return k == 2 ? v * v : v * v * v; };
  double guess = k == 2 ? std::sqrt(static_cast<double>(x)) : std::cbrt(static_cast<double>(x));
  int64_t v = static_cast<int64_t>(guess);
  while (v > 0 && power(v) > x)
    v--;
  while (power(v + 1) <= x)
    v++;
  return v;
}

void KvCachePattern::Resolution(const KvVector3 &extent, double samples, long resolution[3]) {
  resolution[0] = resolution[1] = resolution[2] = 2;
  // An empty or inverted box, or no budget: every evaluation is direct.
  if (!(extent.x > 0.0 && extent.y > 0.0 && extent.z > 0.0 && samples >= 1.0))
    return;
  const double kMost = 1152921504606846976.0;  // 2^60 points
  if (samples > kMost)
    samples = kMost;
  const int64_t budget = static_cast<int64_t>(samples);
  // Computed in double: a thin box gives huge counts, clamped here (the
  // other two axes take at least 2 points each).
  const double cap = budget / 4 > 2 ? static_cast<double>(budget / 4) : 2.0;
  double f = std::cbrt(samples / (extent.x * extent.y * extent.z));
  int64_t r[3];
  for (int a = 0; a < 3; a++) {
    double c = std::trunc(extent[a] * f);
    r[a] = !(c > 1.0) ? 2 : (c >= cap ? static_cast<int64_t>(cap) : static_cast<int64_t>(c));
  }
  // Shrink until the grid fits, the largest axis first and tied axes
  // together; only the two-point minimum may exceed the budget.
  for (;;) {
    int64_t product;
    if (!__builtin_mul_overflow(r[0], r[1], &product) &&
        !__builtin_mul_overflow(product, r[2], &product) && product <= budget)
      break;
    int o[3] = {0, 1, 2};
    for (int i = 1; i < 3; i++)
      for (int j = i; j > 0 && r[o[j]] > r[o[j - 1]]; j--)
        std::swap(o[j], o[j - 1]);
    int64_t &ra = r[o[0]], &rb = r[o[1]], &rc = r[o[2]];
    if (ra <= 2)
      break;
    if (ra > rb) {
      int64_t rest;
      int64_t fit = __builtin_mul_overflow(rb, rc, &rest) ? 0 : budget / rest;
      ra = fit > rb ? fit : rb;
    } else if (rb > rc) {
      int64_t fit = KvFloorRoot(budget / rc, 2);
      ra = rb = fit > rc ? fit : rc;
    } else {
      int64_t fit = KvFloorRoot(budget, 3);
      ra = rb = rc = fit > 2 ? fit : 2;
    }
  }
  for (int a = 0; a < 3; a++)
    resolution[a] = static_cast<long>(r[a]);
}

bool KvCachePattern::Build(Grid &grid, double samples, int channels) {
  KvVector3 extent = upper - lower;
  Resolution(extent, samples, grid.resolution);
  for (int a = 0; a < 3; a++) {
    grid.spacing[a] = extent[a] / grid.resolution[a];
    grid.inverse[a] = 1.0 / grid.spacing[a];
  }
  size_t count = static_cast<size_t>(grid.resolution[0]) * grid.resolution[1] * grid.resolution[2];
  // Zeroed flags come from calloc, so untouched parts of a large grid cost
  // no memory until rendering reaches them.
  grid.flags.reset(static_cast<unsigned char *>(std::calloc(count, 1)));
  bool good = grid.flags != nullptr;
  for (int c = 0; c < channels && good; c++) {
    grid.samples[c].reset(static_cast<float *>(std::malloc(count * sizeof(float))));
    good = grid.samples[c] != nullptr;
  }
  if (!good) {
    grid.flags.reset();
    for (auto &s : grid.samples)
      s.reset();
  }
  return good;
}

void KvCachePattern::Init() {
  for (Grid *grid : {&scalar, &colour}) {
    grid->flags.reset();
    for (auto &s : grid->samples)
      s.reset();
  }
  if (pattern)
    pattern->Init();
  // 4-byte scalar samples and 12-byte colour samples.
  bool good = Build(scalar, scalarBudget * 256.0, 1);
  good = Build(colour, std::trunc(colorBudget * 1024.0 / 12.0), 3) && good;
  if (!good)
    KvPatternWarning(scene, "not enough memory for the cache grids", "KvCachePattern::Init()");
}

bool KvCachePattern::Locate(const Grid &grid, const KvNode &node, long cell[3],
                            KvVector3 &t) const {
  const KvVector3 &p = node.point;
  if (!grid.flags || !(lower.x <= p.x && p.x <= upper.x && lower.y <= p.y && p.y <= upper.y &&
                       lower.z <= p.z && p.z <= upper.z))
    return false;
  KvVector3 q = PatternPoint(p);
  for (int a = 0; a < 3; a++) {
    // Tested in floating point before conversion: NaN and the face bands
    // go direct.
    double f = (q[a] - lower[a]) * grid.inverse[a];
    if (!(f >= 1.0 && f < grid.resolution[a] - 2.0))
      return false;
    cell[a] = static_cast<long>(f);
    t[a] = (q[a] - (lower[a] + cell[a] * grid.spacing[a])) * grid.inverse[a];
  }
  return true;
}

KvNode KvCachePattern::GridRecord(const Grid &grid, long i, long j, long k) const {
  KvVector3 g(lower.x + i * grid.spacing.x, lower.y + j * grid.spacing.y,
              lower.z + k * grid.spacing.z);
  KvNode record;
  record.flag = 1;
  record.point = record.geometricPoint = ScenePoint(g);
  return record;
}

// Catmull-Rom weights of the four points around t in [0, 1).
static void KvCatmullRom(double t, double w[4]) {
  w[0] = t * (t * (2.0 - t) - 1.0) / 2.0;
  w[1] = t * t * (3.0 * t - 5.0) / 2.0 + 1.0;
  w[2] = t * (t * (4.0 - 3.0 * t) + 1.0) / 2.0;
  w[3] = t * t * (t - 1.0) / 2.0;
}

// Sums the 4 x 4 x 4 samples around the cell with their weights, each
// channel separately, after fill(index, i, j, k) has evaluated and stored
// every point whose flag is still 0.
template <int Channels, class Fill>
static void KvInterpolate(const KvCachePattern::Grid &grid, const long cell[3], const KvVector3 &t,
                          Fill fill, double sum[Channels]) {
  const long rx = grid.resolution[0], rxy = rx * grid.resolution[1];
  const long first = (cell[0] - 1) + rx * (cell[1] - 1) + rxy * (cell[2] - 1);
  unsigned char *flags = grid.flags.get();
  for (long a = 0; a < 4; a++)
    for (long b = 0; b < 4; b++)
      for (long c = 0; c < 4; c++) {
        long index = first + a + rx * b + rxy * c;
        if (!flags[index]) {
          fill(index, cell[0] - 1 + a, cell[1] - 1 + b, cell[2] - 1 + c);
          flags[index] = 1;
        }
      }
  double w[3][4];
  for (int a = 0; a < 3; a++)
    KvCatmullRom(t[a], w[a]);
  // One or three channels, summed in locals that stay in registers.
  const float *s0 = grid.samples[0].get();
  const float *s1 = Channels == 3 ? grid.samples[1].get() : s0;
  const float *s2 = Channels == 3 ? grid.samples[2].get() : s0;
  double t0 = 0.0, t1 = 0.0, t2 = 0.0;
  for (long a = 0; a < 4; a++)
    for (long b = 0; b < 4; b++) {
      double wab = w[0][a] * w[1][b];
      for (long c = 0; c < 4; c++) {
        long index = first + a + rx * b + rxy * c;
        double weight = wab * w[2][c];
        t0 += static_cast<double>(s0[index]) * weight;
        if (Channels == 3) {
          t1 += static_cast<double>(s1[index]) * weight;
          t2 += static_cast<double>(s2[index]) * weight;
        }
      }
    }
  sum[0] = t0;
  if (Channels == 3) {
    sum[1] = t1;
    sum[2] = t2;
  }
}

double &KvCachePattern::Evaluate(const KvNode &node, double, double &out) {
  long cell[3];
  KvVector3 t;
  if (!pattern || !Locate(scalar, node, cell, t))
    return KvSubEvaluate(pattern, node, baseValue, out);
  float *samples = scalar.samples[0].get();
  auto fill = [&](long index, long i, long j, long k) {
    double v = baseValue;
    pattern->Evaluate(GridRecord(scalar, i, j, k), baseValue, v);
    samples[index] = static_cast<float>(v);
  };
  double sum[3];
  KvInterpolate<1>(scalar, cell, t, fill, sum);
  out = sum[0];
  return out;
}

KvVector3 &KvCachePattern::Evaluate(const KvNode &node, KvVector3, KvVector3 &out) {
  long cell[3];
  KvVector3 t;
  if (!pattern || !Locate(colour, node, cell, t))
    return KvSubEvaluate(pattern, node, baseColor, out);
  auto fill = [&](long index, long i, long j, long k) {
    KvVector3 c = baseColor;
    pattern->Evaluate(GridRecord(colour, i, j, k), baseColor, c);
    for (int ch = 0; ch < 3; ch++)
      colour.samples[ch].get()[index] = static_cast<float>(c[ch]);
  };
  double sum[3];
  KvInterpolate<3>(colour, cell, t, fill, sum);
  out = KvVector3(sum[0], sum[1], sum[2]);
  return out;
}

KvVector3 &KvCachePattern::Displace(const KvNode &node, KvVector3 &point) {
  return KvSubDisplace(pattern, node, point);
}

KvVector3 &KvCachePattern::Bump(const KvNode &node, KvVector3 &normal) {
  return KvSubBump(pattern, node, normal);
}

namespace {

const KvPatternParam<KvCachePattern> kCacheParams[] = {
    {"pattern",
     [](KvPatternParams &p, KvCachePattern &t) {
       // A handle and up to two budgets; a budget not given is 1024.
       long given = 0;
       while (given < 3 && p.Kind(given + 1) == KV_ARG_INT)
         given++;
       if (given == 0)
         return false;
       long budgets[2] = {1024, 1024};
       for (long k = 1; k < given; k++)
         budgets[k - 1] = p.Value(k + 1).GetInt();
       KvPattern *sub = t.pattern;
       bool good = p.ResolvePattern(p.Value(1).GetInt(), sub);
       p.Take(given);
       // A bad handle sets nothing.
       if (good)
         t.SetPattern(sub, budgets[0], budgets[1]);
       return true;
     }},
    {"bounds",
     [](KvPatternParams &p, KvCachePattern &t) {
       KvVector3 corners[2];
       if (!p.Points(corners, 2))
         return false;
       t.SetBounds(corners[0], corners[1]);
       return true;
     }},
    {"basevalue", [](KvPatternParams &p,
                     KvCachePattern &t) { return p.Number(t.baseValue) || p.Color(t.baseColor); }},
};

}  // namespace

KvCachePatternFactory::~KvCachePatternFactory() {}

KvPattern *KvCachePatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvCachePatternFactory::Create()", kCacheParams);
}

KV_FACTORY_MAKER(KvCachePatternFactory, KvPatternFactory)
