// "cache": stands in front of a costly sub-pattern and, inside a box,
// interpolates (tricubic Catmull-Rom) between samples of it taken lazily on
// a scalar grid and a colour grid, each sized from a budget in KiB.
//   "pattern"    int [int [int]]: handle, scalar KiB, colour KiB  none, 1024, 1024
//   "bounds"     two vector3: lower and upper corner   (-1, -1, -1), (1, 1, 1)
//   "basevalue"  float (base value) or vector3 (base colour)  1.0, (1, 1, 1)
#ifndef VADODURIV_PATTERNS_FRAMEWORK_CACHE_H
#define VADODURIV_PATTERNS_FRAMEWORK_CACHE_H

#include <cstdlib>
#include <memory>

#include "patterns/framework/pattern.h"

class KvCachePattern : public KvPattern {
 public:
  explicit KvCachePattern(KvScene *scene);
  ~KvCachePattern() override;
  void Init() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;

  void SetPattern(KvPattern *p, long scalarKiB, long colorKiB) {
    pattern = p;
    scalarBudget = scalarKiB;
    colorBudget = colorKiB;
  }
  void SetBounds(KvVector3 lower_, KvVector3 upper_) {
    lower = lower_;
    upper = upper_;
  }
  void SetBaseValue(double v) { baseValue = v; }
  void SetBaseValue(KvVector3 c) { baseColor = c; }

  // Grid points per axis for a box of the given extent and a budget of
  // `samples` points: the extent scaled by cbrt(samples / volume), at least
  // 2 per axis, shrunk (largest axis first) until the grid holds no more
  // than the budget; 2 x 2 x 2 for an empty box or budget.
  static void Resolution(const KvVector3 &extent, double samples, long resolution[3]);

  // One lazily filled grid: per point a flag and `channels` floats.
  struct Grid {
    long resolution[3] = {0, 0, 0};
    KvVector3 spacing{1, 1, 1};
    KvVector3 inverse{1, 1, 1};
    std::unique_ptr<unsigned char, decltype(&std::free)> flags{nullptr, &std::free};
    std::unique_ptr<float, decltype(&std::free)> samples[3] = {
        {nullptr, &std::free}, {nullptr, &std::free}, {nullptr, &std::free}};
  };

  double baseValue;
  KvVector3 baseColor;
  KvPattern *pattern;
  KvVector3 lower;
  KvVector3 upper;
  long scalarBudget;
  long colorBudget;
  Grid scalar;
  Grid colour;

 private:
  // Sizes and allocates a grid for a budget of `samples` points; false when
  // the memory could not be had (every evaluation is then direct).
  bool Build(Grid &grid, double samples, int channels);
  // The grid cell of the hit and the offsets in it; false when the hit is
  // evaluated directly (outside the box, in the face bands, no grid).
  bool Locate(const Grid &grid, const KvNode &node, long cell[3], KvVector3 &t) const;
  // The sub-pattern at grid point (i, j, k), the record a grid point is
  // evaluated with.
  KvNode GridRecord(const Grid &grid, long i, long j, long k) const;
};

class KvCachePatternFactory : public KvPatternFactory {
 public:
  explicit KvCachePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvCachePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
