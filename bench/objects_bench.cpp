// Object intersection kernels: the nearest hits of the sphere, cone,
// cylinder, disc and torus and of blobs of 1, 10 and 1000 elements (hits
// per second, hit and miss, with a transform) and of dense clusters of 1000
// to 8000 overlapping elements, the flat triangle's and the mesh
// triangle's plane test, a 100,000-triangle mesh through its own
// accelerator, the height field's cell walk on a 1024 x 1024 grid, flat and
// curved patches, a boundary's containment and a constructive solid's hits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "foundation/random.h"
#include "objects/meshes/hfield.h"
#include "objects/meshes/mesh.h"
#include "objects/meshes/patch.h"
#include "objects/meshes/triangle.h"
#include "objects/primitives/cone.h"
#include "objects/primitives/cylinder.h"
#include "objects/primitives/disc.h"
#include "objects/primitives/blob.h"
#include "objects/primitives/sphere.h"
#include "objects/primitives/torus.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"

namespace {

using kvbench::Args;

// Rays from above a unit square, some crossing it, spread over a wider one.
std::vector<KvRay> Rays(long n, double spread) {
  std::vector<KvRay> rays;
  long state = 1;
  for (long i = 0; i < n; i++) {
    double x = (KvMinStdRandom(state) - 0.5) * spread, y = (KvMinStdRandom(state) - 0.5) * spread;
    KvVector3 d(0.1 * (KvMinStdRandom(state) - 0.5), 0.1 * (KvMinStdRandom(state) - 0.5), -1);
    rays.emplace_back(KvVector3(x, y, 5), d * (1.0 / d.Length()));
  }
  return rays;
}

// Times the nearest hits of the rays on the object, one pass over them per
// iteration, and returns the hits counted over all the passes.
template <class Object>
long TimeHits(benchmark::State &state, Object &object, const std::vector<KvRay> &rays) {
  KvNode node;
  long hits = 0;
  for (auto _ : state)
    for (const KvRay &ray : rays)
      hits += object.Intersect(ray, node, 1e-6, 1e10);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * long(rays.size()));
  return hits;
}

// The share of the rays that hit, from the hits TimeHits counted.
void CountHitShare(benchmark::State &state, long hits, const std::vector<KvRay> &rays) {
  state.counters["hit_share"] = double(hits) / double(state.iterations() * long(rays.size()));
}

void BM_SphereIntersect(benchmark::State &state) {
  KvTransform t, it;
  t.Scaling(KvVector3(1.5, 1.5, 1.5));
  it.Scaling(KvVector3(1 / 1.5, 1 / 1.5, 1 / 1.5));
  KvSphere sphere(nullptr);
  sphere.lcs = &t;
  sphere.ilcs = &it;
  std::vector<KvRay> rays = Rays(1024, state.range(0) ? 2.0 : 8.0);
  TimeHits(state, sphere, rays);
}
BENCHMARK(BM_SphereIntersect)->Arg(1)->Arg(0)->ArgNames({"mostly_hits"});

// Nearest hits of a cone, cylinder or disc turned on its side (so that the
// rays from above cross its wall), half cut away, scaled by 1.5.
template <class Shape>
void BM_QuadricIntersect(benchmark::State &state) {
  KvTransform turn, scale, t, it;
  turn.RotationAroundX(1.2);
  scale.Scaling(KvVector3(1.5, 1.5, 1.5));
  t = turn * scale;
  KvInvertTransform(t, it);
  Shape shape(nullptr);
  shape.lcs = &t;
  shape.ilcs = &it;
  shape.SetRegion(0.0, 0.75);
  std::vector<KvRay> rays = Rays(1024, state.range(0) ? 2.0 : 8.0);
  long hits = TimeHits(state, shape, rays);
  CountHitShare(state, hits, rays);
}
BENCHMARK_TEMPLATE(BM_QuadricIntersect, KvCylinder)->Arg(1)->Arg(0)->ArgNames({"mostly_hits"});
BENCHMARK_TEMPLATE(BM_QuadricIntersect, KvDisc)->Arg(1)->Arg(0)->ArgNames({"mostly_hits"});

