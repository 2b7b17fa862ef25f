// Environment, cache and directional patterns: "cache" over a granite
// against the granite itself at the same hits inside the cached box,
// "envcube" over six constant faces, and both directional patterns, each at
// hits whose view direction turns from call to call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "foundation/noise.h"
#include "patterns/framework/cache.h"
#include "patterns/framework/directional_ellipse.h"
#include "patterns/framework/directional_ellipsoid.h"
#include "patterns/framework/envcube.h"
#include "patterns/framework/tint.h"
#include "patterns/turbulence/granite.h"
#include "scene/node.h"

namespace {

using kvbench::LoadTables;

// 16384 hits along a closed curve inside the box [-0.9, 0.9]^3, neighbours
// close together as the hits of neighbouring pixels are, each seen from its
// own side; made once, outside the timed loops.
const KvNode &HitAt(long i) {
  static std::vector<KvNode> hits;
  if (hits.empty()) {
    hits.resize(16384);
    for (long k = 0; k < 16384; k++) {
      double a = k / 16384.0;
      KvNode &node = hits[k];
      node.point = KvVector3(0.9 * std::cos(6.283 * a), 0.9 * std::sin(17.0 * a), 1.8 * a - 0.9);
      node.origin = node.point + KvVector3(std::sin(5.0 * a), std::cos(3.0 * a), 0.7 - a);
      node.normal = KvVector3(std::cos(11.0 * a), std::sin(11.0 * a), 0.5);
    }
  }
  return hits[i & 16383];
}

KvGranitePattern *Granite() {
  LoadTables();
  KvGranitePattern *g = new KvGranitePattern(nullptr);
  g->SetColor(0.0, KvVector3(0.9, 0.85, 0.8));
  g->SetColor(1.0, KvVector3(0.2, 0.25, 0.3));
  g->Init();
  return g;
}

void BM_GraniteDirect(benchmark::State &state) {
  KvGranitePattern *g = Granite();
  KvVector3 c;
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(g->Evaluate(HitAt(i++), KvVector3(1, 1, 1), c));
  delete g;
}
BENCHMARK(BM_GraniteDirect);

// The same hits through the cache, its grid filled by one pass over the
// curve before timing.
void BM_CacheOverGranite(benchmark::State &state) {
  KvGranitePattern *g = Granite();
  KvCachePattern cache(nullptr);
  cache.SetPattern(g, 1024, 1024);
  cache.Init();
  KvVector3 c;
  for (long i = 0; i < 16384; i++)
    cache.Evaluate(HitAt(i), KvVector3(1, 1, 1), c);
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(cache.Evaluate(HitAt(i++), KvVector3(1, 1, 1), c));
  delete g;
}
BENCHMARK(BM_CacheOverGranite);

void BM_EnvCube(benchmark::State &state) {
  KvTintPattern faces[6] = {KvTintPattern(nullptr), KvTintPattern(nullptr), KvTintPattern(nullptr),
                            KvTintPattern(nullptr), KvTintPattern(nullptr), KvTintPattern(nullptr)};
  for (int f = 0; f < 6; f++)
    faces[f].SetColor(KvVector3(f / 6.0, 1.0 - f / 6.0, 0.5));
  KvEnvCubePattern cube(nullptr);
  cube.SetPattern(&faces[0], &faces[1], &faces[2], &faces[3], &faces[4], &faces[5]);
  cube.SetRefraction(KvVector3(0.5, 0.5, 0.5));
  cube.SetIOR(1.5);
  cube.SetFresnel(1, 0.05, 0.0);
  KvVector3 c;
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(cube.Evaluate(HitAt(i++), KvVector3(1, 1, 1), c));
}
BENCHMARK(BM_EnvCube);

template <class P>
void TimeDirectional(benchmark::State &state) {
  P p(nullptr);
  p.SetAlpha(0.3);
  p.SetBeta(0.2);
  double v;
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(p.Evaluate(HitAt(i++), 1.0, v));
}

void BM_DirectionalEllipse(benchmark::State &state) {
  TimeDirectional<KvDirectionalEllipsePattern>(state);
}
BENCHMARK(BM_DirectionalEllipse);

void BM_DirectionalEllipsoid(benchmark::State &state) {
  TimeDirectional<KvDirectionalEllipsoidPattern>(state);
}
BENCHMARK(BM_DirectionalEllipsoid);

}  // namespace
