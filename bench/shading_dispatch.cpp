// A reflected ray through the scene functions: nearest hit, "Pixel-D"
// bookkeeping, path bracket and the material call, with and without the
// ray-colour caches.
#include <benchmark/benchmark.h>

#include <cmath>

#include "gi/default_interface.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

class Ball : public KvObject {
 public:
  explicit Ball(KvScene *s) : KvObject(s) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double b = Dot(ray.origin, ray.direction);
    double disc = b * b - (Dot(ray.origin, ray.origin) - 1.0);
    if (disc < 0)
      return 0;
    double t = -b - std::sqrt(disc);
    if (t < tmin || t > tmax)
      return 0;
    node.object = this;
    node.material = material;
    node.distance = t;
    node.origin = ray.origin;
    node.point = node.geometricPoint = ray.origin + ray.direction * t;
    node.normal = node.geometricNormal = node.point;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-1, -1, -1);
    hi = KvVector3(1, 1, 1);
  }
};

class Flat : public KvMaterial {
 public:
  explicit Flat(KvScene *s) : KvMaterial(s) {}
  KvVector3 &Light(const KvNode &node, KvVector3 &c, double &alpha, long) override {
    c = KvVector3(0.5, 0.5, 0.5) * (1.0 - node.normal.z);
    alpha = 1;
    return c;
  }
};

void TraceRays(benchmark::State &state, bool cached) {
  KvScene scene(1024);
  auto *di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L));
  if (cached) {
    di->cacheCount = 16;
    di->cacheSize = 64;
    di->cacheMinTolerance = 0.01;
    di->cacheMaxTolerance = 0.05;
    di->cacheKeyScale = 2 / 0.05;
  }
  Ball *ball = new Ball(&scene);
  ball->material = new Flat(&scene);
  scene.GetInternal()->sceneObjects.Add(ball);
  scene.Initialize();
  long ch = scene.ChannelOpen(1, KvVector3(1, 1, 1));
  KvVector3 c;
  long i = 0;
  for (auto _ : state) {
    double a = 0.001 * (i++ % 1000);
    KvRay ray(KvVector3(std::sin(a), 0.1, -4), KvVector3(0, 0, 1));
    KvTrace(&scene, ray, c, ch);
    benchmark::DoNotOptimize(c);
  }
}

void BM_TraceShade(benchmark::State &state) { TraceRays(state, false); }
void BM_TraceShadeCached(benchmark::State &state) { TraceRays(state, true); }

}  // namespace

BENCHMARK(BM_TraceShade);
BENCHMARK(BM_TraceShadeCached);
