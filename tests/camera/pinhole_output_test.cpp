// A scene of test spheres rendered at 320 x 240 through "tga-saver" and
// "saver" leaves a KVT file with every channel and a TGA file.
#include <cstdio>

#include "camera_fixture.h"
#include "image/tga.h"
#include "scene/scene_proxy.h"

using namespace camtest;

TEST(PinholeOutput, SaversLeaveKVTAndTGAFiles) {
  std::string dir = ScratchDir("output");
  std::string kvt = dir + "/spheres.kvt", tga = dir + "/spheres.tga", z = dir + "/spheres_z.tga";
  std::remove(kvt.c_str());
  std::remove(tga.c_str());
  std::remove(z.c_str());
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);

  CameraScene s;
  long field = s.scene.NewTAG("Coverage", 0.25, 1);
  s.Sphere(KvVector3(0, 0, 0), 1.5, KvVector3(1, 0.5, 0.25));
  s.Sphere(KvVector3(3, 2, 1), 1.0, KvVector3(0, 0.5, 1));
  long saver = s.scene.NewImager("saver", List({"file", kvt.c_str()}));
  long tgaSaver = s.scene.NewImager(
      "tga-saver", List({"file", tga.c_str(), "imager", saver, "depth", 1L, z.c_str()}));
  s.scene.ImagerBegin(tgaSaver);
  long cam =
      s.scene.NewCamera("pinhole", List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  s.scene.ImagerEnd();
  EXPECT_TRUE(reports.empty());
  testing::internal::CaptureStderr();
  s.scene.Render(cam, 320, 240, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(TempImages(dir).empty());

  KvTextureServer server(1024);
  KvTexture image(&server, kvt.c_str(), "r");
  ASSERT_EQ(320, image.width);
  ASSERT_EQ(240, image.height);
  EXPECT_EQ(1, image.colorFlag);
  EXPECT_EQ(1, image.alphaFlag);
  EXPECT_EQ(1, image.depthFlag);
  ASSERT_EQ(1, image.floatChannelCount);
  EXPECT_STREQ("Coverage", image.floatChannelNames[0]);
  KvVector3 c;
  double a, d, f;
  // The first sphere fills the centre; its front lies at the near plane.
  image.GetCPixel(160L, 120L, c);
  image.GetAPixel(160L, 120L, a);
  image.GetZPixel(160L, 120L, d);
  image.GetPixel(0, 160L, 120L, f);
  EXPECT_NEAR(1.0, c.x, 0.01);
  EXPECT_NEAR(0.5, c.y, 0.01);
  EXPECT_NEAR(0.25, c.z, 0.01);
  EXPECT_NEAR(0.75, a, 0.01);
  EXPECT_LT(d, 0.05);
  EXPECT_EQ(0.25, f);
  // The background is black and far.
  image.GetCPixel(5L, 5L, c);
  image.GetZPixel(5L, 5L, d);
  EXPECT_EQ(KvVector3(0, 0, 0), c);
  EXPECT_GT(d, 0.99);
  (void)field;

  unsigned short w = 0, h = 0;
  unsigned char cf = 0, af = 0;
  ASSERT_TRUE(KvLoadTGAHeader(tga.c_str(), &w, &h, &cf, &af));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  ASSERT_TRUE(KvLoadTGAHeader(z.c_str(), &w, &h, &cf, &af));
  EXPECT_EQ(320, w);
}

// The same through elements made by name: a diffuse sphere lit from the left.
TEST(PinholeOutput, LitSphereMadeByName) {
  std::string dir = ScratchDir("lit");
  std::string kvt = dir + "/lit.kvt";
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  KvScene scene(4096);
  scene.LightOn(scene.NewLight("point", List({"position", KvVector3(-20, -10, 0)})));
  scene.MaterialBegin(scene.NewMaterial("diffuse", List({"kr", KvVector3(1, 1, 1)})));
  scene.AddObject(scene.NewObject("sphere", List({"radius", 2.0})));
  scene.MaterialEnd();
  scene.ImagerBegin(scene.NewImager("saver", List({"file", kvt.c_str()})));
  long cam =
      scene.NewCamera("pinhole", List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  testing::internal::CaptureStderr();
  scene.Render(cam, 64, 48, 0, 0, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("Objects : 1\n"));
  EXPECT_TRUE(TempImages(dir).empty());

  KvTextureServer server(1024);
  KvTexture image(&server, kvt.c_str(), "r");
  ASSERT_EQ(64, image.width);
  KvVector3 left, right, background;
  image.GetCPixel(26L, 24L, left);
  image.GetCPixel(38L, 24L, right);
  image.GetCPixel(1L, 1L, background);
  EXPECT_GT(left.x, right.x);
  EXPECT_GT(left.x, 0.0);
  EXPECT_EQ(KvVector3(0, 0, 0), background);
  KvDeleteCameras(&scene);
}
