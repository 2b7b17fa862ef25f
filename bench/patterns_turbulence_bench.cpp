// Turbulence patterns: the colour of each pattern at 6 octaves (no pixel
// footprint), over a colour ramp, at hits moving through space and over
// the surface parameters.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "foundation/noise.h"
#include "patterns/turbulence/agate.h"
#include "patterns/turbulence/angular.h"
#include "patterns/turbulence/blotches.h"
#include "patterns/turbulence/dents.h"
#include "patterns/turbulence/directional_displacement.h"
#include "patterns/turbulence/granite.h"
#include "patterns/turbulence/linear.h"
#include "patterns/turbulence/marble.h"
#include "patterns/turbulence/radial.h"
#include "patterns/turbulence/rock.h"
#include "patterns/turbulence/wood.h"
#include "scene/node.h"

namespace {

using kvbench::LoadTables;

// Times the colour of a pattern made without a scene (no footprint: every
// octave is summed), with two colour keys.
template <class P>
void TimeColour(benchmark::State &state, P &pattern) {
  LoadTables();
  pattern.SetColor(0.0, KvVector3(0.9, 0.85, 0.8));
  pattern.SetColor(1.0, KvVector3(0.2, 0.25, 0.3));
  pattern.Init();
  KvNode node;
  node.point = KvVector3(0.1, -3.7, 12.25);
  node.normal = KvVector3(0, 0, 1);
  node.origin = KvVector3(0, 0, 20);
  const KvVector3 step(0.173, 0.071, -0.113);
  KvVector3 c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.Evaluate(node, KvVector3(1, 1, 1), c));
    node.point += step;
    node.u += 0.0173;
    node.v -= 0.0071;
  }
}

void BM_Agate(benchmark::State &state) {
  KvAgatePattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Agate);

void BM_Blotches(benchmark::State &state) {
  KvBlotchesPattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Blotches);

void BM_Dents(benchmark::State &state) {
  KvDentsPattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Dents);

void BM_Granite(benchmark::State &state) {
  KvGranitePattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Granite);

void BM_Marble(benchmark::State &state) {
  KvMarblePattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Marble);

void BM_Wood(benchmark::State &state) {
  KvWoodPattern p(nullptr);
  // A constructed wood sums 1 octave; the factory's default is 6.
  p.SetTurbulence(0.8, 1.0, 0.3, 0.6, 2.0, 6);
  TimeColour(state, p);
}
BENCHMARK(BM_Wood);

void BM_Rock(benchmark::State &state) {
  KvRockPattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_Rock);

// The patterns of this family whose turbulence is off by default, timed
// with an amount of 0.5 at 6 octaves.
template <class P>
void TimeTurbulent(benchmark::State &state) {
  P p(nullptr);
  p.SetTurbulence(0.5, 1.0, 0.5, 2.0, 6);
  TimeColour(state, p);
}

void BM_Angular(benchmark::State &state) { TimeTurbulent<KvAngularPattern>(state); }
BENCHMARK(BM_Angular);

void BM_DirectionalDisplacement(benchmark::State &state) {
  TimeTurbulent<KvDirectionalDisplacementPattern>(state);
}
BENCHMARK(BM_DirectionalDisplacement);

void BM_LinearU(benchmark::State &state) { TimeTurbulent<KvLinearUPattern>(state); }
BENCHMARK(BM_LinearU);

void BM_LinearV(benchmark::State &state) { TimeTurbulent<KvLinearVPattern>(state); }
BENCHMARK(BM_LinearV);

void BM_LinearZ(benchmark::State &state) { TimeTurbulent<KvLinearZPattern>(state); }
BENCHMARK(BM_LinearZ);

void BM_Radial(benchmark::State &state) { TimeTurbulent<KvRadialPattern>(state); }
BENCHMARK(BM_Radial);

// Radial at its default amount of 0: no noise, one square root.
void BM_RadialPlain(benchmark::State &state) {
  KvRadialPattern p(nullptr);
  TimeColour(state, p);
}
BENCHMARK(BM_RadialPlain);

}  // namespace
