// The shadow walk through transparent surfaces under every light kind: an
// opaque ball behind a glass pane keeps its shadow however weak the light
// sample, in the open and inside a medium that fills the scene.
#include <string>

#include "foundation/transform.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

// The light of kind `type` and colour `c`, 6 units over the floor at the
// scene's size s, shining down onto the ball and the pane; the sampled
// lights at their largest sample counts.
KvArgList LightOver(const std::string &type, const KvVector3 &c, double s) {
  const KvVector3 at = KvVector3(0, 0, 6) * s, down(0, 0, -1);
  auto corners = [&](double h) {
    return std::vector<KvVector3>{at + KvVector3(-h, -h, 0) * s, at + KvVector3(h, -h, 0) * s,
                                  at + KvVector3(-h, h, 0) * s, at + KvVector3(h, h, 0) * s};
  };
  if (type == "conic")
    return List({"color", c, "position", at, "direction", down, "angle", 0.6, 0.9});
  if (type == "soft-conic")
    return List({"color", c, "position", at, "direction", down, "angle", 0.6, 0.9, "zbuffer",
                 64L});
  if (type == "soft")
    return List({"color", c, "position", at, "zbuffer", 64L});
  if (type == "spherical")
    return List({"color", c, "position", at, "radius", 0.3 * s, "samples", 31L});
  if (type == "patch") {
    const std::vector<KvVector3> k = corners(0.3);
    return List({"color", c, "position", k[0], k[1], k[2], k[3]});
  }
  if (type == "directional")
    return List({"color", c, "direction", down});
  if (type == "soft-directional")
    return List({"color", c, "direction", down, "zbuffer", 64L});
  if (type == "directional-patch") {
    const std::vector<KvVector3> k = corners(5);
    return List({"color", c, "direction", down, "position", k[0], k[1], k[2], k[3]});
  }
  return List({"color", c, "position", at});
}

// The light on a white floor at (x, 0, 0) times s, under a glass pane at
// height 3 that passes 0.9 of the light, with an opaque ball of radius 1
// at height 1.5 between them; inside a clear sphere of fog round it all
// when `fogged`.
KvVector3 FloorLight(const std::string &type, const KvVector3 &c, double s, bool fogged,
                     double x) {
  reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  long light = scene.NewLight(type.c_str(), LightOver(type, c, s));
  scene.LightOn(light);
  if (fogged) {
    scene.InteriorBegin(scene.NewInterior("fog", List({"kaf", KvVector3(0.01, 0.01, 0.01)})));
    scene.MaterialBegin(scene.NewMaterial(
        "standard", List({"kc", KvVector3(0, 0, 0), "kd", 0.0, "kt", KvVector3(1, 1, 1), "IOR",
                          1.0, "shadowing", 0.0})));
    scene.AddObject(scene.NewObject("sphere", List({"radius", 30 * s})));
    scene.MaterialEnd();
  }
  scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)})));
  const double w = 20 * s;
  scene.AddObject(scene.NewObject(
      "patch", List({"points", KvVector3(-w, -w, 0), KvVector3(w, -w, 0), KvVector3(-w, w, 0),
                     KvVector3(w, w, 0)})));
  KvTransform up;
  up.Translation(KvVector3(0, 0, 1.5) * s);
  scene.TransformBegin(up);
  scene.AddObject(scene.NewObject("sphere", List({"radius", s})));
  scene.TransformEnd();
  scene.MaterialEnd();
  scene.MaterialBegin(scene.NewMaterial(
      "standard", List({"kc", KvVector3(0, 0, 0), "kd", 0.0, "kt", KvVector3(0.9, 0.9, 0.9),
                        "transmission", 1L, "IOR", 1.0})));
  const double p = 6 * s, h = 3 * s;
  scene.AddObject(scene.NewObject(
      "patch", List({"points", KvVector3(-p, -p, h), KvVector3(p, -p, h), KvVector3(-p, p, h),
                     KvVector3(p, p, h)})));
  scene.MaterialEnd();
  if (fogged)
    scene.InteriorEnd();
  EXPECT_TRUE(reports.empty()) << reports[0].message;
  // Down onto the floor from under the ball.
  KvRay ray(KvVector3(x, 0.1, 0.25) * s, KvVector3(0, 0, -1));
  KvNode node;
  if (!scene.Trace(ray, node, 1e-6 * s, 1e10)) {
    ADD_FAILURE() << "the floor is missed";
    return KvVector3();
  }
  KvVector3 color;
  double alpha;
  node.Light(&scene, color, alpha, 0);
  return color;
}

}  // namespace

// Under the ball the floor gets what passes the pane and then the ball,
// nothing for an opaque ball in its umbra; beside it, what passes the pane
// alone.  However weak a light sample (a faint light, a small scene's
// light, one of the 2048 cells of a "spherical" light), the walk asks what
// lies behind the pane before it stops: the floor under the ball is never
// brighter than a negligible share of the open floor.  The soft lights'
// maps hold the pane itself (it stops light), so both places are dark.
TEST(ShadowTraceTest, ABallBehindGlassKeepsItsShadowUnderAWeakLight) {
  const char *types[] = {"point", "conic", "spherical", "patch", "soft", "soft-conic",
                         "directional", "directional-patch", "soft-directional"};
  for (const char *type : types) {
    const std::string kind = type;
    const bool traced = kind.compare(0, 4, "soft") != 0;
    for (double s : {1.0, 1e-3})
      for (double c : {1e-6, 1e-3, 1.0, 1e3, 1e6})
        for (bool fogged : {false, true}) {
          SCOPED_TRACE(testing::Message() << kind << " of colour " << c << " at scale " << s
                                          << (fogged ? " in fog" : ""));
          const KvVector3 colour(c, c, c);
          const KvVector3 open = FloorLight(kind, colour, s, fogged, 3);
          const KvVector3 under = FloorLight(kind, colour, s, fogged, 0);
          if (traced) {
            EXPECT_GT(open.x, 0.0);
          }
          EXPECT_LE(under.x, open.x / 256) << under.x << " against " << open.x;
        }
  }
}
