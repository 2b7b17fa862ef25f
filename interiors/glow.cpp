// "glow" interior: emission and single scattering of the lights' light
// without absorption, ray-marched with one jittered sample per step.
//   "ke"        vector3 or int (pattern)  (0, 0, 0)  emitted colour
//   "kr"        vector3 or int (pattern)  (1, 1, 1)  scattering colour
//   "density"   float                     1.0        optical length per unit
//   "sampling"  float, truncated, >= 1    6          steps and lattice points per unit
//   "caching"   vector3, vector3          off        lattice box (interior space)
#include "interiors/glow.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <new>

#include "interiors/interior_params.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

// A light value as stored in the lattice; values beyond the float range are
// held at its ends.
float Stored(double v) {
  if (v > FLT_MAX)
    return FLT_MAX;
  if (v < -FLT_MAX)
    return -FLT_MAX;
  return static_cast<float>(v);
}

double Lerp(double a, double b, double f) { return a + (b - a) * f; }

}  // namespace

KvGlowInterior::KvGlowInterior(KvScene *scene)
    : KvInterior(scene),
      ke(0.0, 0.0, 0.0),
      kr(1.0, 1.0, 1.0),
      density(1.0),
      samples(6),
      kePattern(nullptr),
      krPattern(nullptr),
      caching(0),
      nx(0),
      ny(0),
      nz(0),
      dx(0.0),
      dy(0.0),
      dz(0.0),
      idx(0.0),
      idy(0.0),
      idz(0.0),
      filled(nullptr),
      red(nullptr),
      green(nullptr),
      blue(nullptr) {}

KvGlowInterior::~KvGlowInterior() { Release(); }

void KvGlowInterior::SetCache(KvVector3 min, KvVector3 max) {
  cacheMin = min;
  cacheMax = max;
  caching = 1;
}

void KvGlowInterior::Release() {
  delete[] filled;
  delete[] red;
  delete[] green;
  delete[] blue;
  filled = nullptr;
  red = green = blue = nullptr;
}

void KvGlowInterior::Init() {
  Release();
  if (!caching)
    return;
  long counts[3];
  double spacing[3];
  int64_t total = 1;
  bool usable = true;
  for (int a = 0; a < 3; a++) {
    double extent = cacheMax[a] - cacheMin[a];
    double n = std::ceil(extent * static_cast<double>(samples));
    // A flat, inverted or unbounded box, or more points on an axis than a
    // whole lattice may hold, leaves caching off.
    if (!(extent > 0.0) || !std::isfinite(extent) || !(n <= double(KvGlowMaxLatticePoints))) {
      usable = false;
      break;
    }
    counts[a] = n < 2.0 ? 2 : static_cast<long>(n);
    spacing[a] = extent / counts[a];
    if (__builtin_mul_overflow(total, int64_t(counts[a]), &total) ||
        total > KvGlowMaxLatticePoints) {
      usable = false;
      break;
    }
  }
  if (usable) {
    nx = counts[0], ny = counts[1], nz = counts[2];
    dx = spacing[0], dy = spacing[1], dz = spacing[2];
    idx = 1.0 / dx, idy = 1.0 / dy, idz = 1.0 / dz;
    filled = new (std::nothrow) unsigned char[total];
    red = new (std::nothrow) float[total];
    green = new (std::nothrow) float[total];
    blue = new (std::nothrow) float[total];
    if (filled && red && green && blue) {
      for (int64_t i = 0; i < total; i++)
        filled[i] = 0;
      return;
    }
    Release();
  }
  // As after a failed allocation: caching stays off.
  caching = 0;
}

long KvGlowInterior::Fill(long i, long j, long k) {
  long index = i + nx * j + nx * ny * k;
  if (filled[index])
    return index;
  // Gathered at a point within 0.375 of a spacing of the lattice point.
  double jx = (KvRandClosed() - 0.5) * dx * 0.75;
  double jy = (KvRandClosed() - 0.5) * dy * 0.75;
  double jz = (KvRandClosed() - 0.5) * dz * 0.75;
  KvVector3 q(cacheMin.x + i * dx + jx, cacheMin.y + j * dy + jy, cacheMin.z + k * dz + jz);
  KvVector3 light = KvGatherLight<KvGlowIntegrator>(*this, KvInteriorToWorld(*this, q), 0);
  red[index] = Stored(light.x);
  green[index] = Stored(light.y);
  blue[index] = Stored(light.z);
  filled[index] = 1;
  return index;
}

