// The cell cache of the caching surface engine during a render: under a
// budget far below the tessellation, the cells a pixel's rays enter stay
// open until the pixel (and its neighbour) is done, so the refinement work
// of a pixel is bounded by the cells it uses, whatever its samples; the
// picture is the one an ample budget gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>
#include <vector>

#include "image/texture.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "surface_engine/cell_grid.h"
#include "tests/support/reports.h"

namespace {

using kvtest::List;

const long kWidth = 2, kHeight = 2;

struct Rendered {
  std::vector<int> channels;
  long long pieces = 0;  // micro-primitives made by cell openings
};

// Two balls through one engine, a mirror among them, lit by two point
// lights, seen at 2 x 2 with every pixel refined to 2500 samples; `kib` is
// the budget of the "surface-engine" interface.
Rendered Render(long kib) {
  const std::string file = std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/cell_cache_" +
                           std::to_string(kib) + "_" + std::to_string(getpid()) + ".kvt";
  Rendered out;
  {
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    scene.NewInterface("surface-engine", List({"caching", kib}));
    scene.LightOn(scene.NewLight(
        "point", List({"position", KvVector3(-4, -6, 5), "color", KvVector3(60, 60, 60)})));
    scene.LightOn(scene.NewLight(
        "point", List({"position", KvVector3(5, -3, 2), "color", KvVector3(12, 14, 18)})));
    long mirror = scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.5, 0.3), "kd", 0.6,
                                                      "kr", KvVector3(0.3, 0.3, 0.3)}));
    scene.MaterialBegin(mirror);
    scene.TransformBegin(KvTransform().Translation(KvVector3(-0.6, 0, 0)));
    long left = scene.NewObject("sphere", List({"radius", 0.8}));
    scene.TransformEnd();
    scene.TransformBegin(KvTransform().Translation(KvVector3(0.7, 0.8, 0.2)));
    long right = scene.NewObject("sphere", List({"radius", 0.6}));
    scene.TransformEnd();
    scene.MaterialEnd();
    scene.AddObject(
        scene.NewObject("surface-engine", List({"surfaces", left, right, "subdivision", 3L, 7L})));
    scene.ImagerBegin(scene.NewImager("saver", List({"file", file.c_str()})));
    long camera = scene.NewCamera(
        "pinhole", List({"eye", KvVector3(0.3, -5, 1.2), "aim", KvVector3(0, 0, 0), "up",
                         KvVector3(0, 0, 1), "fov", 0.7, "aa-samples", 8L, 8L, "aa-threshold", 0.0}));
    const long long before = SE_PiecesMade();
    scene.Render(camera, kWidth, kHeight, 0, 0, 1, 1);
    out.pieces = SE_PiecesMade() - before;
    KvTexture image(scene.GetTextureServer(), file.c_str(), "r");
    for (long y = 0; y < kHeight; y++)
      for (long x = 0; x < kWidth; x++) {
        KvVector3 c;
        image.GetCPixel(x, y, c);
        for (int k = 0; k < 3; k++)
          out.channels.push_back(static_cast<int>(std::lround(std::clamp(c[k], 0.0, 1.0) * 255)));
      }
    KvDeleteCameras(&scene);
  }
  unlink(file.c_str());
  return out;
}

}  // namespace

TEST(CellCacheRender, ASmallBudgetRefinesACellAtMostOncePerPixel) {
  kvtest::reports.clear();
  // An ample budget refines every cell the render enters once.
  const Rendered ample = Render(32768);
  ASSERT_GT(ample.pieces, 0);
  // Budgets far below the tessellation (which takes megabytes): each pixel
  // may refine again what its rays enter, but no cell twice, so the whole
  // render makes at most a full tessellation a pixel (rays that refine
  // their cells again each time make about seventy tessellations).
  for (long kib : {0L, 64L}) {
    const Rendered small = Render(kib);
    EXPECT_GT(small.pieces, ample.pieces) << kib;
    EXPECT_LE(small.pieces, kWidth * kHeight * ample.pieces) << kib;
    EXPECT_EQ(small.channels, ample.channels) << kib;
  }
  EXPECT_TRUE(kvtest::reports.empty()) << kvtest::reports[0].message;
}
