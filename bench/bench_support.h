// Helpers shared by the benchmarks: the build's data folder for runs made
// without ZADERIZAZEZUD, the noise tables read from it, and parameter lists
// written in a row, and a guard that keeps progress lines out of a measure.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/noise.h"
#include "foundation/vector.h"
#include "scene/ray.h"

namespace kvbench {

// Benchmarks run from the build tree, where "noise.dat" is generated.
inline void UseBuildData() {
  if (!std::getenv("ZADERIZAZEZUD"))
    setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
}

inline void LoadTables() {
  UseBuildData();
  KvNoiseInit();
}

// Sends stderr to /dev/null while it lives: the progress lines are not
// part of the measure.
class QuietStderr {
 public:
  QuietStderr() : saved_(stderr) { stderr = std::fopen("/dev/null", "w"); }
  ~QuietStderr() {
    std::fclose(stderr);
    stderr = saved_;
  }
  QuietStderr(const QuietStderr &) = delete;
  QuietStderr &operator=(const QuietStderr &) = delete;

 private:
  FILE *saved_;
};

inline KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

// Arrays of a mesh made by name: points, one normal and texture vertex, and
// triangles.
struct MeshArrays {
  std::vector<KvVector3> points;
  std::vector<long> sizes, idx, zeros;
  KvVector3 up{0, 0, 1};
  KvVector2 uv{0, 0};

  KvArgList Args() {
    zeros.assign(idx.size(), 0);
    KvArgList args(0, 0);
    args.Add(KvArgType("points"));
    args.Add(KvArgType(long(points.size()), points.data()));
    args.Add(KvArgType("normals"));
    args.Add(KvArgType(1L, &up));
    args.Add(KvArgType("textures"));
    args.Add(KvArgType(1L, &uv));
    args.Add(KvArgType("faces"));
    args.Add(KvArgType(long(sizes.size())));
    args.Add(KvArgType(long(sizes.size()), sizes.data()));
    args.Add(KvArgType(long(idx.size()), idx.data()));
    args.Add(KvArgType(long(zeros.size()), zeros.data()));
    args.Add(KvArgType(long(zeros.size()), zeros.data()));
    return args;
  }
};

// 208 x 240 quads between the poles' rings of a sphere of radius 30 with
// ripples of 3 (99,840 triangles).
inline MeshArrays DisplacedSphere() {
  MeshArrays m;
  const long across = 208, down = 240;
  for (long j = 0; j <= down; ++j) {
    double theta = 3.141592653589793 * (j + 0.5) / (down + 1);
    for (long i = 0; i < across; ++i) {
      double phi = 6.283185307179586 * i / across;
      double r = 30.0 + 3.0 * std::sin(6.0 * theta) * std::cos(5.0 * phi);
      m.points.emplace_back(r * std::sin(theta) * std::cos(phi),
                            r * std::sin(theta) * std::sin(phi), r * std::cos(theta));
    }
  }
  for (long j = 0; j < down; ++j)
    for (long i = 0; i < across; ++i) {
      long a = j * across + i, b = j * across + (i + 1) % across;
      m.sizes.insert(m.sizes.end(), {3, 3});
      m.idx.insert(m.idx.end(), {a, b, b + across, a, b + across, a + across});
    }
  return m;
}

// Camera rays over a 512 x 512 image, row by row.
inline std::vector<KvRay> CameraRays(const KvVector3 &eye, const KvVector3 &target) {
  std::vector<KvRay> rays;
  KvVector3 f = (target - eye).Normalize();
  KvVector3 up(0, 0, 1);
  if (std::fabs(f.z) > 0.9)
    up = KvVector3(0, 1, 0);
  KvVector3 rt(f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x);
  rt.Normalize();
  KvVector3 u(rt.y * f.z - rt.z * f.y, rt.z * f.x - rt.x * f.z, rt.x * f.y - rt.y * f.x);
  const int n = 512;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double sx = (i + 0.5) / n - 0.5, sy = (j + 0.5) / n - 0.5;
      rays.emplace_back(eye, (f + rt * (0.7 * sx) + u * (0.7 * sy)).Normalize());
    }
  return rays;
}

// Rays from random points of the box lo-hi in random directions.
inline std::vector<KvRay> RandomRays(const KvVector3 &lo, const KvVector3 &hi, unsigned seed) {
  std::vector<KvRay> rays;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::normal_distribution<double> g(0.0, 1.0);
  for (int i = 0; i < 262144; ++i) {
    KvVector3 o(lo.x + u(rng) * (hi.x - lo.x), lo.y + u(rng) * (hi.y - lo.y),
                lo.z + u(rng) * (hi.z - lo.z));
    rays.emplace_back(o, KvVector3(g(rng), g(rng), g(rng)).Normalize());
  }
  return rays;
}

}  // namespace kvbench