KvVector3 &KvGlowInterior::Light(KvVector3 point, KvVector3 &light, long channel) {
  // Without a lattice (caching off, or switched on after the last Init),
  // and outside the lattice's cells, the light is gathered directly.
  KvVector3 q = KvWorldToInterior(*this, point);
  double gx = (q.x - cacheMin.x) * idx;
  double gy = (q.y - cacheMin.y) * idy;
  double gz = (q.z - cacheMin.z) * idz;
  // Truncation toward zero: a point less than a spacing below the minimum
  // face falls in the first cell.
  if (!filled || !(gx > -1.0 && gx < double(nx - 1)) || !(gy > -1.0 && gy < double(ny - 1)) ||
      !(gz > -1.0 && gz < double(nz - 1))) {
    light = KvGatherLight<KvGlowIntegrator>(*this, point, channel);
    return light;
  }
  long i = static_cast<long>(gx), j = static_cast<long>(gy), k = static_cast<long>(gz);
  long corner[2][2][2];
  for (int a = 0; a < 2; a++)
    for (int b = 0; b < 2; b++)
      for (int c = 0; c < 2; c++)
        corner[a][b][c] = Fill(i + a, j + b, k + c);
  double fx = (q.x - (cacheMin.x + i * dx)) * idx;
  double fy = (q.y - (cacheMin.y + j * dy)) * idy;
  double fz = (q.z - (cacheMin.z + k * dz)) * idz;
  for (int component = 0; component < 3; component++) {
    const float *v = component == 0 ? red : component == 1 ? green : blue;
    double edge[2][2];
    for (int b = 0; b < 2; b++)
      for (int c = 0; c < 2; c++)
        edge[b][c] = Lerp(v[corner[0][b][c]], v[corner[1][b][c]], fx);
    double plane[2];
    for (int c = 0; c < 2; c++)
      plane[c] = Lerp(edge[0][c], edge[1][c], fy);
    light[component] = Lerp(plane[0], plane[1], fz);
  }
  return light;
}

KvVector3 &KvGlowInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                  long channel) {
  double length = (from - to).Length();
  double adc = scene ? scene->GetADCValue(channel) : 1.0;
  long n = KvMarchCut(KvMarchSteps(length * static_cast<double>(samples) * adc));
  double ds = n > 0 ? length * density / n : 0.0;
  out = in;
  // Each step gathers the light once, or fills lattice points: the shadow
  // marches that gathering sends through other media share one total.
  KvShadowMarchScope marches(n, lightSet);
  KvMarch(from, to, n, true, [&](const KvNode &sample) {
    KvVector3 e = KvMediumColor(kePattern, sample, ke);
    KvVector3 r = KvMediumColor(krPattern, sample, kr);
    out += e * ds;
    if (r.SqLength() != 0.0) {
      KvVector3 light;
      Light(sample.point, light, channel);
      out += KvMul(light, r) * ds;
    }
  });
  return out;
}

KvVector3 &KvGlowInterior::Shadow(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

KvInterior *KvGlowInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvGlowInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvGlowInterior *glow = new KvGlowInterior(scene);
  while (p.Next()) {
    if (p.Is("ke")) {
      p.ColorOrPattern([glow](auto ke) { glow->SetKe(ke); });
    } else if (p.Is("kr")) {
      p.ColorOrPattern([glow](auto kr) { glow->SetKr(kr); });
    } else if (p.Is("density")) {
      if (p.Take(KV_ARG_FLOAT))
        glow->SetDensity(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("sampling")) {
      // A rate that truncates below 1 is held at 1 with the warning.
      long samples;
      if (p.TakeTruncated(samples))
        glow->SetSamples(p.TruncatedAtLeast(p.Float(1), 1));
    } else if (p.Is("caching")) {
      if (p.TakeAll(KV_ARG_VECTOR3, 2))
        glow->SetCache(p.Vector3(1), p.Vector3(2));
      else
        p.WrongType();
    } else {
      p.Unknown();
    }
  }
  return glow;
}

KV_FACTORY_MAKER(KvGlowInteriorFactory, KvInteriorFactory)
