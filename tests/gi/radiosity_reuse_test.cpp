// Irradiance gathering and reuse: early exits, ray counts, the bounce
// context of the gathering, reuse and interpolation of cached samples.
#include <cmath>
#include <cstdlib>

#include "gi/rad_tree.h"
#include "gi/radiosity_reuse.h"
#include "gi_fixture.h"
#include "materials/material.h"
#include "scene/node.h"
#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/ray.h"

using namespace gitest;

namespace {

// White diffuse bounce that notes the gathering context it is called in.
struct WhiteMaterial : KvMaterial {
  using KvMaterial::KvMaterial;
  long calls = 0;
  long bounceSeen = -1, traceDepthSeen = -1;
  KvVector3 &Diffuse(const KvNode &, KvVector3 &color, long channel) override {
    calls++;
    KvDefaultInterface *d = KvGetDefaultInterface(scene);
    scene->GetTAG(channel, d->radiosityDepthTag, bounceSeen);
    traceDepthSeen = d->traceDepth;
    color = KvVector3(1, 1, 1);
    return color;
  }
};

// The plane z = 1, hit from below.
struct Ceiling : KvObject {
  using KvObject::KvObject;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    if (!(ray.direction.z > 0.0))
      return 0;
    double t = (1.0 - ray.origin.z) / ray.direction.z;
    if (t < tmin || t > tmax)
      return 0;
    node.object = this;
    node.material = material;
    node.distance = t;
    node.origin = ray.origin;
    node.point = ray.origin + ray.direction * t;
    node.geometricPoint = node.point;
    node.normal = node.geometricNormal = KvVector3(0, 0, -1);
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-100, -100, 1);
    hi = KvVector3(100, 100, 1);
  }
};

struct CeilingFactory : KvObjectFactory {
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &) override { return new Ceiling(scene); }
};

struct LitScene : RecordingScene {
  WhiteMaterial *white;
  LitScene(const KvArgList &settings) {
    Make(settings);
    white = new WhiteMaterial(&scene);
    // The "sphere" type builds the ceiling in this scene.
    KvInternalScene *s = scene.GetInternal();
    long index = s->objectNames.GetSymbol("sphere")->GetValue();
    delete s->objectFactories[index];
    s->objectFactories[index] = new CeilingFactory(&scene);
    long handle = scene.NewObject("sphere", KvArgList());
    scene.GetObject(handle)->SetMaterial(white);
    scene.AddObject(handle);
    scene.Initialize();
  }
  KvVector3 Reuse(long bounce = 0, double w = 1.0) {
    scene.SetTAG(0, Default()->radiosityDepthTag, bounce);
    KvVector3 E(7, 7, 7);
    KvRadiosityReuse(&scene, KvVector3(0, 0, 0), KvVector3(0, 0, 3), E, 0, 0, w);
    return E;
  }
};

TEST(RadiosityReuse, DisabledOrFaintPathsGetNothing) {
  LitScene off{KvArgList()};
  EXPECT_EQ(off.Reuse(), KvVector3());
  EXPECT_EQ(off.Default()->irradianceRoot, nullptr);
  LitScene faint(List({"radiosity-depth", 1L}));
  faint.scene.ADCBegin(0, KvVector3(0.1, 0.1, 0.1));  // a = 0.1 <= t / 2
  EXPECT_EQ(faint.Reuse(), KvVector3());
  EXPECT_EQ(faint.white->calls, 0);
}

TEST(RadiosityReuse, NeededBelowTheSceneDepthOnly) {
  // The channel's bounce against "radiosity-depth" 2: gathered below it
  // only, the bounce read handed back.
  LitScene s(List({"radiosity-depth", 2L}));
  for (long bounce : {-1L, 0L, 1L, 2L, 3L}) {
    s.scene.SetTAG(0, s.Default()->radiosityDepthTag, bounce);
    long read = 99;
    EXPECT_EQ(KvRadiosityReuseNeeded(&s.scene, 0, read), bounce < 2) << bounce;
    EXPECT_EQ(read, bounce);
  }
}

TEST(RadiosityReuse, NewSampleGathersOverTheHemisphereAndIsThenReused) {
  LitScene s(List({"radiosity-depth", 1L, 6L}));
  KvVector3 first = s.Reuse();
  EXPECT_EQ(s.white->calls, 100);  // N = 5: 20 x 5 directions
  EXPECT_EQ(s.white->bounceSeen, 1);
  EXPECT_EQ(s.white->traceDepthSeen, 7);
  long bounce = -1;
  s.scene.GetTAG(0, s.Default()->radiosityDepthTag, bounce);
  EXPECT_EQ(bounce, 0);
  EXPECT_EQ(s.Default()->traceDepth, 4);
  // Every direction reaches the white ceiling; only the horizon factor dims it.
  EXPECT_GT(first.x, 0.9);
  EXPECT_LE(first.x, 1.0);
  KvRadTree *root = s.Default()->irradianceRoot;
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->sampleCount, 1);
  EXPECT_EQ(root->samples->depth, 0);
  EXPECT_FLOAT_EQ(root->samples->weight, 1.0f);
  EXPECT_GT(root->samples->radius, 1.0f);  // harmonic mean of distances above 1
  // The same point again: the cached sample answers, no ray is traced.
  KvVector3 again = s.Reuse();
  EXPECT_EQ(s.white->calls, 100);
  EXPECT_NEAR(again.x, first.x, 1e-6);
}

