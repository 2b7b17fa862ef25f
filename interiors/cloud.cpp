// "cloud" interior: absorption (one or three channels), emission and
// scattering, ray-marched with jittered samples whose count follows the
// ray's importance; steps whose contribution jumps are sampled again.
//   "kaf"              vector3 or float            0.1        absorption per unit of density
//   "ke"               vector3 or int (pattern)    (0, 0, 0)  emitted colour
//   "kr"               vector3 or int (pattern)    (1, 1, 1)  scattering colour
//   "density"          float or int (pattern)      1.0        density (the pattern's input)
//   "sampling"         float [int [float]]         5.0 6 0.1  steps per unit (above 0, at most
//                                                             1000), sub-samples (at
//                                                             most 64), re-sampling
//                                                             threshold
//   "shadow-caching"   vector3, vector3            off        light cache box (interior space);
//                                                             also turns sub-sampling on
//   "density-caching"  int, vector3, vector3       off        grid budget in KiB and box
#include "interiors/cloud.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "foundation/lock.h"
#include "interiors/interior_params.h"
#include "interiors/volume_sample.h"
#include "interiors/volumetric_engine.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// The march stops once every channel lets less than this through.
const double kOpaque = 1.0 / 256.0;

// A path's weight as it sizes a march: at most a camera ray's, so that
// factors above 1 along the path do not raise the steps to the ceiling.
double MarchWeight(double adc) { return adc > 1.0 ? 1.0 : adc; }

void Progress(const char *format, long a = 0, long b = 0, long c = 0) {
  KvStreamLocker.Lock();
  std::fprintf(stderr, format, a, b, c);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

}  // namespace

// The coefficients at one sample.
struct KvCloudInterior::Sample {
  KvVector3 ke, kr;
  double d;
};

KvCloudInterior::KvCloudInterior(KvScene *scene)
    : KvInterior(scene),
      ke(0.0, 0.0, 0.0),
      kr(1.0, 1.0, 1.0),
      kaf(0.1, 0.1, 0.1),
      density(1.0),
      samplingRate(5.0),
      subSamples(6),
      threshold(0.1),
      kePattern(nullptr),
      krPattern(nullptr),
      densityPattern(nullptr),
      kafMode(0),
      shadowCaching(0),
      shadowCache(nullptr),
      budget(0),
      densityCaching(0),
      densityGrid(nullptr),
      fraction(1.0 / 6.0),
      spacing(1.0 / 5.0) {}

KvCloudInterior::~KvCloudInterior() {
  FreeGrid();
  delete shadowCache;
}

void KvCloudInterior::SetSamples(double rate, long count, double threshold_) {
  samplingRate = rate > KV_MAX_CLOUD_RATE ? KV_MAX_CLOUD_RATE : rate;
  if (count > KV_MAX_CLOUD_SUBSAMPLES)
    count = KV_MAX_CLOUD_SUBSAMPLES;
  subSamples = count;
  threshold = threshold_;
  fraction = count >= 2 ? 1.0 / double(count) : 1.0;
  spacing = count >= 2 ? 1.0 / double(count - 1) : 1.0;
}

void KvCloudInterior::SetShadowCache(KvVector3 min, KvVector3 max) {
  shadowMin = min;
  shadowMax = max;
  shadowCaching = 1;
}

void KvCloudInterior::SetDensityCache(long budgetKiB, KvVector3 min, KvVector3 max) {
  budget = budgetKiB;
  gridMin = min;
  gridMax = max;
  densityCaching = 1;
}

void KvCloudInterior::FreeGrid() {
  delete[] densityGrid;
  densityGrid = nullptr;
}

void KvCloudInterior::Init() {
  FreeGrid();
  delete shadowCache;
  shadowCache = nullptr;
  if (shadowCaching) {
    shadowCache = new KvVolumetricEngine(scene, shadowMin, shadowMax, 1.0 / samplingRate);
    // A box that holds no blocks caches nothing: gather directly.
    if (shadowCache->GetBlockCount() == 0) {
      delete shadowCache;
      shadowCache = nullptr;
    }
  }
  BuildGrid();
}

