// A refracting sphere filled with a medium, built by name as a script would:
// the ray that crosses the sphere passes through the medium over the chord
// between its two hits, and only there.
#include <cmath>
#include <string>
#include <vector>

#include "interiors/cloud.h"
#include "interiors/hyper.h"
#include "interiors_fixture.h"
#include "scene/ray.h"
#include "scene/scene_functions.h"

using namespace interiortest;

namespace {

// Initializes the scene and traces one camera ray along +z from (0, 0, -5).
KvVector3 TraceAlongZ(KvScene &scene) {
  scene.Initialize();
  KvRay ray;
  ray.origin = KvVector3(0, 0, -5);
  ray.direction = KvVector3(0, 0, 1);
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 color;
  KvTrace(&scene, ray, color, channel);
  return color;
}

// Colour seen along the z axis through a unit glass sphere filled with the
// given interior (none for an empty type name).
KvVector3 ThroughGlass(const char *interior, const KvArgList &args) {
  KvScene scene(1024);
  if (*interior)
    scene.InteriorBegin(scene.NewInterior(interior, args));
  long glass = scene.NewMaterial("standard", List({"kt", KvVector3(1, 1, 1), "kc",
                                                   KvVector3(0, 0, 0), "kd", 0.0, "IOR", 1.0}));
  scene.MaterialBegin(glass);
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  scene.MaterialEnd();
  return TraceAlongZ(scene);
}

TEST(MediaInGlass, FogAndHaloActOverTheChordOnly) {
  KvVector3 clear = ThroughGlass("", KvArgList());
  // A halo with exponent 0 adds its colour once, times the weight of the
  // refracted path: that weight scales the other media too.
  KvVector3 unit = ThroughGlass("halo", List({"ke", 0.0})) - clear;
  ASSERT_GT(unit.x, 0.1);
  KvVector3 halo = ThroughGlass("halo", KvArgList()) - clear;
  EXPECT_NEAR(halo.x / unit.x, 4.0, 1e-9);  // chord of 2, squared
  KvVector3 fog = ThroughGlass("fog", List({"kc", KvVector3(1, 0, 0), "kaf", 1.0})) - clear;
  EXPECT_NEAR(fog.x / unit.x, 1.0 - std::exp(-2.0), 1e-9);
  EXPECT_NEAR(fog.y, 0.0, 1e-12);
  // The marched media: emission over the chord of 2 (6 steps of D = 2 for
  // "emit"; ke x L for the others, however many steps they take).
  KvVector3 emit = ThroughGlass("emit", List({"kaf", 0.0})) - clear;
  EXPECT_NEAR(emit.x / unit.x, 12.0, 1e-9);
  KvVector3 dust =
      ThroughGlass("dust", List({"kr", KvVector3(0, 0, 0), "ke", KvVector3(1, 0, 0), "kaf", 0.0})) -
      clear;
  EXPECT_NEAR(dust.x / unit.x, 2.0, 1e-9);
  EXPECT_NEAR(dust.y, 0.0, 1e-12);
  KvVector3 glow =
      ThroughGlass("glow", List({"kr", KvVector3(0, 0, 0), "ke", KvVector3(0, 1, 0)})) - clear;
  EXPECT_NEAR(glow.y / unit.y, 2.0, 1e-9);
}

// A unit glass ball in the scene's current interior, whose shadow rays
// cross it unfiltered.
void AddGlassBall(KvScene &scene) {
  long glass =
      scene.NewMaterial("standard", List({"kt", KvVector3(1, 1, 1), "kc", KvVector3(0, 0, 0), "kd",
                                          0.0, "IOR", 1.0, "shadowing", 0.0}));
  scene.MaterialBegin(glass);
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  scene.MaterialEnd();
}

// Mean red over a 16 x 16 grid of camera rays along +z through the ball.
double MeanRed(KvScene &scene) {
  double sum = 0.0;
  for (int i = 0; i < 16; i++)
    for (int j = 0; j < 16; j++) {
      KvRay ray;
      ray.origin = KvVector3(-0.75 + 0.1 * i, -0.75 + 0.1 * j, -5);
      ray.direction = KvVector3(0, 0, 1);
      long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
      KvVector3 color;
      KvTrace(&scene, ray, color, channel);
      scene.ChannelClose(channel);
      sum += color.x;
    }
  return sum / 256;
}

// Mean colour over a grid of camera rays through a glass ball of lit dust
// with "kaf" 0.2, whose light cache has the given box (none when the box
// is empty); the scene's reports are recorded.
double LitDust(std::vector<KvVector3> box = {}) {
  reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  scene.LightOn(scene.NewLight(
      "point", List({"position", KvVector3(3, 0, 0), "color", KvVector3(20, 20, 20)})));
  KvArgList dust = List({"kaf", 0.2});
  if (!box.empty())
    dust = List({"kaf", 0.2, "shadow-caching", box[0], box[1]});
  scene.InteriorBegin(scene.NewInterior("dust", dust));
  // Shadow rays cross the glass unfiltered; the dust attenuates them.
  AddGlassBall(scene);
  // A render prepares the scene once, however many rays it traces.
  scene.Initialize();
  return MeanRed(scene);
}

TEST(MediaInGlass, LitDustLooksAlikeWithAndWithoutItsCache) {
  double direct = LitDust();
  double cached = LitDust({KvVector3(-1, -1, -1), KvVector3(1, 1, 1)});
  ASSERT_GT(direct, 0.05);
  EXPECT_NEAR(cached, direct, 0.05 * direct);
  EXPECT_TRUE(reports.empty());
  // A flat cache box caches nothing: one warning, and the light is
  // gathered at every sample.
  double flat = LitDust({KvVector3(-1, -1, 0), KvVector3(1, 1, 0)});
  EXPECT_NEAR(flat, direct, 0.05 * direct);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].level, 0);
  EXPECT_EQ(reports[0].location, "KvDustInterior::Init()");
}

