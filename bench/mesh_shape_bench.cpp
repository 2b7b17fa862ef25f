// What a mesh's shape costs its own accelerator: the same number of
// triangles as a strip of 2 x 2 quads along x (as long as the triangle
// count, 2 wide) and as a square grid of quads over 2 x 2, each made by name
// and prepared (its grid built).  The counters give the memory the
// preparation holds (the heap's bytes in use after it, less before) per
// triangle.  The grid has as many cells along every axis: across the
// strip's width a cell is 2 / r wide (r the cube root of a quarter of the
// triangles), so each quad is listed in every cell across, about r times
// where the square's is listed about once.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "objects/meshes/mesh.h"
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

kvbench::MeshArrays Square(long n) {
  kvbench::MeshArrays m;
  const long s = std::lround(std::sqrt(n / 2.0));
  for (long j = 0; j <= s; j++)
    for (long i = 0; i <= s; i++)
      m.points.emplace_back(2.0 * i / s, 2.0 * j / s, 0.0);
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

// Argument 0: triangles; argument 1: 1 for the strip, 0 for the square.
void MeshShape(benchmark::State &state) {
  kvbench::UseBuildData();
  const long n = state.range(0);
  const bool strip = state.range(1) != 0;
  kvbench::MeshArrays arrays = strip ? Strip(n) : Square(n);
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
    ->Unit(benchmark::kMillisecond);

}  // namespace
