// Imager chain, the shared factory walk, and the "saver" and "tga-saver" stages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/pinhole.h"
#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "image/imager.h"
#include "tests/support/row_progress.h"
#include "image/file_copy.h"
#include "image/saver.h"
#include "image/texture.h"
#include "image/tga_saver.h"
#include "image_test_util.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"

namespace {

std::vector<std::string> reports;

void Record(const KvError &e) {
  reports.push_back(std::string(e.GetLocation()) + ": " + e.GetString());
}

KvArgList Args(std::initializer_list<KvArgType> items) {
  KvArgList l;
  for (const KvArgType &a : items)
    l.Add(a);
  return l;
}

// A stage that logs its calls and paints pixel (0, 0) red at the image end.
struct Recorder : KvImager {
  std::vector<std::string> *log;
  std::string tag;
  KvImager *inner;
  Recorder(KvScene *s, std::vector<std::string> *l, std::string t, KvImager *in)
      : KvImager(s), log(l), tag(std::move(t)), inner(in) {}
  void ImageBegin(long w, long h, KvImagerData *d) override {
    if (inner)
      inner->ImageBegin(w, h, d);
    log->push_back(tag + " begin");
  }
  void SubPixel(long x, long y, double u, double v, const KvNode &n, KvVector3 &c, double &a,
                double &z) override {
    if (inner)
      inner->SubPixel(x, y, u, v, n, c, a, z);
    log->push_back(tag + " sub " + std::to_string(c.x));
  }
  void Block(KvTexture *t, long x, long y, long w, long h) override {
    if (inner)
      inner->Block(t, x, y, w, h);
    log->push_back(tag + " block");
  }
  void ImageEnd(KvTexture *t, KvImagerData *d) override {
    if (inner)
      inner->ImageEnd(t, d);
    t->SetCPixel(0, 0, {1, 0, 0});
    log->push_back(tag + " end");
  }
};

// A camera-like image: colour, alpha, depth and one float render channel.
struct Image {
  ScratchFile file;
  KvTextureServer server{1024};
  KvTexture *texture = nullptr;
  Image(const char *stem, long w, long h, bool alpha = true) : file(stem) {
    char glow[] = "GlitterR";
    char *fn[] = {glow};
    {
      KvTexture t(&server, file.c_str(), "w");
      t.SetFormat(w, h, 1, alpha, 1, 0, nullptr, 1, fn);
    }
    texture = new KvTexture(&server, file.c_str(), "rw");
    for (long y = 0; y < h; y++)
      for (long x = 0; x < w; x++) {
        texture->SetCPixel(x, y, {x % 2 ? 1.0 : 0.0, 0.5, 0.0});
        if (alpha)
          texture->SetAPixel(x, y, y % 2 ? 1.0 : 0.0);
        texture->SetZPixel(x, y, 0.5);
        texture->SetPixel(0, x, y, 0.25 * x);
      }
  }
  ~Image() { delete texture; }
};

}  // namespace

TEST(Imager, ThreeStageChainRunsInnermostFirst) {
  KvScene scene(1024);
  std::vector<std::string> log;
  ScratchFile kvt("chain.kvt"), tga("chain.tga");
  // The innermost stage is not made by a factory: hand it over directly.
  Recorder rec(nullptr, &log, "rec", nullptr);
  long saver = scene.NewImager("saver", Args({"file", kvt.c_str()}));
  static_cast<KvSaverImager *>(scene.GetImager(saver))->SetImager(&rec);
  long tgaSaver =
      scene.NewImager("tga-saver", Args({"imager", saver, "file", tga.c_str(), "alpha", 0L}));
  KvImager *top = scene.GetImager(tgaSaver);

  Image img("chain_img.kvt", 20, 10);
  top->ImageBegin(20, 10, nullptr);
  EXPECT_EQ(ReadBytes(kvt).size(), 15u + 13 * 200);  // created with three planes
  EXPECT_EQ(ReadBytes(tga).size(), 28u + 3 * 200 + 495 + 26);
  KvNode node;
  KvVector3 c(1.5, -0.2, 0.5);
  double a = 2, z = -1;
  top->SubPixel(0, 0, 0.5, 0.5, node, c, a, z);
  EXPECT_EQ(c.x, 1.0);
  EXPECT_EQ(c.y, 0.0);
  EXPECT_EQ(c.z, 0.5);
  EXPECT_EQ(a, 1.0);
  EXPECT_EQ(z, 0.0);
  top->Block(img.texture, 0, 0, 16, 10);
  top->ImageEnd(img.texture, nullptr);
  EXPECT_EQ(log,
            (std::vector<std::string>{"rec begin", "rec sub 1.500000", "rec block", "rec end"}));

  // Both files hold the pixel the innermost stage painted at its end.
  KvTextureServer server(64);
  KvTexture out(&server, kvt.c_str(), "r");
  KvVector3 p;
  out.GetCPixel(0, 0, p);
  EXPECT_NEAR(p.x, 1.0, 0.004);
  EXPECT_NEAR(p.y, 0.0, 0.004);
  ASSERT_EQ(out.floatChannelCount, 1);
  EXPECT_EQ(std::string(out.floatChannelNames[0]), "GlitterR");
  double g;
  out.GetPixel(0, 7, 3, g);
  EXPECT_EQ(g, 1.75);
  auto bytes = ReadBytes(tga);
  EXPECT_EQ(bytes[16], 24);
  EXPECT_EQ(bytes[28 + 2], 254);  // red of (0, 0)
  EXPECT_EQ(bytes[28 + 1], 0);
}