// The cone's region takes a third bound.
void BM_ConeIntersect(benchmark::State &state) {
  KvTransform turn, scale, t, it;
  turn.RotationAroundX(1.2);
  scale.Scaling(KvVector3(1.5, 1.5, 1.5));
  t = turn * scale;
  KvInvertTransform(t, it);
  KvCone cone(nullptr);
  cone.lcs = &t;
  cone.ilcs = &it;
  cone.SetRegion(0.0, 0.75, 0.9);
  std::vector<KvRay> rays = Rays(1024, state.range(0) ? 2.0 : 8.0);
  long hits = TimeHits(state, cone, rays);
  CountHitShare(state, hits, rays);
}
BENCHMARK(BM_ConeIntersect)->Arg(1)->Arg(0)->ArgNames({"mostly_hits"});

// A torus tipped towards the rays, so that they cross its tube and its hole.
void BM_TorusIntersect(benchmark::State &state) {
  KvTransform turn, scale, t, it;
  turn.RotationAroundX(0.6);
  scale.Scaling(KvVector3(0.8, 0.8, 0.8));
  t = turn * scale;
  KvInvertTransform(t, it);
  KvTorus torus(nullptr);
  torus.lcs = &t;
  torus.ilcs = &it;
  std::vector<KvRay> rays = Rays(1024, state.range(0) ? 2.0 : 8.0);
  long hits = TimeHits(state, torus, rays);
  CountHitShare(state, hits, rays);
}
BENCHMARK(BM_TorusIntersect)->Arg(1)->Arg(0)->ArgNames({"mostly_hits"});

// Nearest hits of a blob of n elements spread over the unit square, their
// radii shrinking with their number so that neighbours still merge.
void BM_BlobIntersect(benchmark::State &state) {
  long n = state.range(0);
  KvBlob blob(nullptr);
  long seed = 7;
  double radius = n == 1 ? 1.0 : 1.6 / std::sqrt(double(n));
  for (long i = 0; i < n; i++) {
    KvVector3 c(KvMinStdRandom(seed) - 0.5, KvMinStdRandom(seed) - 0.5,
                0.3 * (KvMinStdRandom(seed) - 0.5));
    blob.AddBlob(n == 1 ? KvVector3(0, 0, 0) : c, radius, 1.0);
  }
  blob.Init();
  std::vector<KvRay> rays = Rays(1024, 1.5);
  KvNode node;
  // The share of rays that hit, from one pass outside the timing.
  long hits = 0;
  for (const KvRay &ray : rays)
    hits += blob.Intersect(ray, node, 1e-6, 1e10);
  for (auto _ : state)
    for (const KvRay &ray : rays)
      benchmark::DoNotOptimize(blob.Intersect(ray, node, 1e-6, 1e10));
  state.SetItemsProcessed(state.iterations() * long(rays.size()));
  state.counters["hit_share"] = double(hits) / double(rays.size());
}
BENCHMARK(BM_BlobIntersect)->Arg(1)->Arg(10)->Arg(1000)->ArgNames({"elements"});

