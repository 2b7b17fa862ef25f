// The spline surfaces: point evaluations per second of a bicubic patch mesh
// and of rational B-spline surfaces of degree 3 and 10, and rays per second
// through a surface tessellated by the caching engine and by the eager one;
// point tests per second of trimming loops and loop sets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "foundation/random.h"
#include "objects/parametric/bspline.h"
#include "objects/parametric/nurbs.h"
#include "objects/parametric/trimmer.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"

namespace {

KvScene &Scene() {
  static KvScene *scene = [] {
    if (!std::getenv("ZADERIZAZEZUD"))
      setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
    KvScene *s = new KvScene(1024);
    std::fflush(stderr);
    return s;
  }();
  return *scene;
}

// n x n points of a wavy sheet over [0, n - 1]^2, weights between 0.75
// and 1.25.
std::vector<KvVector4> Sheet(long n) {
  std::vector<KvVector4> points;
  for (long b = 0; b < n; b++)
    for (long a = 0; a < n; a++)
      points.emplace_back(a, b, 0.4 * std::sin(0.9 * a) * std::cos(0.7 * b),
                          1.0 + 0.25 * std::sin(double(a + 2 * b)));
  return points;
}

KvObject *Make(const char *type, KvArgList args) {
  KvScene &scene = Scene();
  long handle = scene.NewObject(type, args);
  KvObject *object = scene.GetObject(handle);
  object->Init();
  return object;
}

KvObject *Nurbs(long degree, long caching) {
  const long n = degree + 5;
  std::vector<KvVector4> points = Sheet(n);
  std::vector<double> knots(n + degree + 1);
  KvDefaultKnotVector(n, degree, knots.data());
  KvArgList args;
  for (KvArgType e :
       {KvArgType("size"), KvArgType(n), KvArgType(n), KvArgType("degree"), KvArgType(degree),
        KvArgType(degree), KvArgType("caching"), KvArgType(caching), KvArgType("points"),
        KvArgType(long(points.size()), points.data()), KvArgType("knots"),
        KvArgType(long(knots.size()), knots.data()), KvArgType(long(knots.size()), knots.data())})
    args.Add(e);
  return Make("nurbs", args);
}

void Evaluate(benchmark::State &state, const KvObject &surface) {
  KvVector3 p, sum(0, 0, 0);
  long state32 = 1;
  std::vector<double> params(2048);
  for (double &x : params)
    x = KvMinStdRandom(state32);
  size_t i = 0;
  for (auto _ : state) {
    surface.PParametrize(params[i], params[i + 1], p);
    sum = sum + p;
    i = (i + 2) & 2047;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_BSplineEvaluate(benchmark::State &state) {
  std::vector<KvVector4> points = Sheet(8);
  KvArgList args;
  for (KvArgType e : {KvArgType("size"), KvArgType(8L), KvArgType(8L), KvArgType("points"),
                      KvArgType(long(points.size()), points.data())})
    args.Add(e);
  static KvObject *mesh = Make("bspline", args);
  Evaluate(state, *mesh);
}
BENCHMARK(BM_BSplineEvaluate);

void BM_NURBSEvaluate(benchmark::State &state) {
  KvObject *surface = Nurbs(state.range(0), 0);
  Evaluate(state, *surface);
}
BENCHMARK(BM_NURBSEvaluate)->Arg(3)->Arg(10);

// Rays from above the sheet (7 x 7 units), aimed down at random points of
// its square; argument 1
// tessellates with the caching engine, 0 with the eager one.
void BM_NURBSRays(benchmark::State &state) {
  KvObject *surface = Nurbs(3, state.range(0));
  std::vector<KvRay> rays;
  long seed = 7;
  for (int k = 0; k < 4096; k++) {
    KvVector3 to(7.0 * KvMinStdRandom(seed), 7.0 * KvMinStdRandom(seed), 0.0);
    KvVector3 from = to + KvVector3(KvMinStdRandom(seed) - 0.5, KvMinStdRandom(seed) - 0.5, 4.0);
    KvVector3 d = to - from;
    rays.emplace_back(from, d * (1.0 / d.Length()));
  }
  KvNode node;
  long hits = 0;
  for (auto _ : state)
    for (const KvRay &ray : rays)
      hits += surface->Intersect(ray, node, 1e-6, 1e10);
  state.counters["hit_fraction"] =
      double(hits) / (double(state.iterations()) * double(rays.size()));
  state.SetItemsProcessed(state.iterations() * long(rays.size()));
}
BENCHMARK(BM_NURBSRays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A "nurbs-loop" of one straight degree-1 curve per edge of the closed
// polygon, prepared; flattened at the default tolerance.
KvTrimmer *Loop(const std::vector<KvVector2> &corners) {
  const long c = long(corners.size());
  std::vector<long> size(c, 2), degree(c, 1);
  std::vector<KvVector3> points;
  std::vector<double> knots, lower(c, 0.0), upper(c, 1.0);
  for (long k = 0; k < c; k++) {
    const KvVector2 &a = corners[k], &b = corners[(k + 1) % c];
    points.emplace_back(a.x, a.y, 1.0);
    points.emplace_back(b.x, b.y, 1.0);
    knots.insert(knots.end(), {0.0, 0.0, 1.0, 1.0});
  }
  const KvArgList args = kvbench::Args(
      {"curves", c, "size", KvArgType(c, size.data()), "degree", KvArgType(c, degree.data()),
       "points", KvArgType(long(points.size()), points.data()), "knots",
       KvArgType(long(knots.size()), knots.data()), "min", KvArgType(c, lower.data()), "max",
       KvArgType(c, upper.data())});
  KvScene &scene = Scene();
  KvTrimmer *loop = scene.GetTrimmer(scene.NewTrimmer("nurbs-loop", args));
  loop->Init();
  return loop;
}

// n corners around (cx, cy) at radii between 0.5 r and r; reversed runs
// clockwise.
std::vector<KvVector2> Star(long n, double cx, double cy, double r, bool reversed) {
  std::vector<KvVector2> corners;
  for (long k = 0; k < n; k++) {
    const double a = 2.0 * M_PI * double(k) / double(n);
    const double radius = r * (k % 2 ? 0.5 : 1.0);
    corners.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
  }
  if (reversed)
    std::reverse(corners.begin(), corners.end());
  return corners;
}

void Contain(benchmark::State &state, const KvTrimmer &trimmer) {
  std::vector<double> params(4096);
  long seed = 11;
  for (double &x : params)
    x = KvMinStdRandom(seed);
  long kept = 0;
  size_t i = 0;
  for (auto _ : state) {
    kept += trimmer.IsContaining(params[i], params[i + 1]);
    i = (i + 2) & 4095;
  }
  state.counters["kept_fraction"] = double(kept) / double(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

// A star of 8 or 64 corners over the unit square.
void BM_TrimLoopIsContaining(benchmark::State &state) {
  KvTrimmer *loop = Loop(Star(state.range(0), 0.5, 0.5, 0.5, false));
  Contain(state, *loop);
}
BENCHMARK(BM_TrimLoopIsContaining)->Arg(8)->Arg(64);

// An outline with a hole and an island in the hole, "oriented" (0) or
// "nested" (1).
void BM_TrimLoopSetIsContaining(benchmark::State &state) {
  KvScene &scene = Scene();
  const long first = scene.GetTrimmerCount();
  Loop(Star(16, 0.5, 0.5, 0.5, false));
  Loop(Star(16, 0.5, 0.5, 0.2, true));
  Loop(Star(16, 0.5, 0.5, 0.08, false));
  const long loops[3] = {first, first + 1, first + 2};
  const KvArgList args =
      kvbench::Args({"loops", KvArgType(3L, loops), "type", KvArgType(state.range(0))});
  KvTrimmer *set = scene.GetTrimmer(scene.NewTrimmer("nurbs-loop-set", args));
  set->Init();
  Contain(state, *set);
}
BENCHMARK(BM_TrimLoopSetIsContaining)->Arg(0)->Arg(1);

}  // namespace
