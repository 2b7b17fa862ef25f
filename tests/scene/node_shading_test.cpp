// Shading dispatch of a hit record: path bookkeeping, depth and ADC cuts,
// displacement around the material call, media along the ray and shadows.
#include <gtest/gtest.h>

#include "gi/default_interface.h"
#include "trace_fixtures.h"

namespace {

class ShadingTest : public ::testing::Test {
 protected:
  ShadingTest() : scene(1024) {
    di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L));
    material = new TestMaterial(&scene);
    hit.material = material;
    hit.origin = KvVector3(0, 0, -4);
    hit.point = KvVector3(0, 0, -1);
    hit.geometricPoint = hit.point;
    hit.normal = KvVector3(0, 0, -1);
    channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  }
  // Puts the channel's path inside a medium that scales by f.
  void InsideMedium(double f) {
    KvMaterial *glass = new TestMaterial(&scene);
    glass->interior = new TestInterior(&scene, f);
    scene.TransmissionBegin(channel, glass);
  }

  KvScene scene;
  KvDefaultInterface *di;
  TestMaterial *material;
  KvNode hit;
  long channel;
};

}  // namespace

TEST_F(ShadingTest, LightCallsMaterialAndRestoresPath) {
  KvVector3 c;
  hit.Light(&scene, c, channel);
  EXPECT_EQ(c, material->color);
  EXPECT_EQ(material->seenChannel, channel);
  EXPECT_EQ(hit.channel, channel);
  EXPECT_EQ(scene.PathDepth(channel), -1);
  double alpha = 0;
  hit.Light(&scene, c, alpha, channel);
  EXPECT_EQ(alpha, 0.75);
  EXPECT_EQ(hit.Diffuse(&scene, c, channel), material->color * 0.5);
}

TEST_F(ShadingTest, MissRecordIsBlackOrTheMediumOverTheSegment) {
  KvNode miss;
  miss.origin = KvVector3(0, 0, 0);
  miss.point = miss.geometricPoint = KvVector3(0, 0, 1e10);
  KvVector3 c(1, 1, 1);
  double alpha = 0.25;
  miss.Light(&scene, c, alpha, channel);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  EXPECT_EQ(alpha, 1.0);
  InsideMedium(0.5);
  miss.Light(&scene, c, channel);
  EXPECT_EQ(c, KvVector3(0.125, 0.125, 0.125));
  di->volumesOn = 0;
  miss.Light(&scene, c, channel);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
}

TEST_F(ShadingTest, MediumFiltersTheSurfaceColour) {
  InsideMedium(0.5);
  KvVector3 c;
  hit.Light(&scene, c, channel);
  EXPECT_EQ(c, material->color * 0.5 + KvVector3(0.125, 0.125, 0.125));
}

TEST_F(ShadingTest, DepthAndAdcCuts) {
  di->traceDepth = 0;
  long deep = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  KvVector3 c(1, 1, 1);
  double alpha = 0.25;
  hit.Light(&scene, c, alpha, deep);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  EXPECT_EQ(alpha, 0.25);
  EXPECT_EQ(material->lights, 0);
  EXPECT_EQ(scene.PathDepth(deep), 0);
  // Depth 0 of a channel opened at -1 is still shaded.
  hit.Light(&scene, c, channel);
  EXPECT_EQ(material->lights, 1);

  long dim = scene.ChannelOpen(-1, KvVector3(0.001, 0.001, 0.001));
  hit.Light(&scene, c, dim);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  KvVector3 r;
  hit.Shadow(&scene, KvVector3(1, 2, 4), r, dim);
  EXPECT_EQ(r, KvVector3(0.5, 1, 2));
  EXPECT_EQ(scene.PathDepth(dim), -1);
}

TEST_F(ShadingTest, DisplacementLastsForTheCallOnly) {
  TestSurface surface;
  hit.object = &surface;
  material->lift = KvVector3(0, 0, 0.5);
  KvVector3 c;
  hit.Light(&scene, c, channel);
  EXPECT_EQ(material->seenPoint, KvVector3(0, 0, -0.5));
  EXPECT_EQ(material->seenNormal, KvVector3(0, 1, 0));
  // The point comes back; the normal keeps the parametric one.
  EXPECT_EQ(hit.point, KvVector3(0, 0, -1));
  EXPECT_EQ(hit.normal, KvVector3(0, 1, 0));

  KvVector3 r;
  hit.Shadow(&scene, KvVector3(1, 1, 1), r, channel);
  EXPECT_EQ(material->seenPoint, KvVector3(0, 0, -0.5));
  EXPECT_EQ(hit.point, KvVector3(0, 0, -1));
  KvPhoton photon{};
  hit.React(&scene, photon, channel);
  EXPECT_EQ(material->reactions, 1);
  EXPECT_EQ(hit.point, KvVector3(0, 0, -1));
  EXPECT_EQ(scene.PathDepth(channel), -1);

  KvVector3 p;
  EXPECT_EQ(hit.Displace(&scene, p), KvVector3(0, 0, -0.5));
  di->displacementOn = 0;
  EXPECT_EQ(hit.Displace(&scene, p), KvVector3(0, 0, -1));
  hit.Light(&scene, c, channel);
  EXPECT_EQ(material->seenPoint, KvVector3(0, 0, -1));
}

TEST_F(ShadingTest, ShadowThroughMediaAndSurfaces) {
  KvVector3 r;
  hit.Shadow(&scene, KvVector3(1, 2, 4), r, channel);
  EXPECT_EQ(r, KvVector3(0.5, 1, 2));
  // Light used up in the medium (less than 1/256 of it left, in length)
  // never reaches the surface, however strong it came in.
  InsideMedium(1.0 / 512);
  KvVector3 seen = material->seenPoint = KvVector3(7, 7, 7);
  for (double strength : {1e-6, 1.0, 2.0, 1e6}) {
    hit.Shadow(&scene, KvVector3(strength, 0, 0), r, channel);
    EXPECT_EQ(r, KvVector3(strength / 512, 0, 0));
    EXPECT_EQ(material->seenPoint, seen);
  }
  // Without a material the medium's result passes on.
  KvNode bare = hit;
  bare.material = nullptr;
  bare.Shadow(&scene, KvVector3(1024, 0, 0), r, channel);
  EXPECT_EQ(r, KvVector3(2, 0, 0));
  // Exactly 1/256 of it goes on to the surface, a weak light as a strong
  // one.
  InsideMedium(1.0 / 256);
  for (double strength : {1e-6, 1.0, 1e6}) {
    hit.Shadow(&scene, KvVector3(strength, 0, 0), r, channel);
    EXPECT_EQ(r, KvVector3(strength / 512, 0, 0));
  }
  // Shadows off: the light passes unchanged, medium or not.
  di->shadowsOn = 0;
  hit.Shadow(&scene, KvVector3(1, 2, 4), r, channel);
  EXPECT_EQ(r, KvVector3(1, 2, 4));
}

TEST_F(ShadingTest, ForwardingWithoutMaterial) {
  KvNode bare = hit;
  bare.material = nullptr;
  KvVector3 a(1, 2, 3), b, n, p;
  EXPECT_EQ(&bare.Radiosity(&scene, a, b), &a);
  EXPECT_EQ(bare.Bump(&scene, n), hit.normal);
  EXPECT_EQ(bare.Displace(&scene, p), hit.point);
  KvPhoton photon{};
  bare.React(&scene, photon, channel);
  bare.Spawn(&scene);
  EXPECT_EQ(scene.PathDepth(channel), -1);
}
