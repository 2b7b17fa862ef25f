// The grouping of the cluster builds done by scanning the whole pool for each
// group's nearest entries: quadratic, kept only as the reference the k-d tree
// grouping is compared with (tests) and timed against (benchmarks).
#pragma once

#include "foundation/vector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace kv_accel_reference {

inline void GroupNearestByScan(const std::vector<KvVector3> &centres, long k,
                               std::vector<long> &order, std::vector<long> &sizes) {
  long n = (long)centres.size();
  long m = n / k + (n % k ? 1 : 0);
  std::vector<long> pool(n);
  for (long i = 0; i < n; ++i)
    pool[i] = i;
  std::vector<double> dist(k);
  std::vector<long> idx(k);
  std::vector<unsigned char> taken(n, 0);
  order.clear();
  sizes.clear();
  while (!pool.empty()) {
    bool limited = (long)sizes.size() < m;
    long seed = pool[0];
    const KvVector3 &s = centres[seed];
    std::fill(dist.begin(), dist.end(), limited ? 1e10 : HUGE_VAL);
    std::fill(idx.begin(), idx.end(), -1L);
    dist[0] = -1.0;
    idx[0] = seed;
    for (size_t p = 1; p < pool.size(); ++p) {
      long i = pool[p];
      const KvVector3 &c = centres[i];
      double dx = c.x - s.x, dy = c.y - s.y, dz = c.z - s.z;
      double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (!limited && !(d <= DBL_MAX))
        d = DBL_MAX;
      if (!(dist[k - 1] > d))
        continue;
      long j = 0;
      while (!(dist[j] > d))
        ++j;
      for (long q = k - 1; q > j; --q) {
        dist[q] = dist[q - 1];
        idx[q] = idx[q - 1];
      }
      dist[j] = d;
      idx[j] = i;
    }
    long size = 0;
    for (long j = 0; j < k && idx[j] != -1; ++j) {
      order.push_back(idx[j]);
      taken[idx[j]] = 1;
      ++size;
    }
    sizes.push_back(size);
    size_t w = 0;
    for (size_t p = 0; p < pool.size(); ++p)
      if (!taken[pool[p]])
        pool[w++] = pool[p];
    pool.resize(w);
  }
}

}  // namespace kv_accel_reference
