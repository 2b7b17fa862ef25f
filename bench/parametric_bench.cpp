// The spline surfaces: point evaluations per second of a bicubic patch mesh
// and of rational B-spline surfaces of degree 3 and 10, and rays per second
// through a surface tessellated by the caching engine and by the eager one.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/random.h"
#include "objects/parametric/bspline.h"
#include "objects/parametric/nurbs.h"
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

}  // namespace
