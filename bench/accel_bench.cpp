// Ray accelerator: nearest-hit queries per second over 10,000 random spheres
// and a 100,000-triangle mesh, with coherent (camera-like) and random rays,
// and the build times.  The elements are small stand-ins written here; the
// same spheres are also traced as real "sphere" objects of a scene, and a
// 99,840-triangle displaced sphere as a real "mesh" of a scene.
#include "bench_support.h"
#include "accel/cseads.h"
#include "accel/bsphere_tree.h"
#include "accel/group_nearest.h"
#include "accel/meta_bbox.h"
#include "accel/meta_clusters.h"
#include "accel/meta_cseads.h"
#include "accel/meta_object.h"
#include "accel/meta_tlp.h"
#include "accel/object_clusters.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/point_tree.h"
#include "foundation/sphere_tree.h"
#include "foundation/transform.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

// The replaced quadratic builds, timed beside the builds that replace them.
#include "../tests/accel/group_nearest_reference.h"
#include "../tests/foundation/box_hierarchy_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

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
    node.object = this;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = c - KvVector3(r, r, r);
    hi = c + KvVector3(r, r, r);
  }
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override {
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      double e = c[a] < lo[a] ? lo[a] - c[a] : (c[a] > hi[a] ? c[a] - hi[a] : 0.0);
      d2 += e * e;
    }
    return d2 <= r * r;
  }
};

class BenchTriangle : public KvObject {
 public:
  KvVector3 p0, e1, e2, lo, hi;
  BenchTriangle(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c)
      : KvObject(nullptr), p0(a), e1(b - a), e2(c - a) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(a[k], std::fmin(b[k], c[k]));
      hi[k] = std::fmax(a[k], std::fmax(b[k], c[k]));
    }
  }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    const KvVector3 &d = ray.direction;
    KvVector3 p(d.y * e2.z - d.z * e2.y, d.z * e2.x - d.x * e2.z, d.x * e2.y - d.y * e2.x);
    double det = e1.x * p.x + e1.y * p.y + e1.z * p.z;
    if (std::fabs(det) < 1e-14)
      return 0;
    double inv = 1.0 / det;
    KvVector3 s = ray.origin - p0;
    double u = (s.x * p.x + s.y * p.y + s.z * p.z) * inv;
    if (u < 0.0 || u > 1.0)
      return 0;
    KvVector3 q(s.y * e1.z - s.z * e1.y, s.z * e1.x - s.x * e1.z, s.x * e1.y - s.y * e1.x);
    double v = (d.x * q.x + d.y * q.y + d.z * q.z) * inv;
    if (v < 0.0 || u + v > 1.0)
      return 0;
    double t = (e2.x * q.x + e2.y * q.y + e2.z * q.z) * inv;
    if (t < tmin || t > tmax)
      return 0;
    node.distance = t;
    node.object = this;
    node.u = u;
    node.v = v;
    return 1;
  }
  void BoundingBox(KvVector3 &l, KvVector3 &h) override {
    l = lo;
    h = hi;
  }
  unsigned char IntersectBox(KvVector3 l, KvVector3 h) override {
    for (int k = 0; k < 3; ++k)
      if (lo[k] > h[k] || hi[k] < l[k])
        return 0;
    return 1;
  }
};

struct World {
  std::vector<std::unique_ptr<KvObject>> owned;
  KvPointerArray<KvObject *> list{100};
  KvCSEADS accel;
  long res = 3, perCell = 5, depth = 2;

  void Add(KvObject *o) {
    owned.emplace_back(o);
    list.Add(o);
  }
  void Build() {
    std::fflush(stderr);
    accel.Build(nullptr, list, res, perCell, depth);
  }
};

// 10,000 spheres spread through a 100-unit cube, as the scene builds them.
World &Spheres() {
  static World *w = [] {
    World *s = new World;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> p(-50.0, 50.0), r(0.2, 1.0);
    for (int i = 0; i < 10000; ++i)
      s->Add(new BenchSphere(KvVector3(p(rng), p(rng), p(rng)), r(rng)));
    s->Build();
    return s;
  }();
  return *w;
}