TEST(RadiosityReuse, DeeperBouncesAndStratifiedPassesUseFewerRays) {
  LitScene deep(List({"radiosity-depth", 2L}));
  deep.Reuse(1);
  EXPECT_EQ(deep.white->calls, 36);  // m = 50, N = 3
  LitScene strat(List({"radiosity-depth", 1L, "radiosity-sampling", "stratified"}));
  strat.Reuse();
  EXPECT_EQ(strat.white->calls % 36, 0);  // passes of 36 rays until two agree
  EXPECT_GE(strat.white->calls, 72);
  // A threshold of 0 never agrees: the refinement stops at its cap.
  LitScene never(
      List({"radiosity-depth", 1L, "radiosity-sampling", 1L, "radiosity-threshold", 0.0}));
  KvVector3 E = never.Reuse();
  EXPECT_TRUE(std::isfinite(E.x));
  EXPECT_GT(never.white->calls, 72);
  EXPECT_LT(never.white->calls, 20000);
  // At the samples' ceiling each refining pass doubles the count, but a
  // pass casts at most 4096 rays: 1936 + 1936 + 5 x 4096 in all, where the
  // doubling alone casts 130388.
  LitScene most(List({"radiosity-depth", 1L, "radiosity-samples", 4096L, "radiosity-sampling",
                      1L, "radiosity-threshold", 0.0}));
  E = most.Reuse();
  EXPECT_TRUE(std::isfinite(E.x));
  EXPECT_EQ(most.white->calls, 1936 + 1936 + 5 * 4096);
}

TEST(RadiosityReuse, APathWeighingMoreThanACameraRayGathersAsOne) {
  // A path's weight above 1 (factors such as a "kt" of 51053057 along it)
  // sizes the gather as a camera ray's does; below 1 it thins it.  Unbounded,
  // the last weight asks for a 16384 x 4096 grid, 67 million rays.
  struct Case {
    KvVector3 weight;
    long calls;
  } cases[] = {{KvVector3(0.8, 0.8, 0.8), 64},
               {KvVector3(1, 1, 1), 100},
               {KvVector3(2, 2, 2), 100},
               {KvVector3(1e3, 1e3, 1e3), 100},
               {KvVector3(51053057, -3.8125, -3.90625), 100}};
  for (const Case &c : cases) {
    LitScene s(List({"radiosity-depth", 1L}));
    s.scene.ADCBegin(0, c.weight);
    KvVector3 E = s.Reuse();
    EXPECT_EQ(s.white->calls, c.calls) << c.weight.x;
    EXPECT_GT(E.x, 0.9) << c.weight.x;
  }
  // Nor does it tighten the stratified passes' agreement: a heavy path
  // refines as often as a camera ray.
  long calls[2];
  for (int heavy = 0; heavy < 2; heavy++) {
    LitScene s(List({"radiosity-depth", 1L, "radiosity-sampling", "stratified"}));
    s.scene.ADCBegin(0, KvVector3(heavy ? 4.0 : 1.0, 0, 0));
    std::srand(7);
    s.Reuse();
    calls[heavy] = s.white->calls;
  }
  EXPECT_EQ(calls[0], calls[1]);
}

KvRadSample Cached(KvVector3 pos, KvVector3 normal, double irradiance, float radius) {
  KvRadSample r;
  r.position = pos;
  r.normal = normal;
  r.irradiance = KvVector3(irradiance, irradiance, irradiance);
  r.radius = radius;
  r.invRadius = 1.0f / radius;
  r.weight = 1.0f;
  return r;
}

TEST(RadiosityReuse, CachedSamplesInterpolateByDistanceAndFacing) {
  LitScene s(List({"radiosity-depth", 1L, "radiosity-reuse-distance", 0.25, 10.0, 2.0}));
  KvDefaultInterface *d = s.Default();
  d->irradianceRoot = new KvRadTree(KvVector3(-10, -10, -10), KvVector3(10, 10, 10), 20);
  d->irradianceRoot->Insert(Cached(KvVector3(0.5, 0, 0), KvVector3(0, 0, 1), 2.0, 1.0f));
  d->irradianceRoot->Insert(
      Cached(KvVector3(0, 0, 0), KvVector3(0, 0, -1), 50.0, 1.0f));  // faces away
  d->irradianceRoot->Insert(Cached(KvVector3(-0.25, 0, 0), KvVector3(0, 0, 1), 4.0, 1.0f));
  KvVector3 E = s.Reuse();
  // R = 2 (the minimum wins); weights sqrt((r/d - 1)(1 - d/R)).
  double w1 = std::sqrt((1 / 0.5 - 1) * (1 - 0.5 / 2)),
         w2 = std::sqrt((1 / 0.25 - 1) * (1 - 0.25 / 2));
  EXPECT_NEAR(E.x, (2 * w1 + 4 * w2) / (w1 + w2), 1e-9);
  EXPECT_EQ(s.white->calls, 0);
  // The camera's pre-pass wants two agreeing candidates: here they disagree.
  d->radiosityEvaluation = 1;
  s.Reuse();
  EXPECT_EQ(s.white->calls, 100);
}

TEST(RadiosityReuse, MissingLoadFileIsReportedAndTheCacheStillWorks) {
  std::string name = TempPath("missing.rad");
  LitScene s(List({"radiosity-depth", 1L, "radiosity-file", name.c_str(), "load"}));
  s.Reuse();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].level, 0);
  EXPECT_NE(reports[0].message.find(name), std::string::npos);
  s.Reuse();
  EXPECT_EQ(s.white->calls, 100);
  EXPECT_EQ(s.Default()->irradianceRoot->capacity, 0);
}

TEST(RadiosityReuse, HilbertCellsCoverTheHemisphereGrid) {
  uint16_t cells[20 * 5][2];
  KvRadHilbertSequence walk;
  walk.width = 20;
  walk.height = 5;
  walk.cells = cells;
  walk.Mark(0, 0);
  long heading = 0;
  walk.Run(1, heading, KvHilbertLevel(20));
  EXPECT_EQ(walk.cellCount, 100);
}

}  // namespace