TEST(Imager, SaverWritesBucketsBeforeTheEnd) {
  KvScene scene(1024);
  ScratchFile kvt("bucket.kvt");
  KvImager *s = scene.GetImager(scene.NewImager("saver", Args({"file", kvt.c_str()})));
  Image img("bucket_img.kvt", 40, 30);
  s->ImageBegin(40, 30, nullptr);
  s->Block(img.texture, 16, 16, 16, 14);
  // The header still announces colour, alpha and depth only.
  KvTextureServer server(64);
  {
    KvTexture mid(&server, kvt.c_str(), "r");
    EXPECT_EQ(mid.floatChannelCount, 0);
    KvVector3 c;
    mid.GetCPixel(17, 20, c);
    EXPECT_NEAR(c.x, 1.0, 0.004);
    mid.GetCPixel(15, 20, c);
    EXPECT_EQ(c.x, 0.0);
  }
  s->ImageEnd(img.texture, nullptr);
  KvTexture end(&server, kvt.c_str(), "r");
  EXPECT_EQ(end.floatChannelCount, 1);
  double a;
  end.GetAPixel(0, 1, a);
  EXPECT_EQ(a, 1.0);
}

TEST(Imager, TgaAdaptersAndDepthFile) {
  KvScene scene(1024);
  ScratchFile tga("adapt.tga"), ztga("adapt_z.tga");
  KvImager *t = scene.GetImager(
      scene.NewImager("tga-saver", Args({"file", tga.c_str(), "depth", 1L, ztga.c_str()})));
  Image img("adapt_img.kvt", 4, 2);
  img.texture->SetZPixel(1, 0, 1.0);
  img.texture->SetZPixel(2, 0, 0.1);
  t->ImageBegin(4, 2, nullptr);
  EXPECT_TRUE(ReadBytes(ztga).empty());  // the depth file comes at the end only
  t->ImageEnd(img.texture, nullptr);
  auto b = ReadBytes(tga);
  ASSERT_EQ(b.size(), 28u + 4 * 8 + 495 + 26);
  // Pixel (0,0): black, alpha 0; pixel (1,0): red 1.0; row 1: alpha 1.
  EXPECT_EQ(b[28 + 2], 0);
  EXPECT_EQ(b[28 + 3], 254);
  EXPECT_EQ(b[28 + 4 + 2], 254);
  EXPECT_EQ(b[28 + 16 + 3], 0);
  auto z = ReadBytes(ztga);
  ASSERT_EQ(z.size(), b.size());
  EXPECT_EQ(z[28], 127);  // 0.5 * 255 truncated
  EXPECT_EQ(z[28 + 3], 127);
  EXPECT_EQ(z[28 + 4], 254);  // depth 1 capped at 254
  EXPECT_EQ(z[28 + 4 + 3], 0);
  EXPECT_EQ(z[28 + 8], 25);

  // Alpha asked for but the texture has none: the finished file is 24-bit.
  Image flat("adapt_flat.kvt", 4, 2, false);
  t->ImageBegin(4, 2, nullptr);
  EXPECT_EQ(ReadBytes(tga)[16], 32);
  t->ImageEnd(flat.texture, nullptr);
  EXPECT_EQ(ReadBytes(tga)[16], 24);
}

