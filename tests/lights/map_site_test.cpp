// Depth maps and depth planes in survey coordinates: a floor, a ball and a
// torus under each kind of light whose shadows come from a map or from
// rays, and the "dof" stage's automatic depth planes, the scene at its own
// size and at 1e-2 and 1e-3 of it, at the origin and far from it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/transform.h"
#include "image/dof.h"
#include "image/texture.h"
#include "scene/scene_proxy.h"
#include "tests/lights/lights_fixture.h"
#include "tests/support/colours.h"

using namespace lighttest;

namespace {

// The finished picture after a "dof" stage over it.
class DofColours : public KvDOFImager {
 public:
  explicit DofColours(KvScene *scene) : KvDOFImager(scene) {}
  void ImageEnd(KvTexture *image, KvImagerData *data) override {
    KvDOFImager::ImageEnd(image, data);
    pixels.clear();
    for (long y = 0; y < image->height; y++)
      for (long x = 0; x < image->width; x++) {
        KvVector3 c;
        image->GetCPixel(x, y, c);
        pixels.push_back(c);
      }
  }
  std::vector<KvVector3> pixels;
};

// The light of kind `type` in the scene's own frame: a sun coming in
// slantwise, or a lamp up beside the ball; the maps 64 texels across.
KvArgList Light(const std::string &type) {
  const KvVector3 white(1, 1, 1), slant(0.5, 0.7, -1);
  if (type == "soft")
    return List({"color", white * 30, "position", KvVector3(-2, -3, 4), "decay", 0.0, "zbuffer",
                 64L});
  if (type == "soft-directional")
    return List({"color", white, "direction", slant, "zbuffer", 64L});
  return List({"color", white, "direction", slant});
}

// A slab 8 x 8 and 0.2 thick, its top at 0, as a "mesh" of 12 triangles.
void AddMeshFloor(KvScene &scene) {
  KvVector3 points[8];
  for (int i = 0; i < 8; i++)
    points[i] = KvVector3(i & 1 ? 4 : -4, i & 2 ? 4 : -4, i & 4 ? 0 : -0.2);
  const long quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                            {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  long faces[36], sizes[12], none[36] = {0};
  for (int q = 0; q < 6; q++) {
    const long *r = quads[q];
    const long two[6] = {r[0], r[1], r[2], r[0], r[2], r[3]};
    std::copy(two, two + 6, faces + 6 * q);
  }
  std::fill(sizes, sizes + 12, 3L);
  const KvVector3 normals[1] = {KvVector3(0, 0, 1)};
  const KvVector2 uv[1] = {KvVector2(0, 0)};
  scene.AddObject(scene.NewObject(
      "mesh", List({"points", KvArgType(8, points), "normals", KvArgType(1, normals), "textures",
                    KvArgType(1, uv), "faces", 12L, KvArgType(12, sizes), KvArgType(36, faces),
                    KvArgType(36, none), KvArgType(36, none)})));
}

// A floor 8 x 8 and 0.2 thick (a "box", whose surfaces the map holds at
// their middle, or the same slab as a "mesh") with a ball of radius 1
// resting on it and a torus lying on it beside the ball, lit by a light of
// kind `type` ("dof": a "directional" light, the picture through a "dof"
// stage focused on the ball); the whole made at `scale` of its size and
// moved to `at`, seen at 64 x 64 from 7 sizes off.
std::vector<KvVector3> Picture(const std::string &type, double scale, const KvVector3 &at,
                               const std::string &floor = "box") {
  reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  KvTransform move, size;
  move.Translation(at);
  size.Scaling(KvVector3(scale, scale, scale));
  scene.TransformBegin(move);
  scene.TransformBegin(size);
  scene.LightOn(scene.NewLight(type == "dof" ? "directional" : type.c_str(), Light(type)));
  scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1), "kd", 0.8})));
  if (floor == "mesh")
    AddMeshFloor(scene);
  else
    scene.AddObject(
        scene.NewObject("box", List({"position", KvVector3(-4, -4, -0.2), KvVector3(4, 4, 0)})));
  KvTransform up;
  up.Translation(KvVector3(0, 0, 1));
  scene.TransformBegin(up);
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  scene.TransformEnd();
  KvTransform aside;
  aside.Translation(KvVector3(2.2, -0.8, 0.3));
  scene.TransformBegin(aside);
  scene.AddObject(scene.NewObject("torus", List({"radii", 1.0, 0.3})));
  scene.TransformEnd();
  scene.MaterialEnd();
  scene.TransformEnd();
  scene.TransformEnd();
  const KvVector3 eye = at + KvVector3(1, -6, 4) * scale, aim = at + KvVector3(0.5, 0, 0.5) * scale;
  if (type != "dof")
    return kvtest::RenderColours(scene, eye, aim, 0.9, 64, 64);
  DofColours *dof = new DofColours(&scene);
  dof->SetRadius(0.02);
  long camera = scene.NewCamera("pinhole", List({"eye", eye, "aim", aim, "fov", 0.9}));
  scene.GetCamera(camera)->imager = dof;
  scene.Render(camera, 64, 64, 0, 0, 1, 1);
  std::vector<KvVector3> pixels = dof->pixels;
  KvDeleteCameras(&scene);
  return pixels;
}

// Pixels of two pictures that differ by more than 13/255 in a channel.
long Off(const std::vector<KvVector3> &a, const std::vector<KvVector3> &b) {
  long off = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(a[i][c] - b[i][c]) > 13.0 / 255.0) {
        ++off;
        break;
      }
  return off;
}

}  // namespace

// What measures the scene by its bounds keeps the scene's own size wherever
// it stands: in survey coordinates (5e5, 5e6, 100) the floor's float box
// there ("box" or "mesh" alike) is half a unit wide, which widened a
// "soft-directional" light's beam and so its map's texels (729, 1736 and
// 2021 of 4096 pixels off at sizes 1, 1e-2 and 1e-3: a self-shadow moire
// on the floor, the contact shadows lost), moved a "directional" light's
// start plane (70 off at 1e-3) and spread a "dof" stage's automatic planes
// (77 off at 1e-3).
TEST(MapSiteTest, MapsAndDepthPlanesKeepTheScenesOwnPrecisionFarAway) {
  const KvVector3 survey(5e5, 5e6, 100);
  for (const char *floor : {"box", "mesh"})
    for (const char *type : {"directional", "soft", "soft-directional", "dof"})
      for (double scale : {1.0, 1e-2, 1e-3}) {
        SCOPED_TRACE(testing::Message() << type << " at " << scale << " over a " << floor);
        const std::vector<KvVector3> home = Picture(type, scale, KvVector3(), floor);
        ASSERT_EQ(home.size(), 4096u);
        EXPECT_TRUE(reports.empty()) << reports[0].message;
        const std::vector<KvVector3> unit = Picture(type, 1.0, KvVector3(), floor);
        // The scene's own picture at every size.
        EXPECT_LE(Off(home, unit), 3);
        const std::vector<KvVector3> away = Picture(type, scale, survey, floor);
        ASSERT_EQ(away.size(), 4096u);
        EXPECT_LE(Off(away, home), 3);
      }
}