// Nearest hits of an 8 x 8 grid of rays through a dense cluster of n
// overlapping elements (radius 1, strength 3 / n, in a unit cube; threshold
// 0.5): a ray crosses most of the elements, so the time grows with n.
void BM_BlobCluster(benchmark::State &state) {
  long n = state.range(0);
  KvBlob blob(nullptr);
  long seed = 5;
  for (long i = 0; i < n; i++) {
    KvVector3 c(KvMinStdRandom(seed) - 0.5, KvMinStdRandom(seed) - 0.5,
                KvMinStdRandom(seed) - 0.5);
    blob.AddBlob(c, 1.0, 3.0 / double(n));
  }
  blob.Init();
  std::vector<KvRay> rays;
  for (int i = 0; i < 8; i++)
    for (int j = 0; j < 8; j++)
      rays.emplace_back(KvVector3(0.15 * i - 0.525, 0.15 * j - 0.525, 5), KvVector3(0, 0, -1));
  KvNode node;
  for (auto _ : state)
    for (const KvRay &ray : rays)
      benchmark::DoNotOptimize(blob.Intersect(ray, node, 1e-6, 1e10));
  state.SetItemsProcessed(state.iterations() * long(rays.size()));
}
BENCHMARK(BM_BlobCluster)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->ArgNames({"elements"})
    ->Unit(benchmark::kMillisecond);

void BM_TriangleIntersect(benchmark::State &state) {
  KvRVectorInit();
  KvTriangle triangle(nullptr);
  triangle.SetPoints(KvVector3(-0.5, -0.5, 0), KvVector3(0.5, -0.5, 0.1), KvVector3(0, 0.5, 0));
  std::vector<KvRay> rays = Rays(1024, 1.5);
  TimeHits(state, triangle, rays);
}
BENCHMARK(BM_TriangleIntersect);

// A flat patch (the watertight triangle pair) and a curved one (the bilinear
// solve), hit from above.
void BM_PatchIntersect(benchmark::State &state) {
  KvPatch patch(nullptr);
  double lift = state.range(0) ? 0.4 : 0.0;
  patch.SetPoints(KvVector3(-0.5, -0.5, 0), KvVector3(0.5, -0.5, 0), KvVector3(-0.5, 0.5, 0),
                  KvVector3(0.5, 0.5, lift));
  std::vector<KvRay> rays = Rays(1024, 1.5);
  TimeHits(state, patch, rays);
}
BENCHMARK(BM_PatchIntersect)->Arg(0)->Arg(1)->ArgNames({"curved"});

// Containment of points in and around a "box" (a boundary of six patches):
// a test ray through its own accelerator for points within its bounds.
void BM_BoundaryContainment(benchmark::State &state) {
  KvScene scene(1024);
  long h = scene.NewObject("box", Args({"position", KvVector3(-1, -1, -1), KvVector3(1, 1, 1)}));
  KvObject *box = scene.GetObject(h);
  box->Init();
  std::vector<KvVector3> points;
  long seed = 7;
  for (int i = 0; i < 1024; i++)
    points.emplace_back(2.4 * (KvMinStdRandom(seed) - 0.5), 2.4 * (KvMinStdRandom(seed) - 0.5),
                        2.4 * (KvMinStdRandom(seed) - 0.5));
  long inside = 0;
  for (auto _ : state)
    for (const KvVector3 &p : points)
      inside += box->IsContaining(p);
  benchmark::DoNotOptimize(inside);
  state.SetItemsProcessed(state.iterations() * long(points.size()));
}
BENCHMARK(BM_BoundaryContainment);

// Nearest hits of a box minus a sphere: both operands' crossing lists and
// the keep rules per ray.
void BM_SolidIntersect(benchmark::State &state) {
  KvScene scene(1024);
  long box = scene.NewObject(
      "box", Args({"position", KvVector3(-0.5, -0.5, -0.5), KvVector3(0.5, 0.5, 0.5)}));
  KvTransform up;
  up.Identity();
  up.m[11] = 0.5;
  scene.TransformBegin(up);
  long ball = scene.NewObject("sphere", Args({"radius", 0.4}));
  scene.TransformEnd();
  long h = scene.NewObject("solid", Args({"type", "difference", "solids", box, ball}));
  KvObject *solid = scene.GetObject(h);
  solid->Init();
  std::vector<KvRay> rays = Rays(1024, 1.5);
  TimeHits(state, *solid, rays);
}
BENCHMARK(BM_SolidIntersect);