TEST(Imager, TgaBucketOfASecondImageLeavesTheRestZero) {
  KvScene scene(1024);
  ScratchFile tga("second.tga");
  KvImager *t =
      scene.GetImager(scene.NewImager("tga-saver", Args({"file", tga.c_str(), "alpha", 0L})));
  Image img("second_img.kvt", 20, 10);
  t->ImageBegin(20, 10, nullptr);
  t->Block(img.texture, 0, 0, 20, 10);
  t->ImageEnd(img.texture, nullptr);
  ASSERT_EQ(ReadBytes(tga)[28 + 3 + 2], 254);  // red of (1, 0)
  // The next image is written over a fresh file: one bucket of rows 3 and
  // 4, and nothing of the first image between or beside them.
  t->ImageBegin(20, 10, nullptr);
  t->Block(img.texture, 4, 3, 4, 2);
  auto b = ReadBytes(tga);
  ASSERT_EQ(b.size(), 28u + 3 * 200 + 495 + 26);
  for (long y = 0; y < 10; y++)
    for (long x = 0; x < 20; x++) {
      bool inside = x >= 4 && x < 8 && y >= 3 && y < 5;
      EXPECT_EQ(b[28 + 3 * (y * 20 + x) + 2], inside && x % 2 ? 254 : 0) << x << "," << y;
    }
  t->ImageEnd(img.texture, nullptr);
}

// A turntable: one scene, and for each frame new "saver" and "tga-saver"
// stages with the frame's file names and a new camera, then the render;
// then more frames through the last chain.  The memory the output files'
// copies and the cameras' images take stays what the first frame took,
// however many frames follow, and each frame's files are whole (the same
// view gives the same KVT bytes, whatever memory the copies came back on).
TEST(Imager, TurntableHoldsTheMemoryOfOneFrame) {
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  reports.clear();
  scene.LightOn(scene.NewLight("point", Args({"position", KvVector3(-20, -10, 5)})));
  scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"kr", KvVector3(1, 0.5, 0.25)})));
  scene.AddObject(scene.NewObject("sphere", Args({"radius", 2.0})));
  scene.MaterialEnd();
  const long w = 96, h = 64;
  std::vector<ScratchFile> kvts, tgas;
  kvts.reserve(6);  // a scratch file moved would remove its file
  tgas.reserve(6);
  std::vector<KvPinholeCamera *> cameras;
  long camera = -1;
  size_t firstFrame = 0;
  for (int frame = 0; frame < 9; frame++) {
    SCOPED_TRACE(frame);
    if (frame < 6) {
      kvts.emplace_back("turntable" + std::to_string(frame) + ".kvt");
      tgas.emplace_back("turntable" + std::to_string(frame) + ".tga");
      long saver = scene.NewImager("saver", Args({"file", kvts.back().c_str()}));
      scene.ImagerBegin(scene.NewImager(
          "tga-saver", Args({"file", tgas.back().c_str(), "imager", saver, "alpha", 0L})));
      camera = scene.NewCamera("pinhole",
                               Args({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
      cameras.push_back(static_cast<KvPinholeCamera *>(scene.GetCamera(camera)));
      scene.ImagerEnd();
    }
    testing::internal::CaptureStderr();
    scene.Render(camera, w, h, 0, 0, 1, 1);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reports.empty()) << reports[0];
    if (frame == 0)
      firstFrame = KvFileCopyBytes();
    EXPECT_EQ(KvFileCopyBytes(), firstFrame);
    // Nothing of the image stays with its camera.
    EXPECT_EQ(cameras.back()->blockServer.head, nullptr);
    EXPECT_EQ(ReadBytes(kvts.back()), ReadBytes(kvts[0]));
    EXPECT_EQ(ReadBytes(tgas.back()).size(), 28u + 3 * w * h + 495 + 26);
  }
  EXPECT_GT(firstFrame, 0u);
  EXPECT_GT(ReadBytes(kvts[0]).size(), size_t(13 * w * h));
  KvDeleteCameras(&scene);
}

// What the reference says of repeated renders: the TGA's dithering draws
// from the C library's generator, which no render seeds again.  So the
// same frame rendered again in one process differs (under a "point" light,
// or a "spherical" one, whose cells light from fixed points and draw
// nothing, in the TGA only), and a render from the generator's state at
// the start of a process (srand(1) is that state) gives the first render's
// bytes again.
TEST(Imager, OnlyARenderFromTheProcesssStartingDrawsRepeats) {
  struct Case {
    const char *light;
    KvArgList args;
    bool kvtDiffers;
  } cases[] = {
      {"point", Args({"position", KvVector3(-6, -8, 2), "color", KvVector3(60, 60, 60)}), false},
      {"spherical",
       Args({"position", KvVector3(-6, -8, 2), "color", KvVector3(60, 60, 60), "radius", 1.0}),
       false},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.light);
    KvScene scene(1024);
    scene.SetErrorHandler(Record);
    reports.clear();
    scene.LightOn(scene.NewLight(c.light, c.args));
    scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"kr", KvVector3(1, 0.5, 0.25)})));
    scene.AddObject(scene.NewObject("sphere", Args({"radius", 2.0})));
    KvTransform below;
    below.Translation(KvVector3(0, 0, -103));
    scene.TransformBegin(below);
    scene.AddObject(scene.NewObject("sphere", Args({"radius", 100.0})));
    scene.TransformEnd();
    scene.MaterialEnd();
    ScratchFile kvt("repeat.kvt"), tga("repeat.tga");
    long saver = scene.NewImager("saver", Args({"file", kvt.c_str()}));
    scene.ImagerBegin(
        scene.NewImager("tga-saver", Args({"file", tga.c_str(), "imager", saver, "alpha", 0L})));
    long camera =
        scene.NewCamera("pinhole", Args({"eye", KvVector3(0, -10, 3), "aim", KvVector3(0, 0, 0)}));
    scene.ImagerEnd();
    auto render = [&] {
      testing::internal::CaptureStderr();
      scene.Render(camera, 64, 48, 0, 0, 1, 1);
      testing::internal::GetCapturedStderr();
      return std::make_pair(ReadBytes(tga), ReadBytes(kvt));
    };
    std::srand(1);
    const auto first = render();
    const auto again = render();
    std::srand(1);
    const auto fromStart = render();
    ASSERT_TRUE(reports.empty()) << reports[0];
    EXPECT_NE(first.first, again.first);
    EXPECT_EQ(first.second != again.second, c.kvtDiffers);
    EXPECT_EQ(first, fromStart);
    KvDeleteCameras(&scene);
  }
}

