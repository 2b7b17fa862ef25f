// A sphere rendered through engine 2 looks like the exact sphere: both are
// rendered at 96 x 72 through a pinhole camera and compared with the
// tolerance of the end-to-end image checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/texture.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "surface_engine/surface_engine2.h"
#include "tests/support/reports.h"

namespace {

using kvtest::List;

const long kWidth = 96, kHeight = 72;

// The end-to-end image tolerance: a channel may differ by 24 levels of 255
// on at most 1% of the pixels, and the mean difference over all channels
// may be at most 2 levels.
const int kPixel = 24;
const double kBadFraction = 0.01, kMean = 2.0;

std::string Scratch(const char *name) {
  return std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/" + name + "_" +
         std::to_string(getpid()) + ".kvt";
}

// The 8-bit channels of a sphere on a floor of light, seen from the front,
// the sphere hit directly or through an engine 2 that holds it.
std::vector<int> Render(bool throughEngine) {
  const std::string file = Scratch(throughEngine ? "engine2_sphere" : "exact_sphere");
  std::vector<int> channels;
  {
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    scene.LightOn(scene.NewLight(
        "point", List({"position", KvVector3(-4, -6, 5), "color", KvVector3(60, 60, 60)})));
    scene.LightOn(scene.NewLight(
        "point", List({"position", KvVector3(5, -3, -2), "color", KvVector3(12, 14, 18)})));
    long material = scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.5, 0.3), "kd", 0.8,
                                                        "km", 0.05, "kr", KvVector3(0, 0, 0)}));
    scene.MaterialBegin(material);
    long sphere = scene.NewObject("sphere", List({"radius", 1.0}));
    if (throughEngine) {
      auto *engine = new KvSurfaceEngine2(&scene);
      engine->AddSurface(scene.GetObject(sphere), 1);
      scene.GetInternal()->sceneObjects.Add(engine);
      scene.GetInternal()->changed = 1;
    } else {
      scene.AddObject(sphere);
    }
    scene.MaterialEnd();
    scene.ImagerBegin(scene.NewImager("saver", List({"file", file.c_str()})));
    long camera =
        scene.NewCamera("pinhole", List({"eye", KvVector3(0.5, -5, 1.5), "aim", KvVector3(0, 0, 0),
                                         "up", KvVector3(0, 0, 1), "fov", 0.6}));
    scene.Render(camera, kWidth, kHeight, 0, 0, 1, 1);
    KvTexture out(scene.GetTextureServer(), file.c_str(), "r");
    EXPECT_EQ(out.width, kWidth);
    EXPECT_EQ(out.height, kHeight);
    for (long y = 0; y < kHeight; y++)
      for (long x = 0; x < kWidth; x++) {
        KvVector3 c;
        out.GetCPixel(x, y, c);
        for (int k = 0; k < 3; k++)
          channels.push_back(static_cast<int>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255)));
      }
    KvDeleteCameras(&scene);
  }
  unlink(file.c_str());
  return channels;
}

TEST(Engine2RenderTest, SphereThroughEngine2MatchesTheExactSphere) {
  kvtest::reports.clear();
  std::vector<int> exact = Render(false), engine = Render(true);
  EXPECT_TRUE(kvtest::reports.empty()) << kvtest::reports[0].message;
  ASSERT_EQ(exact.size(), engine.size());
  ASSERT_EQ(exact.size(), static_cast<size_t>(kWidth * kHeight * 3));
  long bad = 0, lit = 0;
  double sum = 0;
  std::vector<bool> badPixel(kWidth * kHeight, false);
  for (size_t i = 0; i < exact.size(); i++) {
    int d = std::abs(exact[i] - engine[i]);
    sum += d;
    if (d > kPixel)
      badPixel[i / 3] = true;
    lit += exact[i] > 20;
  }
  for (bool b : badPixel)
    bad += b;
  // The sphere covers a good part of the image.
  EXPECT_GT(lit, kWidth * kHeight / 4);
  EXPECT_LE(bad, static_cast<long>(kBadFraction * kWidth * kHeight));
  EXPECT_LE(sum / exact.size(), kMean);
}

}  // namespace