// A wavy grid of cells x cells quadrilaterals over [-1, 1]^2.
KvMesh *Grid(long cells) {
  KvMesh *mesh = new KvMesh(nullptr);
  long side = cells + 1;
  std::vector<KvVector3> points;
  for (long j = 0; j < side; j++)
    for (long i = 0; i < side; i++) {
      double x = 2.0 * i / cells - 1, y = 2.0 * j / cells - 1;
      points.emplace_back(x, y, 0.1 * std::sin(5 * x) * std::cos(4 * y));
    }
  std::vector<long> sizes(cells * cells, 4), idx;
  for (long j = 0; j < cells; j++)
    for (long i = 0; i < cells; i++) {
      long a = j * side + i;
      idx.insert(idx.end(), {a, a + 1, a + side + 1, a + side});
    }
  std::vector<long> zeros(idx.size(), 0);
  KvVector3 up(0, 0, 1);
  KvVector2 uv(0, 0);
  mesh->SetPoints(long(points.size()), points.data());
  mesh->SetNormals(1, &up);
  mesh->SetTextures(1, &uv);
  mesh->SetFaces(long(sizes.size()), sizes.data(), idx.data(), zeros.data(), zeros.data());
  return mesh;
}

void BM_MeshTriangleIntersect(benchmark::State &state) {
  KvMesh *mesh = Grid(1);
  mesh->Init();
  KvObject *triangle = mesh->GetTriangle(0);
  std::vector<KvRay> rays = Rays(1024, 3.0);
  TimeHits(state, *triangle, rays);
  delete mesh;
}
BENCHMARK(BM_MeshTriangleIntersect);

void BM_Mesh100kIntersect(benchmark::State &state) {
  KvMesh *mesh = Grid(224);
  mesh->Init();
  std::vector<KvRay> rays = Rays(4096, 2.2);
  TimeHits(state, *mesh, rays);
  delete mesh;
}
BENCHMARK(BM_Mesh100kIntersect);

void BM_Mesh100kBuild(benchmark::State &state) {
  KvMesh *mesh = Grid(224);
  for (auto _ : state)
    mesh->Init();
  delete mesh;
}
BENCHMARK(BM_Mesh100kBuild)->Unit(benchmark::kMillisecond);

// Rays per second on a 1024 x 1024 height field of rolling hills: from
// above (arg 0: a few cells per ray) or grazing at a low angle across it
// (arg 1: long walks).
void BM_HFieldIntersect(benchmark::State &state) {
  const long n = 1024;
  std::vector<double> h(n * n);
  for (long j = 0; j < n; j++)
    for (long i = 0; i < n; i++) {
      double x = double(i) / (n - 1), y = double(j) / (n - 1);
      h[j * n + i] = 0.05 * std::sin(17 * x) * std::cos(13 * y) + 0.02 * std::sin(71 * x + 53 * y);
    }
  KvHField field(nullptr);
  field.SetSize(n, n);
  field.SetPoints(h.data());
  field.Init();
  std::vector<KvRay> rays;
  long seed = 3;
  for (long k = 0; k < 4096; k++) {
    double x = KvMinStdRandom(seed), y = KvMinStdRandom(seed), a = 6.283 * KvMinStdRandom(seed);
    KvVector3 o, d;
    if (state.range(0) == 0) {
      o = KvVector3(x, y, 1.0);
      d = KvVector3(0.05 * std::cos(a), 0.05 * std::sin(a), -1.0);
    } else {
      o = KvVector3(-0.05, y, 0.08);
      d = KvVector3(1.0, 0.3 * (KvMinStdRandom(seed) - 0.5), -0.04 - 0.1 * x);
    }
    rays.emplace_back(o, d * (1.0 / d.Length()));
  }
  TimeHits(state, field, rays);
}
BENCHMARK(BM_HFieldIntersect)->Arg(0)->Arg(1)->ArgNames({"grazing"});

}  // namespace