void KvCloudInterior::BuildGrid() {
  if (!densityCaching || !densityPattern) {
    densityCaching = 0;
    return;
  }
  // The floats that `budget` KiB hold, spread over near-cubic cells.  The
  // arithmetic is in doubles, so no budget overflows it; the layout refuses
  // a flat or inverted box and a grid beyond KvGridMaxCells.
  KvVector3 e = gridMax - gridMin;
  double floats = double(budget) * 256.0;
  double s = std::cbrt(floats / (e.x * e.y * e.z));
  const double counts[3] = {e.x * s, e.y * s, e.z * s};
  if (!grid.Layout(gridMin, gridMax, counts)) {
    densityCaching = 0;
    return;
  }
  const long nx = grid.n[0], ny = grid.n[1], nz = grid.n[2];
  densityGrid = new (std::nothrow) float[grid.Cells()];
  if (!densityGrid) {
    densityCaching = 0;
    return;
  }
  Progress("KvCloudInterior::Init()\n");
  Progress("Grid  %ld x %ld x %ld\n", nx, ny, nz);
  KvNode sample = KvVolumeSample(KvVector3(0.0, 0.0, 0.0), gridMin);
  for (long k = 0; k < nz; k++) {
    for (long j = 0; j < ny; j++) {
      for (long i = 0; i < nx; i++) {
        sample.point = gridMin + KvVector3(i * grid.size[0], j * grid.size[1], k * grid.size[2]);
        sample.geometricPoint = sample.point;
        double d = density;
        densityPattern->Evaluate(sample, density, d);
        densityGrid[(k * ny + j) * nx + i] = static_cast<float>(d);
      }
    }
    Progress("\r                   \r");
    Progress("\rVoxel %ld/%ld", nx * (k + 1) * ny, nx * ny * nz);
  }
  Progress("\n");
}

void KvCloudInterior::Integrate(const KvVector3 &from, const KvVector3 &to, double &tau) const {
  tau = 0.0;
  KvVector3 d = to - from;
  double length = d.Length();
  // A segment of no length crosses nothing.
  if (!densityGrid || !(length > 0.0))
    return;
  KvGridWalk(grid, from, d * (1.0 / length), length, [&](long cell, double t, double next) {
    tau += (next - t) * densityGrid[cell];
    return true;
  });
}

void KvCloudInterior::Evaluate(Sample &s, const KvVector3 &from, const KvVector3 &p) const {
  KvNode node = KvVolumeSample(from, p);
  s.ke = KvMediumColor(kePattern, node, ke);
  s.kr = KvMediumColor(krPattern, node, kr);
  s.d = density;
  if (densityPattern)
    densityPattern->Evaluate(node, density, s.d);
}

KvVector3 KvCloudInterior::Transmit(double tau) const {
  if (kafMode == 0) {
    double t = std::exp(-kaf.x * tau);
    return KvVector3(t, t, t);
  }
  return KvVector3(std::exp(-kaf.x * tau), std::exp(-kaf.y * tau), std::exp(-kaf.z * tau));
}

KvVector3 KvCloudInterior::Gather(KvCloudIntegrator &integrator, const KvVector3 &p, double d,
                                  const KvVector3 &t, const KvVector3 &kr_, long channel) {
  KvVector3 light(0.0, 0.0, 0.0);
  // Caching switched on after the last Init has no cache yet: the direct
  // path serves until the next Init.
  if (shadowCaching && shadowCache)
    return Light(p, light, channel);
  if (!scene)
    return light;
  scene->ADCBegin(channel, KvMul(t, kr_) * d);
  integrator.position = p;
  KvIntegrateLight(scene, lightSet, integrator, light, channel);
  scene->ADCEnd(channel);
  return light;
}

KvVector3 &KvCloudInterior::Light(const KvVector3 &point, KvVector3 &out, long channel) {
  if (!shadowCache) {
    out = KvGatherLight<KvCloudIntegrator>(*this, point, channel);
    return out;
  }
  KvVector3 q = KvWorldToInterior(*this, point);
  if (shadowCache->Get(q, out))
    return out;
  out = KvGatherLight<KvCloudIntegrator>(*this, point, channel);
  shadowCache->Set(q, out);
  return out;
}

