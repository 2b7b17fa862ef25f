// The "mesh" object itself: nearest hits per second of its own walk (a
// 224 x 224 quad height field of 100,352 triangles, also moved far from
// the origin, and a 99,840-triangle displaced sphere, camera-like and
// random rays, and the random rays' secondary rays: reflected, refracted
// and towards a light, each starting on its hit) and the time from the
// object's creation by name through the first trace (its preparation
// included).
#include "bench_support.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "objects/meshes/mesh.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// 224 x 224 quads of a rippled height field over [-50, 50]^2.
kvbench::MeshArrays HeightField() {
  kvbench::MeshArrays m;
  const int n = 224;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double x = -50.0 + 100.0 * i / n, y = -50.0 + 100.0 * j / n;
      m.points.emplace_back(x, y, 5.0 * std::sin(x * 0.2) * std::cos(y * 0.15));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      long a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      m.sizes.insert(m.sizes.end(), {3, 3});
      m.idx.insert(m.idx.end(), {a, b, c, a, c, d});
    }
  return m;
}

KvScene &Scene() {
  static KvScene *scene = [] {
    if (!std::getenv("ZADERIZAZEZUD"))
      setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
    return new KvScene(1024);
  }();
  return *scene;
}

// A prepared mesh made by name (not added to the scene).
KvMesh *MakeMesh(kvbench::MeshArrays arrays) {
  char type[] = "mesh";
  KvArgList args = arrays.Args();
  KvMesh *mesh = static_cast<KvMesh *>(Scene().GetObject(Scene().NewObject(type, args)));
  std::fflush(stderr);
  mesh->Init();
  std::fflush(stderr);
  return mesh;
}

KvMesh &Field() {
  static KvMesh *m = MakeMesh(HeightField());
  return *m;
}

KvMesh &Sphere() {
  static KvMesh *m = MakeMesh(kvbench::DisplacedSphere());
  return *m;
}

// For each random ray that hits: the reflected ray, the ray refracted with
// index 1.5 (when it leaves) and the ray towards a light above, each from
// the hit point with the hit triangle as its last hit.
std::vector<KvRay> SecondaryRays(KvMesh &mesh, const std::vector<KvRay> &primary) {
  std::vector<KvRay> rays;
  const KvVector3 light(20, -40, 80);
  for (const KvRay &ray : primary) {
    KvNode node;
    if (!mesh.Intersect(ray, node, 1e-6, 1e10))
      continue;
    const KvVector3 &d = ray.direction;
    KvVector3 n = node.geometricNormal;
    double c = -(n.x * d.x + n.y * d.y + n.z * d.z);
    if (c < 0) {
      n = n * -1.0;
      c = -c;
    }
    KvRay reflected(node.point, d + n * (2.0 * c));
    const double eta = 1.0 / 1.5, k = 1.0 - eta * eta * (1.0 - c * c);
    KvRay toLight(node.point, (light - node.point).Normalize());
    reflected.lastHit = toLight.lastHit = node.object;
    rays.push_back(reflected);
    if (k >= 0.0) {
      KvRay refracted(node.point, d * eta + n * (eta * c - std::sqrt(k)));
      refracted.lastHit = node.object;
      rays.push_back(refracted);
    }
    rays.push_back(toLight);
  }
  return rays;
}

void Run(benchmark::State &state, KvMesh &mesh, const std::vector<KvRay> &rays) {
  size_t i = 0;
  long hits = 0;
  KvNode node;
  for (auto _ : state) {
    hits += mesh.Intersect(rays[i], node, 1e-6, 1e10) != 0;
    if (++i == rays.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
}

void BM_MeshObjectCoherent(benchmark::State &state) {
  static std::vector<KvRay> rays =
      kvbench::CameraRays(KvVector3(-40, -120, 60), KvVector3(0, 0, 0));
  Run(state, Field(), rays);
}
BENCHMARK(BM_MeshObjectCoherent);

void BM_MeshObjectRandom(benchmark::State &state) {
  static std::vector<KvRay> rays =
      kvbench::RandomRays(KvVector3(-50, -50, -5), KvVector3(50, 50, 5), 2);
  Run(state, Field(), rays);
}
BENCHMARK(BM_MeshObjectRandom);

// The height field and its rays moved 1e6 along x, where the mesh keeps its
// points about an anchor of its own and takes each ray's origin into that
// frame: beside the two above, what a far mesh pays over a near one.
const KvVector3 kFarOffset(1e6, 0, 0);

KvMesh &FarField() {
  static KvMesh *m = [] {
    kvbench::MeshArrays arrays = HeightField();
    for (KvVector3 &p : arrays.points)
      p = p + kFarOffset;
    return MakeMesh(arrays);
  }();
  return *m;
}

std::vector<KvRay> MovedFar(std::vector<KvRay> rays) {
  for (KvRay &ray : rays)
    ray.origin = ray.origin + kFarOffset;
  return rays;
}

void BM_MeshObjectFarCoherent(benchmark::State &state) {
  static std::vector<KvRay> rays =
      MovedFar(kvbench::CameraRays(KvVector3(-40, -120, 60), KvVector3(0, 0, 0)));
  Run(state, FarField(), rays);
}
BENCHMARK(BM_MeshObjectFarCoherent);

void BM_MeshObjectFarRandom(benchmark::State &state) {
  static std::vector<KvRay> rays =
      MovedFar(kvbench::RandomRays(KvVector3(-50, -50, -5), KvVector3(50, 50, 5), 2));
  Run(state, FarField(), rays);
}
BENCHMARK(BM_MeshObjectFarRandom);

void BM_MeshObjectSecondary(benchmark::State &state) {
  static std::vector<KvRay> rays =
      SecondaryRays(Field(), kvbench::RandomRays(KvVector3(-50, -50, 5), KvVector3(50, 50, 30), 4));
  Run(state, Field(), rays);
}
BENCHMARK(BM_MeshObjectSecondary);

void BM_SphereMeshRandom(benchmark::State &state) {
  static std::vector<KvRay> rays =
      kvbench::RandomRays(KvVector3(-33, -33, -33), KvVector3(33, 33, 33), 3);
  Run(state, Sphere(), rays);
}
BENCHMARK(BM_SphereMeshRandom);

void BM_SphereMeshSecondary(benchmark::State &state) {
  static std::vector<KvRay> rays = SecondaryRays(
      Sphere(), kvbench::RandomRays(KvVector3(-60, -60, -60), KvVector3(60, 60, 60), 5));
  Run(state, Sphere(), rays);
}
BENCHMARK(BM_SphereMeshSecondary);

// From the arrays to the first trace: the object made by name in a new
// scene, then the scene's first trace, which prepares it.
void BM_SceneMeshBuild(benchmark::State &state) {
  if (!std::getenv("ZADERIZAZEZUD"))
    setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
  kvbench::MeshArrays arrays = kvbench::DisplacedSphere();
  KvArgList args = arrays.Args();
  KvRay ray(KvVector3(0, -160, 20), KvVector3(0, 1, 0));
  char type[] = "mesh";
  for (auto _ : state) {
    state.PauseTiming();
    KvScene *scene = new KvScene(1024);
    std::fflush(stderr);
    state.ResumeTiming();
    scene->AddObject(scene->NewObject(type, args));
    KvNode node;
    benchmark::DoNotOptimize(scene->Trace(ray, node, 1e-6, 1e10));
    state.PauseTiming();
    std::fflush(stderr);
    delete scene;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (long)arrays.sizes.size());
}
BENCHMARK(BM_SceneMeshBuild)->Unit(benchmark::kMillisecond);

}  // namespace
