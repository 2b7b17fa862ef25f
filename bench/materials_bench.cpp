// Camera rays shaded by the materials: a lit diffuse hit, a glass sphere
// with Fresnel weights and a blurred mirror of the standard and of the
// physical material, glossy and dispersive "generic" hits, a cartoon hit inside its outline, a
// transparent hit, a translucent reflecting maya-phong hit and a blend of two materials by a
// pattern, each inside a diffuse room lit by a point light.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/support/sphere_hit.h"

namespace {

using kvbench::Args;

class Ball : public KvObject {
 public:
  Ball(KvScene *s, double r, KvMaterial *m) : KvObject(s), radius(r) { material = m; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t;
    if (!HitSphere(ray, KvVector3(0, 0, 0), radius, tmin, tmax, t))
      return 0;
    FillSphereNode(this, ray, node, t, KvVector3(0, 0, 0), radius);
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-radius, -radius, -radius);
    hi = KvVector3(radius, radius, radius);
  }
  double radius;
};

// Rays run along x from x0 in 1000 steps of dx, at height y; `before` makes
// the elements the ball's parameters name (after the room, material 0).
void Shade(benchmark::State &state, const char *type, KvArgList args, double x0 = 0.0,
           double dx = 0.0005, double y = 0.1, void (*before)(KvScene &) = nullptr) {
  KvScene scene(1024);
  long light = scene.NewLight("point", Args({"position", KvVector3(0, 3, -3)}));
  KvPointerArray<KvLight *> lights;
  lights.Add(scene.GetLight(light));
  KvMaterial *room =
      scene.GetMaterial(scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.5, 0.5, 0.5)})));
  if (before)
    before(scene);
  KvMaterial *ball = scene.GetMaterial(scene.NewMaterial(type, args));
  room->lightSet = ball->lightSet = &lights;
  scene.GetInternal()->sceneObjects.Add(new Ball(&scene, 1, ball));
  scene.GetInternal()->sceneObjects.Add(new Ball(&scene, 10, room));
  scene.GetInternal()->changed = 1;
  scene.Initialize();
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  long i = 0;
  for (auto _ : state) {
    double a = x0 + dx * (i++ % 1000);
    KvRay ray(KvVector3(a, y, -4), KvVector3(0, 0, 1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    KvVector3 c;
    node.Light(&scene, c, ch);
    benchmark::DoNotOptimize(c);
  }
}

void BM_DiffuseHit(benchmark::State &state) {
  Shade(state, "diffuse", Args({"kr", KvVector3(0.8, 0.6, 0.4)}));
}
void BM_StandardGlass(benchmark::State &state) {
  Shade(state, "standard",
        Args({"kc", KvVector3(0.1, 0.1, 0.1), "kt", KvVector3(0.9, 0.9, 0.9), "kr",
              KvVector3(0.5, 0.5, 0.5), "kd", 0.1, "IOR", 1.5, "fresnel", 1L, 0.05}));
}
void BM_StandardBlurredMirror(benchmark::State &state) {
  Shade(state, "standard",
        Args({"kc", KvVector3(0.2, 0.2, 0.2), "kr", KvVector3(0.8, 0.8, 0.8), "kb", 0.2}));
}
void BM_PhysicalGlass(benchmark::State &state) {
  Shade(state, "physical",
        Args({"kr", KvVector3(1, 1, 1), "kt", KvVector3(0.9, 0.9, 0.9), "kd", 0.0, "IOR", 1.5,
              "fresnel", 1L, 0.05}));
}
void BM_PhysicalBlurredMirror(benchmark::State &state) {
  Shade(state, "physical", Args({"kr", KvVector3(0.8, 0.8, 0.8), "kd", 0.2, "kb", 0.2}));
}

// A "generic" hit with facing and grazing glossy lobes on both sides, a
// blurred Fresnel mirror and refraction; and a clear glass of three
// indices.
void BM_GenericGlossy(benchmark::State &state) {
  Shade(state, "generic",
        Args({"kdr",
              KvVector3(0.3, 0.2, 0.1),
              "ksr",
              KvVector3(0.2, 0.2, 0.2),
              KvVector3(0.9, 0.9, 0.9),
              "kst",
              KvVector3(0.1, 0.1, 0.1),
              "km",
              0.05,
              "kr",
              KvVector3(0.6, 0.6, 0.6),
              "kt",
              KvVector3(0.3, 0.3, 0.3),
              "kb",
              0.1,
              "IOR",
              1.5,
              "fresnel",
              1L,
              0.05,
              0.0}));
}
void BM_GenericDispersion(benchmark::State &state) {
  Shade(state, "generic",
        Args({"kr", KvVector3(1, 1, 1), "kt", KvVector3(0.95, 0.95, 0.95), "IOR",
              KvVector3(1.45, 1.5, 1.55), "fresnel", 1L, "transmission", 1L}));
}

void BM_CartoonOutline(benchmark::State &state) {
  // Hits near the silhouette, |V . N| from 0.04 to 0.24: inside the outline.
  Shade(state, "cartoon", Args({"line-width", 0.25}), 0.97, 0.000029, 0.0);
}
void BM_TransparentHit(benchmark::State &state) {
  Shade(state, "transparent", Args({"shadowing", 0.3}));
}
void BM_MayaPhongHit(benchmark::State &state) {
  Shade(
      state, "maya-phong",
      Args({"Color", KvVector3(0.8, 0.3, 0.2), "AmbientColor", KvVector3(0.1, 0.1, 0.1),
            "Translucence", 0.3, "ReflectedColor", KvVector3(0.5, 0.5, 0.5), "Reflectivity", 0.4}));
}
// A blend of a red diffuse and a mirror standard material by the "wood"
// pattern's value: every hit shades one or both.
void BM_BlendHit(benchmark::State &state) {
  Shade(state, "blend", Args({"gradient", 0.0, 1L, 1L, 1.0, 2L, 2L, "pattern", 0L}), 0.0, 0.0005,
        0.1, [](KvScene &scene) {
          scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.8, 0.1, 0.1)}));
          scene.NewMaterial("standard", Args({"kr", KvVector3(0.9, 0.9, 0.9)}));
          scene.NewPattern("wood", Args({}));
        });
}

}  // namespace

BENCHMARK(BM_DiffuseHit);
BENCHMARK(BM_StandardGlass);
BENCHMARK(BM_StandardBlurredMirror);
BENCHMARK(BM_PhysicalGlass);
BENCHMARK(BM_PhysicalBlurredMirror);
BENCHMARK(BM_GenericGlossy);
BENCHMARK(BM_GenericDispersion);
BENCHMARK(BM_CartoonOutline);
BENCHMARK(BM_TransparentHit);
BENCHMARK(BM_MayaPhongHit);
BENCHMARK(BM_BlendHit);