KvVector3 &KvCloudInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                   long channel) {
  double len = (to - from).Length();
  double adc = scene ? scene->GetADCValue(channel) : 1.0;
  long n = KvMarchCut(KvMarchSteps(len * samplingRate * MarchWeight(adc)));
  double dl = n > 0 ? len / n : 0.0;
  KvVector3 D = n > 0 ? (to - from) * (1.0 / n) : KvVector3(0.0, 0.0, 0.0);
  // The crossing takes at most KvMarchMaxSteps samples, sub-samples
  // included (a step is re-sampled only while the samples left hold its
  // sub-samples and one for each step after it, and while the budget
  // lasts); the shadow marches that its light gathering sends, under all
  // its lights, share one total.  Its samples are charged to the budgets
  // as they are taken.
  long most = fraction != 1.0 ? n * (1 + subSamples) : n;
  if (most > KvMarchMaxSteps)
    most = KvMarchMaxSteps;
  KvShadowMarchScope marches(most, lightSet);
  long taken = 0;
  KvCloudIntegrator integrator(scene, from);
  out = KvVector3(0.0, 0.0, 0.0);
  double tau = 0.0;
  KvVector3 previous(0.0, 0.0, 0.0);
  KvVector3 s = from;
  Sample c;
  for (long step = 0; step < n; step++) {
    KvVector3 p = s + D * (0.25 + 0.5 * KvRandClosed());
    taken++;
    KvChargeMarchSamples(1);
    Evaluate(c, from, p);
    double m = c.d * dl;
    KvVector3 T = Transmit(tau + m);
    KvVector3 E = KvMul(c.ke, T) * m;
    if (c.kr.SqLength() != 0.0 && m != 0.0)
      E += KvMul(KvMul(c.kr, T), Gather(integrator, p, c.d, T, c.kr, channel)) * m;
    bool resampled = false;
    if (fraction != 1.0 && taken + subSamples + (n - 1 - step) <= most) {
      double a = KvLargestMagnitude(E - previous), b = KvLargestMagnitude(E + previous);
      if (2.0 * a / (b + 1.0) > threshold && !KvMarchBudgetSpent()) {
        // The step again, in subSamples samples spread over it (k/(N - 1),
        // each jittered by up to half a spacing), each carrying 1/N of it.
        resampled = true;
        taken += subSamples;
        KvChargeMarchSamples(static_cast<unsigned long long>(subSamples));
        E = KvVector3(0.0, 0.0, 0.0);
        for (long k = 0; k < subSamples; k++) {
          double t = double(k) * spacing;
          p = s + D * (t + (KvRandClosed() - 0.5) * spacing);
          Evaluate(c, from, p);
          double ms = c.d * dl * fraction;
          tau += ms;
          T = Transmit(tau);
          E += KvMul(c.ke, T) * ms;
          if (c.kr.SqLength() != 0.0 && ms != 0.0)
            E += KvMul(KvMul(c.kr, T), Gather(integrator, p, c.d, T, c.kr, channel)) * ms;
        }
      }
    }
    if (!resampled)
      tau += m;
    out += E;
    previous = E;
    if (std::fmax(T.x, std::fmax(T.y, T.z)) < kOpaque)
      break;
    s += D;
  }
  out += KvMul(in, Transmit(tau));
  double blend = std::exp(-len);
  out = in * blend + out * (1.0 - blend);
  return out;
}

