// Global-illumination stores: k-nearest searches of the world-space photon
// map (the caustic estimate's query, and the estimate itself at its photon
// counts) and of the position-only photon tree,
// the direction search of the surface photon tree, radius searches of the
// irradiance octree and the photon sample octree, beam cache reuse, patch
// map lookups, ray-colour cache lookups, and the tree build.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "foundation/random.h"
#include "gi/beam_tree.h"
#include "gi/cache.h"
#include "gi/default_interface.h"
#include "gi/hpatch_map.h"
#include "gi/photon_sample_tree.h"
#include "gi/photon_tree.h"
#include "gi/rad_tree.h"
#include "gi/shd_photon_tree.h"
#include "gi/wcs_photon_tree.h"
#include "lights/photon.h"
#include "scene/object.h"
#include "scene/object_photons.h"
#include "scene/scene.h"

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

// A 100 x 100 floor of a scene, facing up.
class BenchFloor : public KvObject {
 public:
  explicit BenchFloor(KvScene *scene) : KvObject(scene) {}
  unsigned char IsSurface() const override { return 1; }
  void PParametrize(double u, double v, KvVector3 &p) const override {
    p = KvVector3(100.0 * u - 50.0, 100.0 * v - 50.0, 0.0);
  }
  void NParametrize(double, double, KvVector3 &n) const override { n = KvVector3(0, 0, 1); }
};

// Two million caustic photons spread evenly over the floor, made once.
struct CausticFloor {
  KvScene scene{1024};
  BenchFloor *floor;
  CausticFloor() {
    KvRVectorInit();
    floor = new BenchFloor(&scene);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> uv(0, 65535);
    for (long i = 0; i < 2000000; i++) {
      KvPhoton p{};
      p.object = floor;
      p.flag = 1;
      p.u = (uint16_t)uv(rng);
      p.v = (uint16_t)uv(rng);
      p.SetDirection(KvVector3(0, 0, -1));
      p.SetColor(KvVector3(0.5, 0.5, 0.5));
      floor->Register(p);
    }
    // The map's search tree is built at its first search.
    KvVector3 e;
    floor->FwdIrradiance(1, 0.5, 0.5, 0, e);
  }
  static CausticFloor &Get() {
    // The scene reads "noise.dat" from the build when ZADERIZAZEZUD is unset.
    kvbench::UseBuildData();
    static CausticFloor *made = new CausticFloor;
    return *made;
  }
};

// The search of a caustic estimate that gathers k photons, up to the former
// ceiling of a million.
void BM_CausticGather(benchmark::State &state) {
  CausticFloor &f = CausticFloor::Get();
  KvWCSPhotonTree *map = KvGetDefaultInterface(&f.scene)->photonMap;
  long k = state.range(0);
  std::vector<KvWCSPhoton *> ph(k);
  std::vector<double> d(k);
  std::mt19937 rng(10);
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  for (auto _ : state) {
    KvBasicSelector selector(KvVector3(u(rng), u(rng), 0.0), KvVector3(0, 0, 1));
    KvWCSPhotonQueue q{k, 0, ph.data(), d.data()};
    map->PrSearch(selector.point, 1e10, q, &selector);
    benchmark::DoNotOptimize(q.count);
  }
}
BENCHMARK(BM_CausticGather)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// The caustic estimate itself at a second clustering count: past the
// ceiling it gathers no more.
void BM_CausticEstimate(benchmark::State &state) {
  CausticFloor &f = CausticFloor::Get();
  KvGetDefaultInterface(&f.scene)->photonMapCounts[1] = state.range(0);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.45, 0.55);
  KvVector3 e;
  for (auto _ : state) {
    f.floor->FwdIrradiance(1, u(rng), u(rng), 0, e);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_CausticEstimate)
    ->Arg(50)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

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

void BM_ShdPhotonNearest(benchmark::State &state) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  KvShdPhotonTree tree(32);
  for (long i = 0; i < 200000; i++) {
    KvShdPhoton p{};
    p.position[0] = u(rng);
    p.position[1] = u(rng);
    p.position[2] = 0.1f * u(rng);
    p.mark = (unsigned char)i;
    tree.Insert(p);
  }
  long k = state.range(0);
  std::vector<KvShdPhoton *> ph(k);
  std::vector<double> d(k);
  // The first search builds the tree; time only the searches.
  KvShdPhotonQueue first{k, 0, ph.data(), d.data()};
  tree.PrSearch(KvVector3(), 4.0, first);
  std::uniform_real_distribution<double> q(-9.0, 9.0);
  for (auto _ : state) {
    KvShdPhotonQueue queue{k, 0, ph.data(), d.data()};
    tree.PrSearch(KvVector3(q(rng), q(rng), 0.0), 4.0, queue);
    benchmark::DoNotOptimize(queue.count);
  }
}
BENCHMARK(BM_ShdPhotonNearest)->Arg(50)->Arg(500);

