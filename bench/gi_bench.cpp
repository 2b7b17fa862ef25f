// Global-illumination stores: k-nearest searches of the world-space photon
// map (the caustic estimate's query), radius searches of the irradiance
// octree, ray-colour cache lookups, and the tree build.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gi/cache.h"
#include "gi/rad_tree.h"
#include "gi/wcs_photon_tree.h"

namespace {

KvWCSPhotonTree *MakeMap(long n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  KvWCSPhotonTree *map = new KvWCSPhotonTree(32);
  for (long i = 0; i < n; i++) {
    KvWCSPhoton p{};
    p.position[0] = u(rng);
    p.position[1] = u(rng);
    p.position[2] = 0.1f * u(rng);
    map->Insert(p);
  }
  return map;
}

void BM_PhotonMapBuild(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    KvWCSPhotonTree *map = MakeMap(state.range(0));
    std::vector<KvWCSPhoton *> ph(1);
    std::vector<double> d(1);
    KvWCSPhotonQueue q{1, 0, ph.data(), d.data()};
    state.ResumeTiming();
    map->PrSearch(KvVector3(), 1e10, q, nullptr);
    state.PauseTiming();
    delete map;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PhotonMapBuild)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PhotonMapNearest(benchmark::State &state) {
  KvWCSPhotonTree *map = MakeMap(200000);
  long k = state.range(0);
  std::vector<KvWCSPhoton *> ph(k);
  std::vector<double> d(k);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-9.0, 9.0);
  for (auto _ : state) {
    KvWCSPhotonQueue q{k, 0, ph.data(), d.data()};
    map->PrSearch(KvVector3(u(rng), u(rng), 0.0), 4.0, q, nullptr);
    benchmark::DoNotOptimize(q.count);
  }
  delete map;
}
BENCHMARK(BM_PhotonMapNearest)->Arg(2)->Arg(50)->Arg(500);

void BM_RadTreeSearch(benchmark::State &state) {
  KvRadTree tree(KvVector3(-10, -10, -10), KvVector3(10, 10, 10), 20);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-9.5, 9.5);
  for (long i = 0; i < 20000; i++) {
    KvRadSample s;
    s.position = KvVector3(u(rng), u(rng), u(rng));
    s.normal = KvVector3(0, 0, 1);
    s.radius = 0.3f;
    s.invRadius = 1.0f / 0.3f;
    s.weight = 1.0f;
    tree.Insert(s);
  }
  KvPointerArray<KvRadSample *> out(32);
  for (auto _ : state) {
    out.SetSize(0);
    tree.Search(KvVector3(u(rng), u(rng), u(rng)), 0.5, 0, 1.0, out, 0);
    benchmark::DoNotOptimize(out.GetSize());
  }
}
BENCHMARK(BM_RadTreeSearch);

void BM_RayCacheLookup(benchmark::State &state) {
  KvCache cache(state.range(0));
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  KvVector3 c;
  for (long i = 0; i < state.range(0); i++) {
    cache.GetColor(0.01, KvRay(KvVector3(u(rng), u(rng), u(rng)), KvVector3(0, 1, 0)), 1, c);
    cache.SetColor(KvVector3(1, 1, 1));
  }
  for (auto _ : state) {
    long hit =
        cache.GetColor(0.01, KvRay(KvVector3(u(rng), u(rng), u(rng)), KvVector3(0, 1, 0)), 1, c);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_RayCacheLookup)->Arg(32)->Arg(256);

}  // namespace
