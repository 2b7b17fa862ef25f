// "scales": rounded scales around one centre per cell, through a cache.
#include "patterns/cellular/scales.h"

#include <cmath>
#include <cstdint>

#include "foundation/lock.h"
#include "foundation/number_text.h"
#include "foundation/turbulence.h"
#include "scene/node.h"
#include "scene/registry.h"

namespace {

const double kSqrt2 = std::sqrt(2.0);
const double kInverseSqrt2 = 1.0 / kSqrt2;
const long kDefaultCapacity = 1618;
const long kMaxKiB = 4194303;

// The permutation (stored twice) and the centre offsets every scales
// pattern uses.
struct Tables {
  int P[512];
  KvVector3 R[256];

  Tables() {
    static const int start[16] = {0, 163, 63, 236, 4,  186, 6,   237,
                                  8, 180, 10, 168, 12, 253, 143, 11};
    bool used[256] = {};
    int rest[256], n = 0;
    for (int k = 0; k < 16; k++)
      used[start[k]] = true;
    for (int v = 0; v < 256; v++)
      if (!used[v])
        rest[n++] = v;
    // A fixed shuffle of the other 240 values.
    uint32_t s = 0x2545F491u;
    auto next = [&s]() {
      s = s * 1664525u + 1013904223u;
      return s;
    };
    for (int k = n - 1; k > 0; k--) {
      int j = static_cast<int>(next() % static_cast<uint32_t>(k + 1));
      int t = rest[k];
      rest[k] = rest[j];
      rest[j] = t;
    }
    for (int k = 0; k < 256; k++)
      P[k] = P[k + 256] = k < 16 ? start[k] : rest[k - 16];
    // Offsets in [0, 1) to six significant digits.
    auto digit6 = [](double v) {
      char text[KV_REAL_TEXT_SIZE];
      KvFormatReal(v, text);
      return KvParseReal(text, nullptr);
    };
    for (int k = 0; k < 256; k++) {
      double c[3];
      for (double &e : c)
        e = digit6(0.0012 + 0.9987 * (next() >> 8) / 16777216.0);
      R[k] = KvVector3(c[0], c[1], c[2]);
    }
    R[0] = KvVector3(0.749771, 0.368664, 0.29416);
    R[1] = KvVector3(0.232262, 0.584489, 0.244413);
    R[2] = KvVector3(0.15239, 0.732149, 0.125475);
    R[3].x = 0.00112548;
    R[4].y = 0.999994;
    R[255] = KvVector3(0.143942, 0.195898, 0.77741);
  }
};

const Tables kTables;

// Guards the caches of all scales patterns (the renderer shades on one
// thread; the lock marks what a threaded build must serialise).
KvMutex cacheLock;

double Clamp01(double t) { return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t); }

bool ReadIrregularity(KvPatternParams &p, KvTurbulenceBuild &b) {
  return KvReadCapped<KvScalesPattern, &KvScalesPattern::irregularity>(p, b);
}

const KvTurbulenceParam kScalesParams[] = {
    kTurbulenceColor,  kTurbulenceValue,  kTurbulenceDepth,     {"irregularity", &ReadIrregularity},
    kTurbulenceScale,  kTurbulenceAmount, kTurbulenceFrequency, kTurbulenceOmega,
    kTurbulenceLambda, kTurbulenceOctaves};

}  // namespace

long KvScalesHasher(KvVector3 key) { return KvCellKeyHash(key); }

KvScalesPattern::KvScalesPattern(KvScene *scene)
    : KvPattern(scene),
      scheme(true, 0.5, 2.0, 2),
      amount(0.4),
      frequency(1.0),
      irregularity(0.8),
      cache(&KvScalesHasher, kDefaultCapacity) {}

KvScalesPattern::~KvScalesPattern() {}

void KvScalesPattern::Init() {
  KvTurbulenceInit(*this, scheme);
  cacheLock.Lock();
  cache.Reset();
  cacheLock.UnLock();
}

void KvScalesPattern::SetTurbulence(double amount_, double frequency_, double omega, double lambda,
                                    long octaves) {
  amount = amount_;
  frequency = frequency_;
  scheme.omega = omega;
  scheme.lambda = lambda;
  scheme.octaves = octaves;
}

void KvScalesPattern::SetCache(long kib) {
  int64_t k = kib < 0 ? 0 : (kib > kMaxKiB ? kMaxKiB : kib);
  cache.SetCapacity(static_cast<long>(k * 1024 / 648));
}

const KvVector3 *KvScalesPattern::Cache(const KvVector3 &cell) {
  cacheLock.Lock();
  bool miss;
  KvScalesCache *entry = cache.Find(cell, miss);
  if (miss) {
    const int *P = kTables.P;
    for (int i = 0; i < 3; i++) {
      double x = cell.x - 1 + i;
      int hx = P[(KvCellByte(x) + 145) & 255];
      for (int j = 0; j < 3; j++) {
        double y = cell.y - 1 + j;
        int hy = P[hx + ((KvCellByte(y) + 87) & 255)];
        for (int k = 0; k < 3; k++) {
          double z = cell.z - 1 + k;
          const KvVector3 &r = kTables.R[P[hy + ((KvCellByte(z) + 119) & 255)]];
          entry->centres[9 * i + 3 * j + k] =
              KvVector3(x + irregularity * r.x, y + irregularity * r.y, z + irregularity * r.z);
        }
      }
    }
  }
  cacheLock.UnLock();
  return entry->centres;
}

double KvScalesPattern::Reduce(const KvNode &node, bool displace) {
  double octaves = KvCellularOctaves(*this, scheme, node);
  KvVector3 p = PatternPoint(displace ? node.point : node.geometricPoint) * (1.0 / scheme.scale);
  KvVector3 q = p * frequency;
  if (KvNoisePoint(q)) {
    KvVector3 T;
    Turbulence(q, T, scheme.omega, scheme.lambda, octaves, 1.0);
    p = p + T * (0.5 * amount);
  }
  // A point that is not finite has no cell (and the key table takes only
  // whole-number keys).
  if (!KvNoisePoint(p))
    return 0.0;
  const KvVector3 *centres = Cache(KvVector3(KvCellOf(p.x), KvCellOf(p.y), KvCellOf(p.z)));
  double m = kSqrt2;
  for (int k = 0; k < 27; k++) {
    KvVector3 d = centres[k] - p;
    double d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (d2 < m)
      m = d2;
  }
  return 1.0 - m * kInverseSqrt2;
}

double &KvScalesPattern::Evaluate(const KvNode &node, double in, double &out) {
  double t = Reduce(node, false);
  return KvCellularValue(scheme, scheme.valueGiven ? t : Clamp01(t), 1.0, in, out);
}

KvVector3 &KvScalesPattern::Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) {
  double t = Reduce(node, false);
  return KvCellularColor(scheme, scheme.colorGiven ? t : Clamp01(t), 1.0, in, out);
}

KvVector3 &KvScalesPattern::Displace(const KvNode &node, KvVector3 &out) {
  return KvCellularDisplace(scheme, node, Reduce(node, true), 1.0, out);
}

KvScalesPatternFactory::~KvScalesPatternFactory() {}

KvPattern *KvScalesPatternFactory::Create(const KvArgList &args) {
  return KvCreateTurbulentPattern<KvScalesPattern>(scene, args, "KvScalesPatternFactory::Create()",
                                                   kScalesParams);
}

KV_FACTORY_MAKER(KvScalesPatternFactory, KvPatternFactory)