// A flat 20 x 20 sheet for the surface photon tree's parametrisations.
class BenchSheet : public KvObject {
 public:
  BenchSheet() : KvObject(nullptr) {}
  void PParametrize(double u, double v, KvVector3 &p) const override {
    p = KvVector3(20.0 * u - 10.0, 20.0 * v - 10.0, 0.0);
  }
};

void BM_PhotonTreeDirectionSearch(benchmark::State &state) {
  KvRVectorInit();
  BenchSheet sheet;
  KvPhotonTree tree(32);
  std::mt19937 rng(6);
  std::uniform_int_distribution<int> uv(0, 65535);
  std::normal_distribution<double> g;
  for (long i = 0; i < 50000; i++) {
    KvPhoton p{};
    p.object = &sheet;
    p.u = (uint16_t)uv(rng);
    p.v = (uint16_t)uv(rng);
    p.SetDirection(KvVector3(g(rng), g(rng), g(rng)).Normalize());
    tree.Insert(p);
  }
  KvPointerArray<KvPhoton *> out(32);
  tree.Sort();
  std::uniform_real_distribution<double> q(-9.0, 9.0);
  for (auto _ : state) {
    out.SetSize(0);
    tree.Search(KvVector3(q(rng), q(rng), 0.0), KvVector3(0, 0, 1), 0.5, 0.8, out);
    benchmark::DoNotOptimize(out.GetSize());
  }
}
BENCHMARK(BM_PhotonTreeDirectionSearch);

void BM_PhotonSampleTreeSearch(benchmark::State &state) {
  KvPhotonSampleTree tree(0.3, 16, KvVector3(-10, -10, -10), KvVector3(10, 10, 10));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-10.0f, 10.0f);
  for (long i = 0; i < 100000; i++) {
    KvPhotonSample s{};
    s.position[0] = u(rng);
    s.position[1] = u(rng);
    s.position[2] = u(rng);
    tree.Insert(s);
  }
  KvPointerArray<KvPhotonSample *> out(32);
  for (auto _ : state) {
    out.SetSize(0);
    tree.Search(KvVector3(u(rng), u(rng), u(rng)), out);
    benchmark::DoNotOptimize(out.GetSize());
  }
}
BENCHMARK(BM_PhotonSampleTreeSearch);

void BM_BeamReuse(benchmark::State &state) {
  // The scene reads "noise.dat" from the build when ZADERIZAZEZUD is unset.
  kvbench::UseBuildData();
  KvScene scene(1024);
  scene.ADCBegin(0, KvVector3(0.2, 0.2, 0.2));
  KvBeamTree tree(KvVector3(-1, -1, -1), KvVector3(1, 1, 1), 20);
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (long i = 0; i < 20000; i++) {
    KvBeamSample s;
    for (int a = 0; a < 3; a++) {
      s.position[a] = u(rng);
      s.color[a] = 0.5f;
    }
    s.direction[2] = 1.0f;
    s.radius = 0.05f;
    s.spread = 0.5f;
    s.weight = 1.0f;
    tree.Insert(s);
  }
  KvVector3 color;
  for (auto _ : state) {
    long hit = KvBeamReuse(&scene, &tree, KvVector3(u(rng), u(rng), u(rng)), KvVector3(0, 0, 1),
                           0.5, color, 0);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_BeamReuse);

void BM_HPatchMapGet(benchmark::State &state) {
  KvHPatchMap map(nullptr, nullptr);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<KvVector2> keys;
  for (long i = 0; i < 20000; i++) {
    KvVector2 key(u(rng), u(rng));
    map.Set(key.x, key.y, KvVector3(key.x, key.y, 0));
    keys.push_back(key);
  }
  size_t n = 0;
  for (auto _ : state) {
    const KvVector2 &key = keys[n++ % keys.size()];
    long index;
    benchmark::DoNotOptimize(map.Get(key.x, key.y, index));
  }
}
BENCHMARK(BM_HPatchMapGet);

}  // namespace
