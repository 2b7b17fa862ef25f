// Cellular patterns: the colour of scales, polar crackle, stars and pits
// (patterns made without a scene: no footprint limit) at hits moving a small
// step at a time, so most evaluations stay in a cached cell as they do
// across neighbouring pixels.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "foundation/noise.h"
#include "patterns/cellular/pits.h"
#include "patterns/cellular/polar_crackle.h"
#include "patterns/cellular/scales.h"
#include "patterns/cellular/stars.h"
#include "scene/node.h"

namespace {

using kvbench::LoadTables;

// Times the colour at a hit that moves by step in space and in (u, v).
void TimeColour(benchmark::State &state, KvPattern &pattern) {
  LoadTables();
  pattern.Init();
  KvNode node;
  node.point = node.geometricPoint = KvVector3(0.1, -3.7, 12.25);
  node.normal = KvVector3(0, 0, 1);
  const KvVector3 step(0.0173, 0.0071, -0.0113);
  KvVector3 c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.Evaluate(node, KvVector3(1, 1, 1), c));
    node.point += step;
    node.geometricPoint += step;
    node.u += 0.0131;
    node.v += 0.0057;
  }
}

void BM_Scales(benchmark::State &state) {
  KvScalesPattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Scales);

void BM_PolarCrackle(benchmark::State &state) {
  KvPolarCracklePattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_PolarCrackle);

void BM_Stars(benchmark::State &state) {
  KvStarPattern p(nullptr);
  p.SetIrregularity(0.6);
  TimeColour(state, p);
}
BENCHMARK(BM_Stars);

void BM_Pits(benchmark::State &state) {
  KvPitsPattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Pits);

}  // namespace
