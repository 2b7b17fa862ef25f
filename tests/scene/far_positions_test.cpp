// Elements far beyond the rest of the scene, where the squares of their
// coordinates leave the doubles: a far object leaves the near ones in the
// picture as they were, and a light there is refused, naming it, rather
// than lighting nothing in silence.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "image/imager.h"
#include "image/texture.h"
#include "lights/light.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/colours.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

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
      "point",
      lamp ? *lamp : List({"position", KvVector3(-4, -6, 8), "color", KvVector3(500, 500, 500)})));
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
  std::vector<KvVector3> pixels =
      kvtest::RenderColours(scene, KvVector3(0, -6, 0), KvVector3(0, 0, 0), 0.4, 8, 8);
  return Picture{pixels, kvtest::Messages()};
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
      {1e155, 0, 0},   {0, -1e155, 0},         {0, 0, 1e155},     {-1e155, 0, 0},
      {0, 1e155, 0},   {1e155, -1e155, 1e155}, {1e200, 0, 1e200}, {0, 0, -1e300},
      {1.7e308, 0, 0}, {-1.7e308, 1.7e308, 0},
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

namespace {

// Lights points of the unit ball at the origin by the scene's first light,
// and expects every point that faces the light (by the way to it from the
// point) lit and every other one shadowed.  Points within 0.02 of the
// terminator (in the cosine) are left out: there the answer turns on the
// 0.001 by which a shadow ray stops short of its point.
template <class WayToLight>
void ExpectExactShadow(KvScene &scene, WayToLight wayToLight) {
  long darkOnLitSide = 0, litOnDarkSide = 0, tested = 0;
  for (int i = 0; i < 48; i++)
    for (int j = 1; j < 48; j++) {
      const double phi = 6.283185307179586 * i / 48, z = std::cos(3.141592653589793 * j / 48);
      const double h = std::sqrt(1 - z * z);
      const KvVector3 p(h * std::cos(phi), h * std::sin(phi), z);
      const KvVector3 toLight = wayToLight(p);
      const double facing = Dot(p, toLight) / toLight.Length();
      if (std::fabs(facing) < 0.02)
        continue;
      KvVector3 out(-1, -1, -1);
      scene.GetLight(0)->Emit(nullptr, p, out, 0, 1, 0);
      const bool lit = out.x > 0;
      darkOnLitSide += facing > 0 && !lit;
      litOnDarkSide += facing < 0 && lit;
      tested++;
    }
  EXPECT_GT(tested, 2000);
  EXPECT_EQ(0, darkOnLitSide);
  EXPECT_EQ(0, litOnDarkSide);
}

}  // namespace

// A "point" light with "decay" 0 far from a unit ball lights every point
// that faces it and none of the others: its shadow rays start at the
// light, so the ball's test takes them from that far away.
TEST(FarPositions, AFarPointLightShadowsExactlyTheBallsFarSide) {
  const KvVector3 side(0.48, -0.6, 0.64);
  for (double far : {10.0, 1e4, 3e6, 3e7, 1e8, 1e10}) {
    SCOPED_TRACE(far);
    kvtest::reports.clear();
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    scene.LightOn(scene.NewLight("point", List({"position", side * far, "decay", 0.0})));
    scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)})));
    scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    scene.MaterialEnd();
    scene.Initialize();
    ASSERT_TRUE(kvtest::reports.empty()) << kvtest::Messages()[0];
    ExpectExactShadow(scene, [&](const KvVector3 &p) { return side * far - p; });
  }
}

// A "directional" light's shadow rays start on a plane beyond the whole
// scene: a second ball far away moves that plane out with it, and the near
// ball keeps its shadow exactly, as long as the rounding there stays below
// the ball (a far ball at 1e11 puts the plane about 1.25e11 away; beyond
// 1e10 the rays reach past the 1e10 of other rays, up to their point).
TEST(FarPositions, AFarBallLeavesADirectionalLightsShadowAsItWas) {
  const KvVector3 towards(0.48, -0.6, 0.64);
  for (double far : {0.0, 1e3, 1e6, 1e8, 1e10, 1e11}) {
    SCOPED_TRACE(far);
    kvtest::reports.clear();
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    scene.LightOn(scene.NewLight("directional", List({"direction", towards * -1.0})));
    scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)})));
    scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    KvTransform t;
    t.Translation(KvVector3(far, 0, 0));
    scene.TransformBegin(t);
    if (far > 0)
      scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    scene.TransformEnd();
    scene.MaterialEnd();
    scene.Initialize();
    ASSERT_TRUE(kvtest::reports.empty()) << kvtest::Messages()[0];
    ExpectExactShadow(scene, [&](const KvVector3 &) { return towards; });
  }
}
