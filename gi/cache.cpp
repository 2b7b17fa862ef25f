// Ray-colour and (u, v) colour caches.
#include "gi/cache.h"

#include <cmath>

KvCache::KvCache(long n) { Setup(n); }

KvCache::~KvCache() { Setup(0); }

bool KvCache::Setup(long n) {
  delete[] rays;
  delete[] ids;
  delete[] stamps;
  delete[] colors;
  rays = nullptr;
  ids = stamps = nullptr;
  colors = nullptr;
  size = 0;
  lastRay = KvRay();
  lastId = lruSlot = clock = 0;
  if (n <= 0)
    return true;
  rays = KvTryNewArray<KvRay>(n);
  ids = KvTryNewArray<long>(n);
  stamps = KvTryNewArray<long>(n);
  colors = KvTryNewArray<KvVector3>(n);
  if (!rays || !ids || !stamps || !colors) {
    Setup(0);
    return false;
  }
  size = n;
  return true;
}

long KvCache::GetColor(double tolerance, const KvRay &ray, long id, KvVector3 &color,
                       double &weightSum) {
  if (size == 0 || !(tolerance > 0.0))
    return 0;
  clock++;
  lastRay = ray;
  lastId = id;
  color = KvVector3();
  weightSum = 0.0;
  const double key[6] = {ray.origin.x,    ray.origin.y,    ray.origin.z,
                         ray.direction.x, ray.direction.y, ray.direction.z};
  double tol2 = tolerance * tolerance;
  long minStamp = stamps[0];
  for (long i = 0; i < size; i++) {
    // Replacement choice on the stamps as they were before this lookup.
    if (stamps[i] <= minStamp) {
      lruSlot = i;
      minStamp = stamps[i];
    }
    if (stamps[i] == 0 || ids[i] != id)
      continue;
    const KvRay &r = rays[i];
    const double entry[6] = {r.origin.x,    r.origin.y,    r.origin.z,
                             r.direction.x, r.direction.y, r.direction.z};
    double sum = 0.0;
    bool match = true;
    for (int k = 0; k < 6; k++) {
      double d = key[k] - entry[k];
      if (!(std::fabs(d) < tolerance)) {
        match = false;
        break;
      }
      sum += d * d;
    }
    if (!match)
      continue;
    stamps[i] = clock;
    double q = sum / tol2;
    if (q < 1.0) {
      double w = (1.0 - q) * (1.0 - q);
      color += colors[i] * w;
      weightSum += w;
    }
  }
  if (weightSum == 0.0)
    return 0;
  color *= 1.0 / weightSum;
  return 1;
}

long KvCache::GetColor(double tolerance, const KvRay &ray, long id, KvVector3 &color) {
  double w;
  return GetColor(tolerance, ray, id, color, w);
}

void KvCache::SetColor(const KvVector3 &color) {
  if (size == 0)
    return;
  rays[lruSlot] = lastRay;
  ids[lruSlot] = lastId;
  colors[lruSlot] = color;
  stamps[lruSlot] = 1;
}

KvUVCache::KvUVCache(long n) {
  if (n <= 0)
    return;
  size = n;
  uvs = new double[n][2]();
  stamps = new long[n]();
  colors = new KvVector3[n];
  values = new double[n]();
}

KvUVCache::~KvUVCache() {
  delete[] uvs;
  delete[] stamps;
  delete[] colors;
  delete[] values;
}

long KvUVCache::GetColor(double tolerance, double u, double v, KvVector3 &color, double &value) {
  if (size == 0)
    return 0;
  clock++;
  lastU = u;
  lastV = v;
  if (v < minV || v > maxV)
    return 0;
  for (long i = 0; i < size; i++) {
    if (stamps[i] == 0)
      continue;
    if (std::fabs(u - uvs[i][0]) <= tolerance && std::fabs(v - uvs[i][1]) <= tolerance) {
      stamps[i] = clock;
      color = colors[i];
      value = values[i];
      return 1;
    }
  }
  return 0;
}

void KvUVCache::SetColor(const KvVector3 &color, double value) {
  if (size == 0)
    return;
  long slot = 0;
  for (long i = 1; i < size; i++)
    if (stamps[i] <= stamps[slot])
      slot = i;
  lruSlot = slot;
  uvs[slot][0] = lastU;
  uvs[slot][1] = lastV;
  colors[slot] = color;
  values[slot] = value;
  stamps[slot] = 1;
  if (lastV < minV)
    minV = lastV;
  if (lastV > maxV)
    maxV = lastV;
}