TEST(Imager, DefaultsWriteTheStandardFileNames) {
  KvScene scene(1024);
  Image img("defaults_img.kvt", 3, 3);
  KvImager *t = scene.GetImager(scene.NewImager("tga-saver", KvArgList()));
  KvImager *s = scene.GetImager(scene.NewImager("saver", KvArgList()));
  unlink("image_z.tga");
  t->ImageBegin(3, 3, nullptr);
  t->ImageEnd(img.texture, nullptr);
  s->ImageBegin(3, 3, nullptr);
  s->ImageEnd(img.texture, nullptr);
  EXPECT_EQ(ReadBytes("image.tga")[16], 32);
  EXPECT_TRUE(ReadBytes("image_z.tga").empty());
  EXPECT_EQ(ReadBytes("image.txt").size(), 15u + 17 * 9 + 256);
  unlink("image.tga");
  unlink("image.txt");
}

TEST(Imager, FactoryReportsAndResumes) {
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  std::string longName(300, 'x');
  struct Case {
    const char *type;
    KvArgList args;
    std::vector<std::string> expect;
  } cases[] = {
      {"saver",
       Args({"bogus", "file", "ok.kvt"}),
       {"KvSaverImagerFactory::Create(): unknown parameter bogus\n"}},
      {"saver",
       Args({"file", longName.c_str()}),
       {"KvSaverImagerFactory::Create(): file name too long"}},
      {"saver",
       Args({"imager", 99L}),
       {"KvSaverImagerFactory::Create(): bad imager handle 99 for \"imager\" parameter"}},
      {"tga-saver",
       Args({"imager", 3L}),
       {"KvTGAImagerFactory::Create(): bad imager handle 3 for \"imager\" parameter"}},  // itself
      {"tga-saver",
       Args({"alpha", 0L, "depth", 1L}),
       {"KvTGAImagerFactory::Create(): wrong type for \"depth\" parameter"}},
      {"tga-saver",
       Args({"depth", 1L, 5L, "alpha", 0L}),
       {"KvTGAImagerFactory::Create(): wrong type for \"depth\" parameter",
        "KvTGAImagerFactory::Create(): wrong type for parameter id"}},
  };
  for (Case &c : cases) {
    reports.clear();
    // The int entry after the failed depth is reported and passed over.
    scene.NewImager(c.type, c.args);
    EXPECT_EQ(reports, c.expect);
  }
  auto *s = static_cast<KvSaverImager *>(scene.GetImager(0));
  EXPECT_EQ(std::string(s->file), "ok.kvt");
  EXPECT_EQ(std::string(static_cast<KvSaverImager *>(scene.GetImager(1))->file), "image.txt");
  EXPECT_EQ(static_cast<KvSaverImager *>(scene.GetImager(2))->imager, nullptr);
  auto *t = static_cast<KvTGAImager *>(scene.GetImager(4));
  EXPECT_EQ(static_cast<KvTGAImager *>(scene.GetImager(5))->alpha, 0);
  EXPECT_EQ(t->alpha, 0);
  EXPECT_EQ(t->depth, 0);  // no name followed: stays off
  EXPECT_EQ(std::string(t->depthFile), "image_z.tga");

  reports.clear();
  auto *off = static_cast<KvTGAImager *>(
      scene.GetImager(scene.NewImager("tga-saver", Args({"depth", 0L, "alpha", 0L}))));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(off->depth, 0);
  EXPECT_EQ(off->alpha, 0);

  // With the default handler a wrong kind ends the process.
  KvScene plain(1024);
  EXPECT_EXIT(plain.NewImager("tga-saver", Args({"alpha", 1.0})), testing::ExitedWithCode(1),
              "KvTGAImagerFactory::Create\\(\\)\nwrong type for \"alpha\" parameter");
  EXPECT_EXIT(plain.NewImager("saver", Args({3L, "x"})), testing::ExitedWithCode(1),
              "KvSaverImagerFactory::Create\\(\\)\nwrong type for parameter id");
}

