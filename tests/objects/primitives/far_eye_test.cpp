// The curved primitives seen from far away through a matching narrow view
// (a telephoto lens): each gives the picture it gives from near, up to the
// shading's rounding, however far within the rays' reach the eye stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/colours.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

// The red of each pixel, the lit ones and their sum, and the reports made.
struct Shot {
  std::vector<double> red;
  long lit = 0;
  double sum = 0.0;
  std::vector<std::string> reports;
};

// One kind of object: adds it (and what it is made of) to the scene.
struct Kind {
  const char *name;
  std::function<void(KvScene &)> add;
};

// The object lit by a "point" light beside the view, seen along +y from
// (0, -d, 0.3) with a view 3.2 units high at the object, 16 x 16 pixels.
Shot Render(const Kind &kind, double d) {
  kvtest::reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  scene.LightOn(scene.NewLight(
      "point", List({"position", KvVector3(-4, -6, 8), "color", KvVector3(500, 500, 500)})));
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
  kind.add(scene);
  scene.MaterialEnd();
  std::vector<KvVector3> pixels = kvtest::RenderColours(
      scene, KvVector3(0, -d, 0.3), KvVector3(0, 0, 0.3), 2.0 * std::atan(1.6 / d), 16, 16);
  Shot shot;
  for (const KvVector3 &c : pixels) {
    shot.red.push_back(c.x);
    shot.lit += c.x > 0.05;
    shot.sum += c.x;
  }
  shot.reports = kvtest::Messages();
  return shot;
}

long Add(KvScene &scene, const char *type, const KvArgList &args) {
  long handle = scene.NewObject(type, args);
  scene.AddObject(handle);
  return handle;
}

const Kind kKinds[] = {
    {"sphere",
     [](KvScene &s) {
       Add(s, "sphere", List({"radius", 1.0}));
     }},
    {"cylinder",
     [](KvScene &s) {
       Add(s, "cylinder", List({"radius", 1.0, "height", 1.0}));
     }},
    {"cone",
     [](KvScene &s) {
       Add(s, "cone", List({"radius", 1.0, "height", 1.2}));
     }},
    {"torus",
     [](KvScene &s) {
       Add(s, "torus", List({"radii", 1.0, 0.4}));
     }},
    {"disc",
     [](KvScene &s) {
       // Tilted towards the eye.
       KvTransform t;
       t.RotationAroundX(1.0);
       s.TransformBegin(t);
       Add(s, "disc", List({"radius", 1.0}));
       s.TransformEnd();
     }},
    {"blob",
     [](KvScene &s) {
       Add(s, "blob",
           List({"threshold", 0.4, "blob", KvVector3(-0.5, 0, 0.2), 1.0, "blob",
                 KvVector3(0.6, 0, 0.4), 0.8}));
     }},
    {"moved torus",
     [](KvScene &s) {
       // Away from the origin of its space and turned, so that its centre
       // is not the world's.
       KvTransform move, turn;
       move.Translation(KvVector3(0.3, 0, -0.2));
       turn.RotationAroundX(0.6);
       s.TransformBegin(move * turn);
       Add(s, "torus", List({"radii", 1.0, 0.4}));
       s.TransformEnd();
     }},
    {"turned box",
     [](KvScene &s) {
       KvTransform t;
       t.RotationAroundZ(0.3);
       s.TransformBegin(t);
       Add(s, "box", List({"position", KvVector3(-0.8, -0.2, -0.5), KvVector3(0.8, 0.2, 0.9)}));
       s.TransformEnd();
     }},
    {"curved patch",
     [](KvScene &s) {
       Add(s, "patch",
           List({"points", KvVector3(-1, 0, -0.8), KvVector3(1, 0.6, -0.6), KvVector3(-1, 0.5, 1.2),
                 KvVector3(1, -0.4, 1.0)}));
     }},
    {"several",
     [](KvScene &s) {
       // Side by side, so that the scene's accelerator sorts them.
       KvTransform t;
       t.Translation(KvVector3(-1.1, 0, 0.3));
       s.TransformBegin(t);
       Add(s, "sphere", List({"radius", 0.4}));
       s.TransformEnd();
       t.Translation(KvVector3(0, 0.5, -0.4));
       s.TransformBegin(t);
       Add(s, "cone", List({"radius", 0.5, "height", 0.9}));
       s.TransformEnd();
       t.Translation(KvVector3(1.0, -0.3, -0.3));
       s.TransformBegin(t);
       Add(s, "torus", List({"radii", 0.4, 0.15}));
       Add(s, "cylinder", List({"radius", 0.3, "height", 0.9}));
       s.TransformEnd();
     }},
    {"solid",
     [](KvScene &s) {
       // A ball with a torus taken out: the crossings of both along the line.
       long ball = s.NewObject("sphere", List({"radius", 1.2}));
       long ring = s.NewObject("torus", List({"radii", 1.1, 0.5}));
       Add(s, "solid", List({"type", "difference", "solids", ball, ring}));
     }},
};

}  // namespace

// From 1e4 to 1e8 away (well within the rays' reach of 1e10) each kind
// gives the picture it gives from 100, with the view narrowed to match: as
// many lit pixels up to two on the outline, and their sum within 3% (the
// perspective from 100 differs a little).  From 1e4 on the view no longer
// changes: every pixel stays within 0.01 of its value at 1e4.
TEST(FarEye, EachCurvedKindLooksAsFromNear) {
  for (const Kind &kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Shot near = Render(kind, 1e2);
    ASSERT_TRUE(near.reports.empty()) << near.reports[0];
    ASSERT_GT(near.lit, 20);
    const Shot first = Render(kind, 1e4);
    for (double d : {1e4, 1e6, 1e8}) {
      SCOPED_TRACE(d);
      const Shot far = d == 1e4 ? first : Render(kind, d);
      EXPECT_TRUE(far.reports.empty()) << far.reports[0];
      EXPECT_NEAR(near.lit, far.lit, 2);
      EXPECT_NEAR(near.sum, far.sum, 0.03 * near.sum);
      ASSERT_EQ(first.red.size(), far.red.size());
      double worst = 0.0;
      for (size_t i = 0; i < far.red.size(); i++)
        worst = std::max(worst, std::fabs(far.red[i] - first.red[i]));
      EXPECT_LT(worst, 0.01);
    }
  }
}