// Mean colour over camera rays through a glass ball of a lit cloud whose
// density is turbulent, with or without its light cache and density grid.
double LitCloud(bool caches) {
  KvScene scene(1024);
  scene.LightOn(scene.NewLight(
      "point", List({"position", KvVector3(3, 0, 0), "color", KvVector3(20, 20, 20)})));
  long density = scene.NewPattern("blotches", List({"scale", 0.5}));
  KvArgList cloud = List({"density", density, "kaf", 0.5});
  if (caches)
    cloud = List({"density", density, "kaf", 0.5, "shadow-caching", KvVector3(-1, -1, -1),
                  KvVector3(1, 1, 1), "density-caching", 256L, KvVector3(-1, -1, -1),
                  KvVector3(1, 1, 1)});
  scene.InteriorBegin(scene.NewInterior("cloud", cloud));
  AddGlassBall(scene);
  testing::internal::CaptureStderr();
  scene.Initialize();
  std::string grid = testing::internal::GetCapturedStderr();
  EXPECT_EQ(caches, grid.find("Grid  ") != std::string::npos);
  return MeanRed(scene);
}

TEST(MediaInGlass, LitCloudLooksAlikeWithAndWithoutItsCaches) {
  double direct = LitCloud(false);
  double cached = LitCloud(true);
  ASSERT_GT(direct, 0.01);
  EXPECT_NEAR(cached, direct, 0.05 * direct);
}

// Switches on `count` (1 or 8) point lights at the corners of a cube round
// the unit ball.
void LightCorners(KvScene &scene, int count) {
  for (int i = 0; i < count; i++) {
    KvVector3 at(i & 1 ? 3 : -3, i & 2 ? 3 : -3, i & 4 ? 3 : -3);
    if (count == 1)
      at = KvVector3(3, 0, 0);
    scene.LightOn(scene.NewLight("point", List({"position", at, "color", KvVector3(20, 20, 20)})));
  }
}