// A 224 x 224 quad height field (100,352 triangles) built as a mesh does.
World &Mesh() {
  static World *w = [] {
    World *m = new World;
    m->perCell = 4;
    m->depth = 1;
    const int n = 224;
    auto at = [n](int i, int j) {
      double x = -50.0 + 100.0 * i / n, y = -50.0 + 100.0 * j / n;
      return KvVector3(x, y, 5.0 * std::sin(x * 0.2) * std::cos(y * 0.15));
    };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        m->Add(new BenchTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
        m->Add(new BenchTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
      }
    m->Build();
    return m;
  }();
  return *w;
}

// Rays from random points of the box in random directions.
std::vector<KvRay> RandomRays(const KvCSEADS &a) {
  std::vector<KvRay> rays;
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, 1.0);
  for (int i = 0; i < 262144; ++i) {
    KvVector3 o(a.boxMin.x + u(rng) * (a.boxMax.x - a.boxMin.x),
                a.boxMin.y + u(rng) * (a.boxMax.y - a.boxMin.y),
                a.boxMin.z + u(rng) * (a.boxMax.z - a.boxMin.z));
    rays.emplace_back(o, KvVector3(g(rng), g(rng), g(rng)).Normalize());
  }
  return rays;
}

void RunNearest(benchmark::State &state, World &w, const std::vector<KvRay> &rays) {
  size_t i = 0;
  long hits = 0;
  KvNode node;
  for (auto _ : state) {
    hits += w.accel.Intersect(rays[i], node, 1e-6, 1e10) != 0;
    if (++i == rays.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
}

void BM_SpheresCoherent(benchmark::State &state) {
  static std::vector<KvRay> rays = kvbench::CameraRays(KvVector3(0, -160, 20), KvVector3(0, 0, 0));
  RunNearest(state, Spheres(), rays);
}
BENCHMARK(BM_SpheresCoherent);

void BM_SpheresRandom(benchmark::State &state) {
  static std::vector<KvRay> rays = RandomRays(Spheres().accel);
  RunNearest(state, Spheres(), rays);
}
BENCHMARK(BM_SpheresRandom);

void BM_MeshCoherent(benchmark::State &state) {
  static std::vector<KvRay> rays =
      kvbench::CameraRays(KvVector3(-40, -120, 60), KvVector3(0, 0, 0));
  RunNearest(state, Mesh(), rays);
}
BENCHMARK(BM_MeshCoherent);

void BM_MeshRandom(benchmark::State &state) {
  static std::vector<KvRay> rays = RandomRays(Mesh().accel);
  RunNearest(state, Mesh(), rays);
}
BENCHMARK(BM_MeshRandom);

void BM_BuildSpheres(benchmark::State &state) {
  World &w = Spheres();
  for (auto _ : state) {
    KvCSEADS a;
    a.Build(nullptr, w.list, w.res, w.perCell, w.depth);
  }
  state.SetItemsProcessed(state.iterations() * w.list.GetSize());
}
BENCHMARK(BM_BuildSpheres)->Unit(benchmark::kMillisecond);

void BM_BuildMesh(benchmark::State &state) {
  World &w = Mesh();
  for (auto _ : state) {
    KvCSEADS a;
    a.Build(nullptr, w.list, w.res, w.perCell, w.depth);
  }
  state.SetItemsProcessed(state.iterations() * w.list.GetSize());
}
BENCHMARK(BM_BuildMesh)->Unit(benchmark::kMillisecond);

// The same 10,000 spheres made by name in a scene and traced through it.
KvScene &SceneSpheres() {
  static KvScene *scene = [] {
    if (!std::getenv("ZADERIZAZEZUD"))
      setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
    KvScene *s = new KvScene(1024);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> p(-50.0, 50.0), r(0.2, 1.0);
    char type[] = "sphere";
    for (int i = 0; i < 10000; ++i) {
      KvVector3 c(p(rng), p(rng), p(rng));
      KvArgList args(0, 0);
      args.Add(KvArgType("radius"));
      args.Add(KvArgType(r(rng)));
      KvTransform t;
      s->TransformBegin(t.Translation(c));
      s->AddObject(s->NewObject(type, args));
      s->TransformEnd();
    }
    std::fflush(stderr);
    KvRay warm(KvVector3(0, -160, 20), KvVector3(0, 1, 0));
    KvNode node;
    s->Trace(warm, node, 1e-6, 1e10);
    return s;
  }();
  return *scene;
}

void RunSceneTrace(benchmark::State &state, KvScene &scene, const std::vector<KvRay> &rays) {
  size_t i = 0;
  long hits = 0;
  KvNode node;
  for (auto _ : state) {
    KvRay ray = rays[i];
    hits += scene.Trace(ray, node, 1e-6, 1e10) != 0;
    if (++i == rays.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
}

void BM_SceneSpheresCoherent(benchmark::State &state) {
  static std::vector<KvRay> rays = kvbench::CameraRays(KvVector3(0, -160, 20), KvVector3(0, 0, 0));
  RunSceneTrace(state, SceneSpheres(), rays);
}
BENCHMARK(BM_SceneSpheresCoherent);

void BM_SceneSpheresRandom(benchmark::State &state) {
  static std::vector<KvRay> rays = RandomRays(Spheres().accel);
  RunSceneTrace(state, SceneSpheres(), rays);
}
BENCHMARK(BM_SceneSpheresRandom);

// A displaced sphere as a "mesh" made by name in a scene: 208 x 240
// quadrilaterals between the poles' rings (99,840 triangles), radius 30 with
// ripples of 3, traced through the scene with its own triangles.
KvScene &SceneMesh() {
  static KvScene *scene = [] {
    if (!std::getenv("ZADERIZAZEZUD"))
      setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
    KvScene *s = new KvScene(1024);
    kvbench::MeshArrays arrays = kvbench::DisplacedSphere();
    KvArgList args = arrays.Args();
    char type[] = "mesh";
    s->AddObject(s->NewObject(type, args));
    std::fflush(stderr);
    KvRay warm(KvVector3(0, -160, 20), KvVector3(0, 1, 0));
    KvNode node;
    s->Trace(warm, node, 1e-6, 1e10);
    return s;
  }();
  return *scene;
}

void BM_SceneMeshCoherent(benchmark::State &state) {
  static std::vector<KvRay> rays = kvbench::CameraRays(KvVector3(0, -100, 20), KvVector3(0, 0, 0));
  RunSceneTrace(state, SceneMesh(), rays);
}
BENCHMARK(BM_SceneMeshCoherent);

void BM_SceneMeshRandom(benchmark::State &state) {
  static std::vector<KvRay> rays =
      kvbench::RandomRays(KvVector3(-33, -33, -33), KvVector3(33, 33, 33), 3);
  RunSceneTrace(state, SceneMesh(), rays);
}
BENCHMARK(BM_SceneMeshRandom);

// A floor: 100,000 random "triangle" objects in the unit square at height
// 5, every object in one plane, traced through the scene with rays of a
// kind: 0 random from around the floor, 1 down onto it from a camera-like
// point, 2 grazing it (a rise of 1e-4), 3 lying in its plane.
KvScene &SceneFloor() {
  static KvScene *scene = [] {
    if (!std::getenv("ZADERIZAZEZUD"))
      setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
    KvScene *s = new KvScene(1024);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    char type[] = "triangle";
    const double size = 2.0 / std::sqrt(100000.0);
    for (int i = 0; i < 100000; ++i) {
      const double cx = u(rng), cy = u(rng);
      KvVector3 p[3];
      for (KvVector3 &q : p)
        q = KvVector3(cx + size * (u(rng) - 0.5), cy + size * (u(rng) - 0.5), 5.0);
      KvArgList args(0, 0);
      args.Add(KvArgType("points"));
      args.Add(KvArgType(3L, p));
      s->AddObject(s->NewObject(type, args));
    }
    std::fflush(stderr);
    KvRay warm(KvVector3(0.5, 0.5, 10), KvVector3(0, 0, -1));
    KvNode node;
    s->Trace(warm, node, 1e-6, 1e10);
    return s;
  }();
  return *scene;
}

void BM_SceneFloor(benchmark::State &state) {
  const int kind = (int)state.range(0);
  std::vector<KvRay> rays;
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0), s(-1.0, 1.0);
  for (int i = 0; i < 4096; ++i) {
    KvVector3 o, d;
    if (kind == 0) {
      o = KvVector3(3 * s(rng), 3 * s(rng), 5 + s(rng));
      d = KvVector3(s(rng), s(rng), s(rng));
    } else if (kind == 1) {
      o = KvVector3(0.5, -1.0, 7.0);
      d = KvVector3(u(rng), u(rng), 5.0) - o;
    } else {
      o = KvVector3(u(rng), u(rng), 5.0);
      d = KvVector3(s(rng), s(rng), kind == 2 ? 1e-4 : 0.0);
      if (kind == 2)
        o.z += 1e-4 * s(rng);
    }
    rays.emplace_back(o, d.Normalize());
  }
  RunSceneTrace(state, SceneFloor(), rays);
}
BENCHMARK(BM_SceneFloor)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// ---- meta-object structures over 100,000 small meta spheres ----

class BenchMetaSphere : public KvMetaObject {
 public:
  KvVector3 c;
  double r;
  BenchMetaSphere(const KvVector3 &centre, double radius) : c(centre), r(radius) {}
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
    node.primitive = this;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = c - KvVector3(r, r, r);
    hi = c + KvVector3(r, r, r);
  }
  void BoundingSphere(KvVector3 &centre, double &radius) override {
    centre = c;
    radius = r;
  }
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override {
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      double e = c[a] < lo[a] ? lo[a] - c[a] : (c[a] > hi[a] ? c[a] - hi[a] : 0.0);
      d2 += e * e;
    }
    return d2 <= r * r;
  }
};

struct MetaWorld {
  std::vector<std::unique_ptr<BenchMetaSphere>> owned;
  KvPointerArray<KvMetaObject *> list{100000};
  std::vector<KvRay> rays;
  MetaWorld() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(-50.0, 50.0), rad(0.05, 0.3);
    for (int i = 0; i < 100000; ++i) {
      owned.emplace_back(new BenchMetaSphere(KvVector3(pos(rng), pos(rng), pos(rng)), rad(rng)));
      list.Add(owned.back().get());
    }
    std::normal_distribution<double> g(0.0, 1.0);
    for (int i = 0; i < 4096; ++i) {
      KvVector3 d(g(rng), g(rng), g(rng));
      rays.emplace_back(KvVector3(pos(rng), pos(rng), pos(rng)), d.Normalize());
    }
  }
};

