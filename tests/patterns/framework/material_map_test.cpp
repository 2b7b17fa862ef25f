// A "map" pattern as the surface colour of a "standard" material: a sphere
// rendered through a pinhole camera into a KVT file shows the texture.
#include <algorithm>
#include <cmath>
#include <string>
#include <unistd.h>

#include "image/texture.h"
#include "pattern_fixture.h"
#include "scene/scene_proxy.h"

using namespace kvpat;

namespace {

const long kColumns = 16, kSize = 32;

// Columns 8 to 11 red, 12 to 15 green, the rest blue: with the smooth
// filter, u in [0.5, 0.6875] reads pure red and u in [0.75, 0.9375] pure
// green.
KvVector3 Column(long x) {
  if (x >= 12)
    return KvVector3(0, 1, 0);
  if (x >= 8)
    return KvVector3(1, 0, 0);
  return KvVector3(0, 0, 1);
}

std::string Scratch(const char *name) {
  return std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/" + name + "_" +
         std::to_string(getpid()) + ".kvt";
}

using MaterialMapTest = PatternTest;

}  // namespace

TEST_F(MaterialMapTest, MapInTheSurfaceColourTexturesASphere) {
  const std::string image = Scratch("material_map_texture");
  const std::string render = Scratch("material_map_render");
  {
    KvTexture t(scene.GetTextureServer(), image.c_str(), "w");
    t.SetFormat(kColumns, 1, 1, 0, 0);
    for (long x = 0; x < kColumns; x++)
      t.SetCPixel(x, 0, Column(x));
  }

  // Surface mapping: the sphere's u runs round its z axis from +x.
  long texture = scene.NewTexture(image.c_str());
  long map = scene.NewPattern("map", Args("texture", texture));
  // The material takes the lights switched on when it is made.
  scene.LightOn(scene.NewLight(
      "point", Args("position", KvVector3(0, -5, 0), "color", KvVector3(25, 25, 25))));
  long material =
      scene.NewMaterial("standard", Args("kc", KvVector3(1, 1, 1), "kc", map, "kd", 1.0));
  scene.MaterialBegin(material);
  scene.AddObject(scene.NewObject("sphere", KvArgList()));
  scene.ImagerBegin(scene.NewImager("saver", Args("file", render.c_str())));
  // Seen from -y with z up: the image centre is u = 0.75, +x to the right.
  long camera =
      scene.NewCamera("pinhole", Args("eye", KvVector3(0, -5, 0), "aim", KvVector3(0, 0, 0), "up",
                                      KvVector3(0, 0, 1), "fov", 2 * std::atan(0.25)));
  scene.Render(camera, kSize, kSize, 0, 0, 1, 1);
  EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);

  // Along the middle row: red pixels on the -x side, green on the +x side,
  // and no blue (the blue columns face away); a map passing its incoming
  // white through would show grey.
  KvTexture out(scene.GetTextureServer(), render.c_str(), "r");
  ASSERT_EQ(out.width, kSize);
  long lastRed = -1, firstGreen = kSize, reds = 0, greens = 0, lit = 0;
  for (long x = 0; x < kSize; x++) {
    KvVector3 c;
    out.GetCPixel(x, kSize / 2, c);
    if (c.Length() < 0.05)
      continue;
    lit++;
    EXPECT_LT(c.z, 0.02 * c.Length()) << x;
    if (c.x > 0.1 && c.y < 0.02 * c.x) {
      reds++;
      lastRed = x;
    } else if (c.y > 0.1 && c.x < 0.02 * c.y) {
      greens++;
      firstGreen = std::min(firstGreen, x);
    }
  }
  EXPECT_GT(lit, kSize / 2);
  EXPECT_GE(reds, 2);
  EXPECT_GE(greens, 4);
  EXPECT_LT(lastRed, firstGreen);
  unlink(image.c_str());
  unlink(render.c_str());
  KvDeleteCameras(&scene);
}
