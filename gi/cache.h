// KvCache: a fixed-size cache of traced ray colours, matched by ray origin,
// direction and id within a tolerance and blended by closeness; the least
// recently matched entry is replaced.  KvUVCache: the same keyed by (u, v),
// first match wins.
#ifndef VADODURIV_GI_CACHE_H
#define VADODURIV_GI_CACHE_H

#include <cstdint>
#include <new>

#include "foundation/vector.h"
#include "scene/ray.h"

// n value-initialised elements, or null when they cannot be allocated
// (n not positive, too large for the address space, or out of memory).
template <class T>
T *KvTryNewArray(long n) {
  if (n <= 0 || static_cast<unsigned long>(n) > PTRDIFF_MAX / sizeof(T))
    return nullptr;
  return new (std::nothrow) T[n]();
}

class KvCache {
 public:
  long size = 0;
  KvRay *rays = nullptr;
  long *ids = nullptr;
  long *stamps = nullptr;  // 0 marks an empty entry
  KvVector3 *colors = nullptr;
  KvRay lastRay;
  long lastId = 0;
  long lruSlot = 0;
  long clock = 0;

  // An empty cache of n entries (none when n is not positive).
  explicit KvCache(long n = 0);
  ~KvCache();
  KvCache(const KvCache &) = delete;
  KvCache &operator=(const KvCache &) = delete;
  // Makes the cache empty with n entries; false (and no entries) when they
  // cannot be allocated.
  bool Setup(long n);

  // Blended colour of the entries matching the ray and id; true when at least
  // one contributed.  Remembers the ray for the SetColor that follows.
  long GetColor(double tolerance, const KvRay &ray, long id, KvVector3 &color, double &weightSum);
  long GetColor(double tolerance, const KvRay &ray, long id, KvVector3 &color);
  // Stores the colour for the latest lookup's ray and id.
  void SetColor(const KvVector3 &color);
};

class KvUVCache {
 public:
  long size = 0;
  double (*uvs)[2] = nullptr;
  long *stamps = nullptr;
  KvVector3 *colors = nullptr;
  double *values = nullptr;
  double lastU = 0.0, lastV = 0.0;
  long lruSlot = 0;
  long clock = 0;
  // Range of v over the stored entries; empty until the first store.
  double minV = 1e300, maxV = -1e300;

  explicit KvUVCache(long n = 0);
  ~KvUVCache();
  KvUVCache(const KvUVCache &) = delete;
  KvUVCache &operator=(const KvUVCache &) = delete;

  long GetColor(double tolerance, double u, double v, KvVector3 &color, double &value);
  void SetColor(const KvVector3 &color, double value);
};

#endif