// A camera ray through the centre of a unit glass ball of lit cloud whose
// every step is re-sampled (threshold -1) into 64 sub-samples: each sample
// gathers the light, and the shadow ray it sends to each light marches
// through the cloud again.  The crossing takes at most 10000 samples, and
// the shadow marches of all its lights share a million, so the density is
// read about a million times whatever the lights (unbounded, 13130 x 6500
// times per light at the rate 100; a million per light when each light's
// marches had a million of their own).
TEST(MediaInGlass, ACloudCrossingAndItsShadowMarchesUnderAllLightsStayWithinOneTotal) {
  for (int lights : {1, 8}) {
    KvScene scene(1024);
    scene.SetErrorHandler(Record);
    reports.clear();
    LightCorners(scene, lights);
    long h = scene.NewInterior("cloud", List({"kaf", 0.0, "sampling", 100.0, 64L, -1.0}));
    auto *cloud = dynamic_cast<KvCloudInterior *>(scene.GetInterior(h));
    ASSERT_NE(cloud, nullptr);
    ProbePattern &density = *new ProbePattern(&scene);  // the scene owns it
    density.scalar = 1.0;
    cloud->SetDensity(&density);
    scene.InteriorBegin(h);
    AddGlassBall(scene);
    scene.InteriorEnd();
    KvVector3 color = TraceAlongZ(scene);
    EXPECT_TRUE(std::isfinite(color.x) && color.x > 0.0) << lights;
    // The crossing's own samples and its shadow marches' total.
    EXPECT_GT(density.scalarCalls, 100000) << lights;
    EXPECT_LE(density.scalarCalls, KvMarchMaxSteps + KvShadowMarchTotal) << lights;
    EXPECT_TRUE(reports.empty());
  }
}

// A unit glass ball of "hyper" whose density never meets its threshold,
// searched at the largest step count, with a lit medium nested in it: every
// crossing of the nested medium gathers the light of 8 lights at each of its
// samples, and each shadow ray marches the hyper's density again on its way
// out.  Those marches share the crossing's one total, whichever medium
// gathers (before, each took its 10000 steps: 2002 x 8 x 10000 for the
// dust and the glow, 84 x 8 x 10000 for a cloud at its default rate).
TEST(MediaInGlass, ShadowMarchesOfAnyGatheringMediumShareOneTotal) {
  struct Case {
    const char *medium;
    KvArgList args;
  } cases[] = {{"dust", List({"sampling", 1000.0, "kaf", 0.0})},
               {"glow", List({"sampling", 1000.0})},
               {"cloud", List({"kaf", 0.0})}};
  for (const Case &c : cases) {
    KvScene scene(1024);
    scene.SetErrorHandler(Record);
    reports.clear();
    LightCorners(scene, 8);
    long nested = scene.NewInterior(c.medium, c.args);
    long h = scene.NewInterior("hyper", List({"sampling", 1e6, 50L, "interior", nested}));
    auto *hyper = dynamic_cast<KvHyperInterior *>(scene.GetInterior(h));
    ASSERT_NE(hyper, nullptr);
    ProbePattern &density = *new ProbePattern(&scene);  // the scene owns it
    density.scalar = 1.0;  // everywhere above the threshold: no surface
    hyper->SetDensity(&density);
    // A "transparent" ball: its surface gathers no light, so every shadow
    // ray comes from the nested medium's crossing.
    scene.InteriorBegin(h);
    long clear = scene.NewMaterial("transparent", List({"shadowing", 0.0}));
    scene.InteriorEnd();
    scene.MaterialBegin(clear);
    scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    scene.MaterialEnd();
    KvVector3 color = TraceAlongZ(scene);
    EXPECT_TRUE(std::isfinite(color.x) && color.x > 0.0) << c.medium;
    // The hyper's own search and the shadow marches' total.
    EXPECT_GT(density.scalarCalls, 100000) << c.medium;
    EXPECT_LE(density.scalarCalls, KvMarchMaxSteps + KvShadowMarchTotal) << c.medium;
    EXPECT_TRUE(reports.empty()) << c.medium;
  }
}

}  // namespace