KvVector3 &KvCloudInterior::Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                   long channel) {
  double len = (to - from).Length();
  double tau = 0.0;
  if (!densityPattern) {
    tau = len * density;
  } else if (densityCaching && densityGrid) {
    Integrate(from, to, tau);
  } else {
    // The density alone, marched; a late SetDensityCache has no grid yet
    // and lands here too.  At most KvMarchMaxSteps samples, sub-samples
    // included, or less within a crossing whose light gathering sent the
    // shadow ray (KvShadowMarchLimit).
    double adc = scene ? scene->GetADCValue(channel) : 1.0;
    long n = KvMarchSteps(len * samplingRate * MarchWeight(adc));
    long most = KvShadowMarchLimit(KvMarchMaxSteps);
    if (n > most)
      n = most;
    long taken = 0;
    double dl = n > 0 ? len / n : 0.0;
    KvVector3 D = n > 0 ? (to - from) * (1.0 / n) : KvVector3(0.0, 0.0, 0.0);
    KvNode node = KvVolumeSample(from, from);
    auto densityAt = [&](const KvVector3 &p) {
      node.point = p;
      node.geometricPoint = p;
      double d = density;
      densityPattern->Evaluate(node, density, d);
      return d;
    };
    double previous = -1.0;
    KvVector3 s = from;
    for (long step = 0; step < n; step++) {
      double value = densityAt(s + D * (0.25 + 0.5 * KvRandClosed())) * dl;
      taken++;
      if (fraction != 1.0 && taken + subSamples + (n - 1 - step) <= most &&
          2.0 * std::fabs(value - previous) / (std::fabs(value + previous) + 1.0) > threshold) {
        taken += subSamples;
        value = 0.0;
        for (long k = 0; k < subSamples; k++) {
          double t = double(k) * spacing;
          value += densityAt(s + D * (t + (KvRandClosed() - 0.5) * spacing)) * dl * fraction;
        }
      }
      tau += value;
      previous = value;
      s += D;
    }
    KvShadowMarchCharge(taken);
  }
  out = KvMul(in, Transmit(tau));
  return out;
}

KvInterior *KvCloudInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvCloudInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvCloudInterior *cloud = new KvCloudInterior(scene);
  while (p.Next()) {
    if (p.Is("kaf")) {
      if (p.Take(KV_ARG_VECTOR3))
        cloud->SetKaf(p.Vector3(1));
      else if (p.Take(KV_ARG_FLOAT))
        cloud->SetKaf(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("ke")) {
      p.ColorOrPattern([cloud](auto ke) { cloud->SetKe(ke); });
    } else if (p.Is("kr")) {
      p.ColorOrPattern([cloud](auto kr) { cloud->SetKr(kr); });
    } else if (p.Is("density")) {
      p.ScalarOrPattern([cloud](auto d) { cloud->SetDensity(d); });
    } else if (p.Is("sampling")) {
      bool rate = p.Has(1, KV_ARG_FLOAT), count = rate && p.Has(2, KV_ARG_INT);
      // A rate or sub-samples above their ceilings are warned about, as is
      // a rate that is not positive (held at 1); fewer than 2 sub-samples
      // turn re-sampling off.
      double r = rate ? p.ClampAbove(p.PositiveOr(p.Float(1), 1.0), KV_MAX_CLOUD_RATE) : 0.0;
      long n = count ? p.ClampCount(p.Int(2), LONG_MIN, KV_MAX_CLOUD_SUBSAMPLES) : 6;
      if (count && p.Has(3, KV_ARG_FLOAT)) {
        cloud->SetSamples(r, n, p.Float(3));
        p.Accept(3);
      } else if (count) {
        cloud->SetSamples(r, n, 0.1);
        p.Accept(2);
      } else if (p.Take(KV_ARG_FLOAT)) {
        cloud->SetSamples(r, 6, 0.1);
      } else {
        p.WrongType();
      }
    } else if (p.Is("shadow-caching")) {
      if (p.TakeAll(KV_ARG_VECTOR3, 2)) {
        cloud->SetShadowCache(p.Vector3(1), p.Vector3(2));
        // The camera's reduced pre-pass fills the cache first.
        KvSetSubSamplingOn(scene);
      } else {
        p.WrongType();
      }
    } else if (p.Is("density-caching")) {
      if (p.Has(1, KV_ARG_INT) && p.Has(2, KV_ARG_VECTOR3) && p.Has(3, KV_ARG_VECTOR3)) {
        cloud->SetDensityCache(p.Int(1), p.Vector3(2), p.Vector3(3));
        p.Accept(3);
      } else {
        p.WrongType();
      }
    } else {
      p.Unknown();
    }
  }
  return cloud;
}

KV_FACTORY_MAKER(KvCloudInteriorFactory, KvInteriorFactory)
