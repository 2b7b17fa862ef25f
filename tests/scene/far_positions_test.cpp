// Elements far beyond the rest of the scene, where the squares of their
// coordinates leave the doubles: a far object leaves the near ones in the
// picture as they were, and a light there is refused, naming it, rather
// than lighting nothing in silence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

// Keeps the colours of the finished image.
class Colours : public KvImager {
 public:
  explicit Colours(KvScene *scene) : KvImager(scene) {}
  void ImageBegin(long w, long h, KvImagerData *) override {
    width = w;
    height = h;
  }
  void ImageEnd(KvTexture *image, KvImagerData *) override {
    pixels.clear();
    for (long y = 0; y < height && image; y++)
      for (long x = 0; x < width; x++) {
        KvVector3 c;
        image->GetCPixel(x, y, c);
        pixels.push_back(c);
      }
  }
  long width = 0, height = 0;
  std::vector<KvVector3> pixels;
};

// A lit unit ball at the origin seen from the front, 8 x 8 pixels, with a
// second unit ball at `far` when given; the colours, and the reports made
// on the way.
struct Picture {
  std::vector<KvVector3> pixels;
  std::vector<std::string> reports;
};

// The lamp is a "point" light above and to the left of the camera, unless
// another list is given.
Picture Render(const KvVector3 *far, const KvArgList *lamp = nullptr) {
  kvtest::reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  scene.LightOn(scene.NewLight(
      "point", lamp ? *lamp
                    : List({"position", KvVector3(-4, -6, 8), "color", KvVector3(500, 500, 500)})));
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  if (far) {
    KvTransform t;
    t.Translation(*far);
    scene.TransformBegin(t);
    scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    scene.TransformEnd();
  }
  scene.MaterialEnd();
  Colours *colours = new Colours(&scene);
  long camera = scene.NewCamera(
      "pinhole", List({"eye", KvVector3(0, -6, 0), "aim", KvVector3(0, 0, 0), "fov", 0.4}));
  scene.GetCamera(camera)->imager = colours;
  scene.Render(camera, 8, 8, 0, 0, 1, 1);
  Picture p{colours->pixels, kvtest::Messages()};
  KvDeleteCameras(&scene);
  return p;
}

// Pixels of the ball that the light reaches.
long Lit(const Picture &p) {
  long lit = 0;
  for (const KvVector3 &c : p.pixels)
    lit += c.x > 0.05;
  return lit;
}

}  // namespace

TEST(FarPositions, AFarBallLeavesTheNearOneAsItWas) {
  const Picture alone = Render(nullptr);
  ASSERT_EQ(64u, alone.pixels.size());
  ASSERT_TRUE(alone.reports.empty()) << alone.reports[0];
  // The ball fills the middle of the view and is lit there.
  ASSERT_GT(Lit(alone), 16);
  const KvVector3 places[] = {
      {1e155, 0, 0},     {0, -1e155, 0},           {0, 0, 1e155},    {-1e155, 0, 0},
      {0, 1e155, 0},     {1e155, -1e155, 1e155},   {1e200, 0, 1e200}, {0, 0, -1e300},
      {1.7e308, 0, 0},   {-1.7e308, 1.7e308, 0},
  };
  for (const KvVector3 &far : places) {
    SCOPED_TRACE(testing::Message() << far.x << " " << far.y << " " << far.z);
    const Picture both = Render(&far);
    EXPECT_TRUE(both.reports.empty()) << both.reports[0];
    ASSERT_EQ(alone.pixels.size(), both.pixels.size());
    long changed = 0;
    for (size_t i = 0; i < alone.pixels.size(); i++)
      changed += alone.pixels[i] != both.pixels[i];
    EXPECT_EQ(0, changed);
  }
}

// Without "decay" a light far away is a sun: one at the reach of a light's
// position, with its squared distance of 3e300 from the ball, lights the
// lit side of the ball as fully as one at 100.  (Its shadow rays are left
// out here: from so far their rounding is coarser than the ball.)  One
// beyond the reach is refused (tests/lights/light_factory_test.cpp).
TEST(FarPositions, ALightAtTheReachLightsTheBall) {
  const KvVector3 side(1, -1, 1);
  const KvArgList near = List({"position", side * 100.0, "decay", 0.0, "shadows", 0L});
  const KvArgList reach = List({"position", side * 1e150, "decay", 0.0, "shadows", 0L});
  const Picture a = Render(nullptr, &near), b = Render(nullptr, &reach);
  EXPECT_TRUE(b.reports.empty()) << b.reports[0];
  EXPECT_GT(Lit(a), 16);
  EXPECT_EQ(Lit(a), Lit(b));
}
