// What a mesh's shape costs its own accelerator: the same number of
// triangles as a strip of 2 x 2 quads along x (as long as the triangle
// count, 2 wide) and as a square grid of quads over 2 x 2, flat, rough,
// tilted or folded, each made by name and prepared (its grid built).  The
// counters give the memory the preparation holds (the heap's bytes in use
// after it, less before) per triangle.  Along an axis the triangles span
// (the strip's width, the rough square's height) or the mesh is flat
// along, the grid keeps one cell or a few, and gives the cells that frees
// to the other axes (a flat axis the square root of them), so every shape
// lists each triangle one to two times.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "objects/meshes/mesh.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"

namespace {

kvbench::MeshArrays Strip(long n) {
  kvbench::MeshArrays m;
  const long quads = n / 2;
  for (long i = 0; i <= quads; i++) {
    m.points.emplace_back(2.0 * i, 0.0, 0.0);
    m.points.emplace_back(2.0 * i, 2.0, 0.0);
  }
  for (long i = 0; i < quads; i++) {
    long a = 2 * i, b = a + 2, c = a + 3, d = a + 1;
    m.sizes.insert(m.sizes.end(), {3, 3});
    m.idx.insert(m.idx.end(), {a, b, c, a, c, d});
  }
  return m;
}

// Shapes of the square grid's heights.
enum Surface { kFlat, kRough, kTilted, kFolded };

// A square grid of quads over 2 x 2, s quads a side; a rough one's heights
// alternate between neighbours (relief ((7 i + 13 j) mod 5) / s), so that
// nearly every triangle spans much of the surface's height; a tilted one
// rises by half its width, a folded one by half its width to a fold across
// its middle.
kvbench::MeshArrays Square(long n, Surface surface = kFlat, double relief = 0.0) {
  kvbench::MeshArrays m;
  const long s = std::lround(std::sqrt(n / 2.0));
  for (long j = 0; j <= s; j++)
    for (long i = 0; i <= s; i++) {
      const double x = 2.0 * i / s, y = 2.0 * j / s;
      double z = 0.0;
      if (surface == kRough)
        z = relief * (double)((7 * i + 13 * j) % 5) / (double)s;
      else if (surface == kTilted)
        z = 0.5 * x;
      else if (surface == kFolded)
        z = 0.5 * std::fabs(x - 1.0);
      m.points.emplace_back(x, y, z);
    }
  for (long j = 0; j < s; j++)
    for (long i = 0; i < s; i++) {
      long a = j * (s + 1) + i, b = a + 1, c = a + s + 2, d = a + s + 1;
      m.sizes.insert(m.sizes.end(), {3, 3});
      m.idx.insert(m.idx.end(), {a, b, c, a, c, d});
    }
  return m;
}

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Argument 0: triangles; argument 1: 1 for the strip, 0 for the square,
// 2 for the rough square of relief 0.05 and 3 of relief 50, 4 for the
// tilted square and 5 for the folded one.
kvbench::MeshArrays Shaped(long n, long shape) {
  return shape == 1   ? Strip(n)
         : shape == 2 ? Square(n, kRough, 0.05)
         : shape == 3 ? Square(n, kRough, 50.0)
         : shape == 4 ? Square(n, kTilted)
         : shape == 5 ? Square(n, kFolded)
                      : Square(n);
}

void MeshShape(benchmark::State &state) {
  kvbench::UseBuildData();
  const long n = state.range(0);
  const long shape = state.range(1);
  kvbench::MeshArrays arrays = Shaped(n, shape);
  KvArgList args = arrays.Args();
  double bytes = 0.0;
  for (auto _ : state) {
    KvScene scene(1024);
    size_t before = HeapInUse();
    char type[] = "mesh";
    KvMesh *mesh = static_cast<KvMesh *>(scene.GetObject(scene.NewObject(type, args)));
    {
      kvbench::QuietStderr quiet;
      mesh->Init();
    }
    bytes = double(HeapInUse() - before);
  }
  state.counters["bytes_per_triangle"] = bytes / double(n);
  state.counters["MB"] = bytes / 1e6;
}

BENCHMARK(MeshShape)
    ->Args({62500, 0})
    ->Args({62500, 1})
    ->Args({250000, 0})
    ->Args({250000, 1})
    ->Args({250000, 4})
    ->Args({250000, 5})
    ->Unit(benchmark::kMillisecond);

// The flat and rough squares at a quarter, a half and a whole million
// triangles (build time is the benchmark's time).
BENCHMARK(MeshShape)
    ->ArgsProduct({{250000, 500000, 1000000}, {0, 2, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// What the shape costs a ray: camera rays onto the square from above and
// aside (most hit), and random rays from round it (as argument 1 above:
// 0 flat, 2 rough of relief 0.05, 3 of relief 50, 1 the strip).
void MeshShapeRays(benchmark::State &state) {
  kvbench::UseBuildData();
  const long n = state.range(0);
  const long shape = state.range(1);
  kvbench::MeshArrays arrays = Shaped(n, shape);
  KvArgList args = arrays.Args();
  KvScene scene(1024);
  char type[] = "mesh";
  KvMesh *mesh = static_cast<KvMesh *>(scene.GetObject(scene.NewObject(type, args)));
  {
    kvbench::QuietStderr quiet;
    mesh->Init();
  }
  const KvVector3 centre = shape == 1 ? KvVector3(0.5 * n, 1, 0) : KvVector3(1, 1, 0);
  const double reach = shape == 1 ? 0.5 * n : 1.0;
  std::vector<KvRay> rays =
      state.range(2)
          ? kvbench::RandomRays(centre - KvVector3(reach, 1, 1), centre + KvVector3(reach, 1, 1), 3)
          : kvbench::CameraRays(centre + KvVector3(-0.6, -1.2, 1.5), centre);
  size_t i = 0;
  long hits = 0;
  KvNode node;
  // The walk's tables are made on the first ray.
  mesh->Intersect(rays[0], node, 1e-6, 1e10);
  for (auto _ : state) {
    hits += mesh->Intersect(rays[i], node, 1e-6, 1e10) != 0;
    if (++i == rays.size())
      i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * (double)hits / (double)state.iterations();
}

BENCHMARK(MeshShapeRays)->ArgsProduct({{250000, 1000000}, {0, 2, 3}, {0, 1}});
