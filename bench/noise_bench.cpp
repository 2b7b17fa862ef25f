// Value noise and turbulence kernels: 3D noise and 8-octave turbulence.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "foundation/noise.h"
#include "foundation/turbulence.h"

namespace {

using kvbench::LoadTables;

void BM_Noise3D(benchmark::State &state) {
  LoadTables();
  KvVector3 p(0.1, -3.7, 12.25);
  const KvVector3 step(0.173, 0.071, -0.113);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Noise(p));
    p += step;
  }
}
BENCHMARK(BM_Noise3D);

void BM_Turbulence8(benchmark::State &state) {
  LoadTables();
  KvVector3 p(0.1, -3.7, 12.25);
  const KvVector3 step(0.173, 0.071, -0.113);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Turbulence(p, 0.5, 2.0, 8.0, 0.0));
    p += step;
  }
}
BENCHMARK(BM_Turbulence8);

void BM_VectorTurbulence8(benchmark::State &state) {
  LoadTables();
  KvVector3 p(0.1, -3.7, 12.25), out;
  const KvVector3 step(0.173, 0.071, -0.113);
  for (auto _ : state) {
    benchmark::DoNotOptimize(Turbulence(p, out, 0.5, 2.0, 8.0, 0.5));
    p += step;
  }
}
BENCHMARK(BM_VectorTurbulence8);

}  // namespace
