// A refracting sphere filled with a medium, built by name as a script would:
// the ray that crosses the sphere passes through the medium over the chord
// between its two hits, and only there.
#include <cmath>

#include "interiors_fixture.h"
#include "scene/ray.h"
#include "scene/scene_functions.h"

using namespace interiortest;

namespace {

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
  scene.Initialize();
  KvRay ray;
  ray.origin = KvVector3(0, 0, -5);
  ray.direction = KvVector3(0, 0, 1);
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 color;
  KvTrace(&scene, ray, color, channel);
  return color;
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
}

}  // namespace