TEST(Imager, DataQueriesKeepThePreset) {
  KvImagerData data;
  double near = 0, far = 1e10;
  data.GetValue(const_cast<char *>("NearClippingPlane"), near);
  data.GetValue(const_cast<char *>("FarClippingPlane"), far);
  EXPECT_EQ(near, 0);
  EXPECT_EQ(far, 1e10);
  // NaN passes the clamp unchanged.
  KvVector3 c(NAN, 2, -1);
  double a = NAN, z = 0.5;
  KvClampSample(c, a, z);
  EXPECT_TRUE(std::isnan(c.x));
  EXPECT_TRUE(std::isnan(a));
  EXPECT_EQ(c.y, 1);
  EXPECT_EQ(c.z, 0);
}

// A chain of saving stages only clamps a sample, bit for bit as
// KvClampSample does; a chain with any other stage, or a stage of a type
// made from a saving one, is not taken for one.
TEST(Imager, SavingChainsOnlyClampTheSample) {
  KvScene scene(1024);
  struct OwnSaver : KvSaverImager {
    using KvSaverImager::KvSaverImager;
  };
  // Registered with the scene, which owns it.
  KvImager *own = new OwnSaver(&scene);
  auto make = [&](const char *type, KvImager *inner) {
    KvImager *stage = scene.GetImager(scene.NewImager(type, Args({})));
    if (KvSaverImager *s = dynamic_cast<KvSaverImager *>(stage))
      s->SetImager(inner);
    else if (KvTGAImager *t = dynamic_cast<KvTGAImager *>(stage))
      t->SetImager(inner);
    else
      static_cast<KvChainImager *>(stage)->SetImager(inner);
    return stage;
  };
  KvImager *saver = make("saver", nullptr);
  KvImager *tga = make("tga-saver", nullptr);
  KvImager *tgaSaver = make("tga-saver", make("saver", nullptr));
  KvImager *saverTga = make("saver", make("tga-saver", make("saver", nullptr)));
  KvImager *film = make("film", nullptr);
  struct Case {
    KvImager *chain;
    bool clamps;
  } cases[] = {{saver, true},
               {tga, true},
               {tgaSaver, true},
               {saverTga, true},
               {film, false},
               {make("tga-saver", film), false},
               {own, false},
               {make("saver", own), false},
               {make("tga-saver", make("saver", film)), false}};
  const double values[] = {-0.0, 0.0, -1e-300, 0.25, 1.0, 1.5, -2.0, NAN, INFINITY, -INFINITY};
  KvNode node;
  for (const Case &c : cases) {
    EXPECT_EQ(c.clamps, KvSubPixelOnlyClamps(c.chain));
    if (!c.clamps)
      continue;
    for (double v : values) {
      KvVector3 color(v, 0.5 * v, -v), clamped = color;
      double alpha = v, depth = 2 * v, ca = alpha, cd = depth;
      c.chain->SubPixel(0, 0, 0.5, 0.5, node, color, alpha, depth);
      KvClampSample(clamped, ca, cd);
      const double got[] = {color.x, color.y, color.z, alpha, depth};
      const double want[] = {clamped.x, clamped.y, clamped.z, ca, cd};
      for (int k = 0; k < 5; k++)
        EXPECT_EQ(0, std::memcmp(&got[k], &want[k], sizeof(double))) << v << " component " << k;
    }
  }
}

TEST(Imager, RowProgressHeaderAndClosingLine) {
  testing::internal::CaptureStderr();
  {
    KvRowProgress p("\nKvDOFImager():\n");
    p.Finish(5);
  }
  EXPECT_EQ(WithoutRowProgress(testing::internal::GetCapturedStderr()),
            "\nKvDOFImager():\n\rrow 5 / 5\n");
}
