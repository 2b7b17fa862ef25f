// Foundation kernels on the hot paths: the generator, the hashes and the
// cell-cache lookups, chained-list growth and transform inversion; the box
// hierarchy's nearest hits and the sphere and point tree queries over
// 100,000 elements (the hierarchy's spheres are small stand-ins written here).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/bbox.h"
#include "foundation/hash_table.h"
#include "foundation/point_tree.h"
#include "foundation/random.h"
#include "foundation/sphere_tree.h"
#include "foundation/transform.h"
#include "scene/node.h"
#include "scene/ray.h"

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

namespace {

class BenchSphere : public KvObject {
 public:
  KvVector3 c;
  double r;
  BenchSphere(const KvVector3 &centre, double radius) : KvObject(nullptr), c(centre), r(radius) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    KvVector3 oc = ray.origin - c;
    const KvVector3 &d = ray.direction;
    double a = d.SqLength(), b = oc.x * d.x + oc.y * d.y + oc.z * d.z;
    double disc = b * b - a * (oc.SqLength() - r * r);
    if (disc < 0.0)
      return 0;
    double s = std::sqrt(disc), t = (-b - s) / a;
    if (t < tmin)
      t = (-b + s) / a;
    if (t < tmin || t > tmax)
      return 0;
    node.distance = t;
    node.point = ray.origin + d * t;
    node.object = this;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = c - KvVector3(r, r, r);
    hi = c + KvVector3(r, r, r);
  }
};

const long kElements = 100000;

KvVector3 RandomPoint(std::mt19937 &rng, double extent) {
  std::uniform_real_distribution<double> u(-extent, extent);
  return KvVector3(u(rng), u(rng), u(rng));
}

struct SphereGroup {
  std::vector<std::unique_ptr<BenchSphere>> spheres;
  KvBBox box{nullptr};
  SphereGroup() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> rad(0.05, 0.3);
    box.SetObjectCount(kElements);
    for (long i = 0; i < kElements; i++) {
      spheres.emplace_back(new BenchSphere(RandomPoint(rng, 50.0), rad(rng)));
      box.SetObject(i, spheres.back().get());
    }
  }
};

SphereGroup &BuiltGroup() {
  static SphereGroup *g = [] {
    SphereGroup *s = new SphereGroup;
    s->box.Init();
    return s;
  }();
  return *g;
}

}  // namespace

static void BM_BBoxBuild(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto g = std::make_unique<SphereGroup>();
    state.ResumeTiming();
    g->box.Init();
    state.PauseTiming();
    g.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BBoxBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_BBoxNearestHit(benchmark::State &state) {
  SphereGroup &g = BuiltGroup();
  std::mt19937 rng(2);
  std::vector<KvRay> rays;
  for (int i = 0; i < 4096; i++) {
    KvVector3 o = RandomPoint(rng, 60.0), target = RandomPoint(rng, 40.0);
    rays.emplace_back(o, (target - o).Normalize());
  }
  long i = 0, hits = 0;
  for (auto _ : state) {
    KvNode node;
    hits += g.box.Intersect(rays[i++ & 4095], node, 1e-9, 1e10);
  }
  state.counters["hit fraction"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_BBoxNearestHit);

namespace {

KvSTree &SphereTree() {
  static KvSTree *t = [] {
    KvSTree *tree = new KvSTree(16, KvVector3(-50, -50, -50), KvVector3(50, 50, 50));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> rad(0.1, 2.0);
    for (long i = 0; i < kElements; i++) {
      KvSPoint p;
      p.centre = RandomPoint(rng, 50.0);
      p.radius = rad(rng);
      p.id = i;
      tree->Insert(p);
    }
    return tree;
  }();
  return *t;
}

KvNSTree &PointTree() {
  static KvNSTree *t = [] {
    KvNSTree *tree = new KvNSTree(8);
    std::mt19937 rng(4);
    for (long i = 0; i < kElements; i++)
      tree->Insert(KvNSPoint{RandomPoint(rng, 50.0), i});
    tree->Sort();
    return tree;
  }();
  return *t;
}

std::vector<KvVector3> QueryPoints() {
  std::mt19937 rng(5);
  std::vector<KvVector3> v;
  for (int i = 0; i < 1024; i++)
    v.push_back(RandomPoint(rng, 50.0));
  return v;
}

}  // namespace

// Containment (flag 0) and centre (flag 1) queries with distance 2.
static void BM_STreePointQuery(benchmark::State &state) {
  KvSTree &tree = SphereTree();
  std::vector<KvVector3> q = QueryPoints();
  unsigned char flag = (unsigned char)state.range(0);
  KvInstanceArray<long> ids;
  long i = 0;
  for (auto _ : state) {
    ids.SetSize(0);
    tree.Search(q[i++ & 1023], 2.0, ids, flag);
    benchmark::DoNotOptimize(ids.GetSize());
  }
}
BENCHMARK(BM_STreePointQuery)->Arg(0)->Arg(1);

static void BM_STreeLineQuery(benchmark::State &state) {
  KvSTree &tree = SphereTree();
  std::vector<KvVector3> q = QueryPoints();
  unsigned char flag = (unsigned char)state.range(0);
  KvInstanceArray<long> ids;
  long i = 0;
  for (auto _ : state) {
    ids.SetSize(0);
    const KvVector3 &a = q[i & 1023], &d = q[(i + 1) & 1023];
    i++;
    tree.Search(a, d, 0.5, ids, flag);
    benchmark::DoNotOptimize(ids.GetSize());
  }
}
BENCHMARK(BM_STreeLineQuery)->Arg(0)->Arg(1);

static void BM_NSTreeRadiusQuery(benchmark::State &state) {
  KvNSTree &tree = PointTree();
  std::vector<KvVector3> q = QueryPoints();
  KvInstanceArray<long> ids;
  long i = 0;
  for (auto _ : state) {
    ids.SetSize(0);
    tree.Search(q[i++ & 1023], 2.0, ids, nullptr, nullptr);
    benchmark::DoNotOptimize(ids.GetSize());
  }
}
BENCHMARK(BM_NSTreeRadiusQuery);
