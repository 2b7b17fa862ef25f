// Foundation kernels on the hot paths: the generator, the hashes and the
// cell-cache lookups, chained-list growth and transform inversion.
#include <benchmark/benchmark.h>

#include "foundation/arg_list.h"
#include "foundation/hash_table.h"
#include "foundation/random.h"
#include "foundation/transform.h"

static void BM_MinStdRandom(benchmark::State &state) {
  long s = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(KvMinStdRandom(s));
}
BENCHMARK(BM_MinStdRandom);

static void BM_StringHash(benchmark::State &state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(KvStringHash("directional-patch"));
}
BENCHMARK(BM_StringHash);

static void BM_NameTableLookup(benchmark::State &state) {
  KvHashTable t(1000);
  const char *names[] = {"sphere", "cone", "cylinder", "disc", "torus", "box", "blob", "csg"};
  for (long i = 0; i < 8; i++)
    t.AddSymbol(names[i], i);
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(t.GetSymbol(names[i++ & 7]));
}
BENCHMARK(BM_NameTableLookup);

// Integer cell coordinates mixed directly (hashing the key's bytes with
// KvByteHash collapses when the last component is 0: its zero bytes shift the
// others out).
static long CellHash(KvVector3 v) {
  uint32_t h = (uint32_t)(int32_t)v.x * 73856093u ^ (uint32_t)(int32_t)v.y * 19349663u ^
               (uint32_t)(int32_t)v.z * 83492791u;
  return (long)(h & 0x7fffffff);
}

static void BM_CellCacheLookup(benchmark::State &state) {
  KvTHashTable<KvVector3> t(CellHash, 64);
  for (int x = 0; x < 16; x++)
    for (int y = 0; y < 16; y++)
      t.AddSymbol(KvVector3(x, y, 0), x * 16 + y);
  long v = 0, i = 0;
  for (auto _ : state) {
    KvVector3 key((i & 15), (i >> 4) & 15, 0);
    benchmark::DoNotOptimize(t.GetSymbol(key, v));
    i++;
  }
}
BENCHMARK(BM_CellCacheLookup);

static void BM_ArgListBuild(benchmark::State &state) {
  for (auto _ : state) {
    KvArgList l(0, 0);
    for (long i = 0; i < 16; i++) {
      l.Add(KvArgType("radius"));
      l.Add(KvArgType(1.5));
    }
    benchmark::DoNotOptimize(l.GetSize());
  }
}
BENCHMARK(BM_ArgListBuild);

static void BM_InvertTransform(benchmark::State &state) {
  KvTransform t = KvTransform().RotationAroundAxis(KvVector3(1, 2, 3), KvVector3(1, 1, 0), 0.7) *
                  KvTransform().Scaling(KvVector3(2, 3, 4));
  KvTransform inv;
  for (auto _ : state) {
    benchmark::DoNotOptimize(KvInvertTransform(t, inv));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_InvertTransform);