MetaWorld &Meta() {
  static MetaWorld w;
  return w;
}

template <class Query>
void RunMetaNearest(benchmark::State &state, Query &&query) {
  MetaWorld &w = Meta();
  size_t i = 0;
  long hits = 0;
  KvNode node;
  for (auto _ : state) {
    hits += query(w.rays[i], node) != 0;
    if (++i == w.rays.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
}

KvMetaCSEADS &MetaGrid() {
  static KvMetaCSEADS *g = [] {
    auto *a = new KvMetaCSEADS;
    a->Build(nullptr, Meta().list, 3, 8, 3, 0);
    return a;
  }();
  return *g;
}
KvMetaTLP &MetaSlabs() {
  static KvMetaTLP *t = [] {
    auto *a = new KvMetaTLP;
    a->Build(nullptr, Meta().list, 1, 8, 0);
    return a;
  }();
  return *t;
}
template <class C>
void FillMeta(C &c) {
  KvPointerArray<KvMetaObject *> &l = Meta().list;
  c.SetObjectCount(l.GetSize());
  for (long i = 0; i < l.GetSize(); ++i)
    c.SetObject(i, l[i]);
}
KvMetaBBox &MetaBoxes() {
  static KvMetaBBox *b = [] {
    auto *a = new KvMetaBBox;
    FillMeta(*a);
    a->InitBBoxes(0L);
    return a;
  }();
  return *b;
}
template <class C>
C &MetaCluster() {
  static C *c = [] {
    auto *a = new C(0);
    FillMeta(*a);
    a->InitClusters();
    return a;
  }();
  return *c;
}

void BM_MetaBuildGrid(benchmark::State &state) {
  for (auto _ : state) {
    KvMetaCSEADS a;
    a.Build(nullptr, Meta().list, 3, 8, 3, 0);
  }
}
BENCHMARK(BM_MetaBuildGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MetaBuildSlabs(benchmark::State &state) {
  for (auto _ : state) {
    KvMetaTLP a;
    a.Build(nullptr, Meta().list, 1, 8, 0);
  }
}
BENCHMARK(BM_MetaBuildSlabs)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MetaBuildBoxHierarchy(benchmark::State &state) {
  for (auto _ : state) {
    KvMetaBBox a;
    FillMeta(a);
    a.InitBBoxes(0L);
  }
}
BENCHMARK(BM_MetaBuildBoxHierarchy)->Unit(benchmark::kMillisecond)->Iterations(1);

template <class C>
void BM_MetaBuildCluster(benchmark::State &state) {
  for (auto _ : state) {
    C a(0);
    FillMeta(a);
    a.InitClusters();
  }
}
BENCHMARK_TEMPLATE(BM_MetaBuildCluster, KvMetaBoxCluster)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_MetaBuildCluster, KvMetaSphereCluster)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_MetaNearestGrid(benchmark::State &state) {
  KvMetaCSEADS &g = MetaGrid();
  RunMetaNearest(state, [&](const KvRay &r, KvNode &n) { return g.Intersect(r, n, 1e-6, 1e10); });
}
BENCHMARK(BM_MetaNearestGrid);

void BM_MetaNearestSlabs(benchmark::State &state) {
  KvMetaTLP &t = MetaSlabs();
  RunMetaNearest(state, [&](const KvRay &r, KvNode &n) { return t.Intersect(r, n, 1e-6, 1e10); });
}
BENCHMARK(BM_MetaNearestSlabs);

void BM_MetaNearestBoxHierarchy(benchmark::State &state) {
  KvMetaBBox &b = MetaBoxes();
  RunMetaNearest(state, [&](const KvRay &r, KvNode &n) { return b.Intersect(r, n, 1e-6, 1e10); });
}
BENCHMARK(BM_MetaNearestBoxHierarchy);

template <class C>
void BM_MetaNearestCluster(benchmark::State &state) {
  C &c = MetaCluster<C>();
  RunMetaNearest(state, [&](const KvRay &r, KvNode &n) { return c.Intersect(r, n, 1e-6, 1e10); });
}
BENCHMARK_TEMPLATE(BM_MetaNearestCluster, KvMetaBoxCluster);
BENCHMARK_TEMPLATE(BM_MetaNearestCluster, KvMetaSphereCluster);

// ---- builds at 10^4, 10^5 and 10^6 members ----

// n small meta spheres, as many per unit of volume at every n.
struct BuildWorld {
  std::vector<std::unique_ptr<BenchMetaSphere>> owned;
  std::vector<KvVector3> centres;
  explicit BuildWorld(long n) {
    std::mt19937 rng(11);
    const double half = 50.0 * std::cbrt((double)n / 100000.0);
    std::uniform_real_distribution<double> pos(-half, half), rad(0.05, 0.3);
    for (long i = 0; i < n; ++i) {
      owned.emplace_back(new BenchMetaSphere(KvVector3(pos(rng), pos(rng), pos(rng)), rad(rng)));
      centres.push_back(owned.back()->c);
    }
  }
};

BuildWorld &Members(long n) {
  static std::unique_ptr<BuildWorld> worlds[3];
  std::unique_ptr<BuildWorld> &w = worlds[n >= 1000000 ? 2 : (n >= 100000 ? 1 : 0)];
  if (!w || (long)w->owned.size() != n)
    w.reset(new BuildWorld(n));
  return *w;
}

template <class C>
void FillMembers(C &c, const BuildWorld &w) {
  c.SetObjectCount((long)w.owned.size());
  for (size_t i = 0; i < w.owned.size(); ++i)
    c.SetObject((long)i, w.owned[i].get());
}

void BM_GroupNearest(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  std::vector<long> order, sizes;
  for (auto _ : state)
    kv_accel::GroupNearest(w.centres, 8, order, sizes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupNearest)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_GroupNearest)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

// The pool scan the grouping replaced (quadratic: not run at 10^6).
void BM_GroupNearestByScan(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  std::vector<long> order, sizes;
  for (auto _ : state)
    kv_accel_reference::GroupNearestByScan(w.centres, 8, order, sizes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GroupNearestByScan)->Unit(benchmark::kMillisecond)->Arg(10000);
BENCHMARK(BM_GroupNearestByScan)->Unit(benchmark::kMillisecond)->Arg(100000)->Iterations(1);

template <class C>
void BM_ClusterBuild(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  for (auto _ : state) {
    C a(0);
    FillMembers(a, w);
    a.InitClusters();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_ClusterBuild, KvMetaBoxCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000);
BENCHMARK_TEMPLATE(BM_ClusterBuild, KvMetaBoxCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000000)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_ClusterBuild, KvMetaSphereCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000);
BENCHMARK_TEMPLATE(BM_ClusterBuild, KvMetaSphereCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000000)
    ->Iterations(1);

void BM_BoxHierarchyBuild(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  for (auto _ : state) {
    KvMetaBBox a;
    FillMembers(a, w);
    a.InitBBoxes(0L);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxHierarchyBuild)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BoxHierarchyBuild)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

// The plane search that sorted every node's faces anew (not run at 10^6).
void BM_BoxHierarchyBuildByResort(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  for (auto _ : state) {
    KvBoxHierarchy<KvMetaBBoxTraits> a;
    FillMembers(a, w);
    kv_box_reference::InitBBoxesByResort(a, 0L);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoxHierarchyBuildByResort)->Unit(benchmark::kMillisecond)->Arg(10000);
BENCHMARK(BM_BoxHierarchyBuildByResort)->Unit(benchmark::kMillisecond)->Arg(100000)->Iterations(1);

// The other structures built from the members of a cluster or a meta
// object, over the same members.

// Scene-object clusters over as many small spheres (with their own
// bounding spheres, which the sphere clusters group by).
class BenchClusterSphere : public BenchSphere {
 public:
  using BenchSphere::BenchSphere;
  void BoundingSphere(KvVector3 &centre, double &radius) override {
    centre = c;
    radius = r;
  }
};

template <class C>
void BM_ObjectClusterBuild(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  std::vector<std::unique_ptr<BenchClusterSphere>> spheres;
  for (const auto &m : w.owned)
    spheres.emplace_back(new BenchClusterSphere(m->c, m->r));
  for (auto _ : state) {
    C a(nullptr, 0);
    a.SetObjectCount((long)spheres.size());
    for (size_t i = 0; i < spheres.size(); ++i)
      a.SetObject((long)i, spheres[i].get());
    a.InitClusters();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_ObjectClusterBuild, KvBoxCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000);
BENCHMARK_TEMPLATE(BM_ObjectClusterBuild, KvBoxCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000000)
    ->Iterations(1);
BENCHMARK_TEMPLATE(BM_ObjectClusterBuild, KvSphereCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(10000)
    ->Arg(100000);
BENCHMARK_TEMPLATE(BM_ObjectClusterBuild, KvSphereCluster)
    ->Unit(benchmark::kMillisecond)
    ->Arg(1000000)
    ->Iterations(1);

KvPointerArray<KvMetaObject *> MemberList(const BuildWorld &w) {
  KvPointerArray<KvMetaObject *> list((long)w.owned.size());
  for (const auto &m : w.owned)
    list.Add(m.get());
  return list;
}

// The meta grid (its cells' cluster trees included) and the meta slabs.
void BM_MetaGridBuild(benchmark::State &state) {
  KvPointerArray<KvMetaObject *> list = MemberList(Members(state.range(0)));
  for (auto _ : state) {
    KvMetaCSEADS a;
    a.Build(nullptr, list, 3, 8, 3, 0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MetaGridBuild)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MetaGridBuild)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

void BM_MetaSlabsBuild(benchmark::State &state) {
  KvPointerArray<KvMetaObject *> list = MemberList(Members(state.range(0)));
  for (auto _ : state) {
    KvMetaTLP a;
    a.Build(nullptr, list, 1, 8, 0);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MetaSlabsBuild)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_MetaSlabsBuild)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

// The blob's tree of bounding spheres (leaves of 16 records, as the blob).
void BM_BSphereTreeBuild(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  std::vector<KvBSphereNode> records(w.owned.size());
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].center = w.owned[i]->c;
    records[i].radius = w.owned[i]->r;
    records[i].squaredRadius = w.owned[i]->r * w.owned[i]->r;
    records[i].id = (long)i;
  }
  for (auto _ : state) {
    KvBSphereTree t;
    t.Build(16, (long)records.size(), records.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BSphereTreeBuild)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_BSphereTreeBuild)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

// The loose octree of spheres, filled one record at a time.
void BM_SphereTreeBuild(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  KvVector3 lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
  for (const KvVector3 &c : w.centres)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], c[a]);
      hi[a] = std::max(hi[a], c[a]);
    }
  for (auto _ : state) {
    KvSTree t(10, lo, hi);
    for (size_t i = 0; i < w.owned.size(); ++i) {
      KvSPoint p;
      p.centre = w.owned[i]->c;
      p.radius = w.owned[i]->r;
      p.id = (long)i;
      t.Insert(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SphereTreeBuild)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SphereTreeBuild)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

// The point k-d tree: the points inserted, then sorted into the tree.
void BM_PointTreeBuild(benchmark::State &state) {
  BuildWorld &w = Members(state.range(0));
  for (auto _ : state) {
    KvNSTree t(8);
    for (size_t i = 0; i < w.centres.size(); ++i) {
      KvNSPoint p;
      p.position = w.centres[i];
      p.id = (long)i;
      t.Insert(p);
    }
    t.Sort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PointTreeBuild)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PointTreeBuild)->Unit(benchmark::kMillisecond)->Arg(1000000)->Iterations(1);

}  // namespace
