// The post-processing stages "dof", "smooth", "film", "glitter", "halo" and
// "pipe", and the imager walk's handling of bad lists.
#include <gtest/gtest.h>

#include "tests/support/row_progress.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "gi/default_interface.h"
#include "image/dof.h"
#include "image/dof_exchange.h"
#include "image/film.h"
#include "image/glitter.h"
#include "image/halo.h"
#include "image/pipe.h"
#include "image/smooth.h"
#include "image_test_util.h"
#include "lights/light.h"
#include "scene/node.h"
#include "scene/scene.h"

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

// Clipping planes as the camera answers them.
struct Planes : KvImagerData {
  double nearPlane, farPlane;
  Planes(double n, double f) : nearPlane(n), farPlane(f) {}
  void GetValue(char *name, double &v) override {
    if (std::string(name) == "NearClippingPlane")
      v = nearPlane;
    else if (std::string(name) == "FarClippingPlane")
      v = farPlane;
  }
  using KvImagerData::GetValue;
};

template <class T>
T *Make(KvScene &scene, const char *type, const KvArgList &args) {
  return static_cast<T *>(scene.GetImager(scene.NewImager(type, args)));
}

double Red(KvTexture *t, long x, long y) {
  KvVector3 c;
  t->GetCPixel(x, y, c);
  return c.x;
}

// Names of the files in a directory.
std::vector<std::string> Entries(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

}  // namespace

TEST(PostImagers, BadListsAreReportedAndPassedOver) {
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  struct Case {
    const char *type, *location;
    KvArgList args;
    std::vector<std::string> expect;
  } cases[] = {
      {"dof",
       "KvDOFImagerFactory::Create()",
       Args({"radius", 2L, 3.5, "mask", 4L, "depth"}),
       {"wrong type for \"radius\" parameter", "wrong type for parameter id",
        "wrong type for \"depth\" parameter"}},
      {"smooth",
       "KvSmoothImagerFactory::Create()",
       Args({"smooth", "x", "imager", 42L}),
       {"wrong type for \"smooth\" parameter", "bad imager handle 42 for \"imager\" parameter"}},
      {"film",
       "KvFilmImagerFactory::Create()",
       Args({KvVector3(1, 2, 3), "grain", 0.5, "bogus"}),
       {"wrong type for parameter id", "unknown parameter bogus\n"}},
      {"glitter",
       "KvGlitterImagerFactory::Create()",
       Args({"clamping", 1.0, "radius", 0.25}),
       {"wrong type for \"clamping\" parameter"}},
      {"halo",
       "KvHaloImagerFactory::Create()",
       Args({"km", 1L, "imager", 0L, "kr"}),
       {"wrong type for \"km\" parameter", "unknown parameter imager\n",
        "wrong type for parameter id", "wrong type for \"kr\" parameter"}},
      {"pipe",
       "KvPipeImagerFactory::Create()",
       Args({"executable", std::string(256, 'x').c_str(), "imager", -1L}),
       {"executable name too long", "bad imager handle -1 for \"imager\" parameter"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.type);
    reports.clear();
    scene.NewImager(c.type, c.args);
    std::vector<std::string> expect;
    for (const std::string &m : c.expect)
      expect.push_back(std::string(c.location) + ": " + m);
    EXPECT_EQ(reports, expect);
  }
  auto *dof = static_cast<KvDOFImager *>(scene.GetImager(0));
  EXPECT_EQ(dof->radius, 0.01);
  EXPECT_EQ(dof->mask, 4);
  EXPECT_EQ(dof->depth, -1.0);
  EXPECT_EQ(static_cast<KvFilmImager *>(scene.GetImager(2))->grain, 0.5);
  EXPECT_EQ(static_cast<KvGlitterImager *>(scene.GetImager(3))->radius, 0.25);
  EXPECT_EQ(static_cast<KvGlitterImager *>(scene.GetImager(3))->clamping, 1);
  auto *halo = static_cast<KvHaloImager *>(scene.GetImager(4));
  EXPECT_EQ(halo->exponent, 100.0);
  EXPECT_EQ(halo->kr, 0.02);
  EXPECT_EQ(std::string(static_cast<KvPipeImager *>(scene.GetImager(5))->executable), "null");

  // A chain: the inner handle must name an earlier imager.
  reports.clear();
  auto *film = Make<KvFilmImager>(scene, "film", Args({"imager", 1L}));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(film->imager, scene.GetImager(1));
}

TEST(PostImagers, DofReachAndExchange) {
  // The reach rule: a fractional radius reaches one pixel further.
  struct {
    double r, reach;
    long k;
  } reaches[] = {{0.0, 0.0, 0}, {0.5, 1.5, 1}, {0.99, 1.99, 1}, {1.0, 1.0, 1}, {NAN, 0.0, 0}};
  for (auto &c : reaches) {
    long k = -7;
    EXPECT_EQ(KvDofReach(c.r, k), c.reach);
    EXPECT_EQ(k, c.k);
  }

  // 5 x 5 pixels at distance 2, focus 1: r = s = radius * 5.  The centre is
  // white; it shares with the four direct neighbours at r = 1.0 and with the
  // diagonal ones too at r = 0.99 (count 6 against 10, itself twice).
  for (auto [radius, count] : {std::pair<double, double>{0.2, 6.0}, {0.198, 10.0}}) {
    SCOPED_TRACE(radius);
    KvScene scene(1024);
    auto *dof = Make<KvDOFImager>(scene, "dof", Args({"radius", radius, "depth", 1.0}));
    ScratchTexture img("dof_img.kvt", 5, 5, true, true, true);
    for (long y = 0; y < 5; y++)
      for (long x = 0; x < 5; x++) {
        img->SetCPixel(x, y, x == 2 && y == 2 ? KvVector3(1, 1, 1) : KvVector3());
        img->SetAPixel(x, y, 1.0);
        img->SetZPixel(x, y, 0.25);
      }
    Planes planes(0.0, 8.0);
    testing::internal::CaptureStderr();
    dof->ImageEnd(img.texture, &planes);
    EXPECT_EQ(WithoutRowProgress(testing::internal::GetCapturedStderr()),
              "\nKvDOFImager():\n\rrow 5 / 5\n");
    EXPECT_FLOAT_EQ(Red(img.texture, 2, 2), 2.0 / count);
    EXPECT_GT(Red(img.texture, 1, 2), 0.0);
    EXPECT_EQ(Red(img.texture, 1, 1) > 0.0, count == 10.0);
    double a;
    img->GetAPixel(0, 0, a);
    EXPECT_EQ(a, 1.0);
  }
}

TEST(PostImagers, DofFocusAndRadiusEdges) {
  Planes planes(0.0, 10.0);
  struct Case {
    const char *what;
    KvArgList args;
    double inFocusZ;  // the depth of the pixel that must stay sharp
  } cases[] = {
      // The centre pixel's depth is the focus when "depth" is negative.
      {"centre focus", Args({"radius", 0.5}), 0.3},
      // Focus at the eye: a pixel at distance 0 stays sharp, others blur.
      {"focus 0", Args({"radius", 0.5, "depth", 0.0}), 0.0},
      // A negative aperture or mask blurs nothing.
      {"negative radius", Args({"radius", -1.0, "depth", 5.0}), -1.0},
      {"negative mask", Args({"radius", 0.5, "mask", -3L, "depth", 5.0}), -1.0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    KvScene scene(1024);
    auto *dof = Make<KvDOFImager>(scene, "dof", c.args);
    ScratchTexture img("dof_edge.kvt", 4, 3, true, false, true);
    for (long y = 0; y < 3; y++)
      for (long x = 0; x < 4; x++) {
        img->SetCPixel(x, y, KvVector3(0.25 * x + 0.125, 0.5, 0.0));
        img->SetZPixel(x, y, x == 2 && y == 1 ? c.inFocusZ : 0.7);
      }
    if (c.inFocusZ < 0)
      img->SetZPixel(2, 1, 0.7);
    testing::internal::CaptureStderr();
    dof->ImageEnd(img.texture, &planes);
    testing::internal::GetCapturedStderr();
    // The sharp pixel keeps its colour exactly; without blur every pixel does.
    EXPECT_EQ(Red(img.texture, 2, 1), 0.625);
    bool blur = c.inFocusZ >= 0;
    EXPECT_EQ(Red(img.texture, 0, 0) != 0.125, blur);
    for (long x = 0; x < 4; x++) {
      double r = Red(img.texture, x, 2);
      EXPECT_TRUE(std::isfinite(r));
    }
  }

  // No depth channel: a warning, the image unchanged.
  KvScene scene(1024);
  auto *dof = Make<KvDOFImager>(scene, "dof", KvArgList());
  ScratchTexture flat("dof_flat.kvt", 3, 3, true, true, false);
  flat->SetCPixel(1, 1, KvVector3(1, 0, 0));
  testing::internal::CaptureStderr();
  dof->ImageEnd(flat.texture, nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "KvDOFImager()\ninput image has no depth channel"),
            std::string::npos);
  EXPECT_EQ(Red(flat.texture, 1, 1), 1.0);
}

TEST(PostImagers, SmoothKernelPassAndWorkFile) {
  KvScene scene(1024);
  auto *smooth = Make<KvSmoothImager>(scene, "smooth", KvArgList());
  double w[5][5];
  smooth->Kernel(w);
  EXPECT_EQ(w[2][2], 1.0);
  EXPECT_NEAR(w[2][3], 0.0937744, 1e-7);
  EXPECT_NEAR(w[3][3], 0.0087936, 1e-7);
  EXPECT_NEAR(w[2][4], 7.7328e-5, 1e-9);
  smooth->SetSmooth(-0.65);
  double n[5][5];
  smooth->Kernel(n);
  EXPECT_EQ(n[3][4], w[3][4]);
  smooth->SetSmooth(0.65);

  // Samples are clamped after the inner stages saw them.
  KvNode node;
  KvVector3 c(1.5, -0.2, 0.5);
  double a = 3.0, z = -2.0;
  smooth->SubPixel(0, 0, 0, 0, node, c, a, z);
  EXPECT_EQ(c, KvVector3(1, 0, 0.5));
  EXPECT_EQ(a, 3.0);
  EXPECT_EQ(z, -2.0);

  // A white pixel in a black 3 x 3 image: the corner gets the diagonal
  // weight over the weights of its four inside taps.
  std::string dir = ScratchName("smooth_tmp");
  mkdir(dir.c_str(), 0700);
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  {
    ScratchFile users("tmp_smooth.kvt");
    WriteBytes("tmp_smooth.kvt", {1, 2, 3});
    ScratchTexture img("smooth_img.kvt", 3, 3, true, true, false);
    img->SetCPixel(1, 1, KvVector3(1, 1, 1));
    img->SetAPixel(1, 1, 1.0);
    testing::internal::CaptureStderr();
    smooth->ImageEnd(img.texture, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nKvSmoothImager():\n\n");
    double total = 0.0;
    for (int j = 2; j < 5; j++)
      for (int i = 2; i < 5; i++)
        total += w[j][i];
    double corner = w[3][3] / total;
    EXPECT_NEAR(Red(img.texture, 0, 0), corner, 1e-6);
    img->GetAPixel(2, 2, a);
    EXPECT_NEAR(a, corner, 1e-6);
    // A user's file of the old work-file name is left alone.
    EXPECT_EQ(ReadBytes("tmp_smooth.kvt"), (std::vector<unsigned char>{1, 2, 3}));
    unlink("tmp_smooth.kvt");

    // smooth 0 changes no pixel.
    smooth->SetSmooth(0.0);
    testing::internal::CaptureStderr();
    smooth->ImageEnd(img.texture, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nKvSmoothImager():\n\n");
    EXPECT_NEAR(Red(img.texture, 0, 0), corner, 1e-6);
  }
  // No work file is left, also when a fault ends the process in the pass.
  EXPECT_TRUE(Entries(dir).empty());
  EXPECT_EXIT(
      {
        KvScene s(1024);
        auto *sm = Make<KvSmoothImager>(s, "smooth", KvArgList());
        ScratchTexture img("smooth_fatal.kvt", 60, 60, true, false, false, {}, 0);
        for (long y = 0; y < 60; y++)
          for (long x = 0; x < 60; x++)
            img->SetCPixel(x, y, KvVector3(0.5, 0.5, 0.5));
        // The image's blocks are paged out; a truncated file fails the pass.
        truncate(img.file.c_str(), 20);
        sm->ImageEnd(img.texture, nullptr);
        std::exit(0);
      },
      testing::ExitedWithCode(1), "");
  EXPECT_TRUE(Entries(dir).empty());
  // The child's own scratch image (its destructors never ran).
  for (const std::string &name : Entries("."))
    if (name.rfind("smooth_fatal.kvt_", 0) == 0)
      unlink(name.c_str());
  unsetenv("DUZOZARUVIDEV");
  rmdir(dir.c_str());
}

TEST(PostImagers, FilmExposureAndGrain) {
  EXPECT_DOUBLE_EQ(KvFilmImager::Expose(1e300), 1.2253996735605641);
  EXPECT_DOUBLE_EQ(KvFilmImager::Expose(1.0), 0.7746003264394359);
  EXPECT_EQ(KvFilmImager::Expose(0.0), 0.0);
  EXPECT_LT(KvFilmImager::Expose(-1.0), 0.0);
  EXPECT_EQ(KvFilmImager::GrainSeed(0, 17), 0);
  EXPECT_EQ(KvFilmImager::GrainSeed(9, 0), 0);

  KvScene scene(1024);
  auto *film = Make<KvFilmImager>(scene, "film", Args({"grain", 0.25}));
  KvNode node;
  KvVector3 c(1, 1, 1);
  double a = 0.5, z = 0.5;
  film->SubPixel(0, 0, 0, 0, node, c, a, z);
  EXPECT_DOUBLE_EQ(c.x, 0.7746003264394359);

  // The grain of a pixel depends on its place only: one bucket or four give
  // the same image; row and column 0 start from state 0.
  const KvVector3 base(0.3, 0.6, 0.2);
  KvVector3 stored;
  auto grained = [&](std::vector<std::array<long, 4>> buckets) {
    ScratchTexture img("film_img.kvt", 7, 5, true, true, true);
    for (long y = 0; y < 5; y++)
      for (long x = 0; x < 7; x++)
        img->SetCPixel(x, y, base);
    img->GetCPixel(5, 1, stored);
    film->ImageBegin(7, 5, nullptr);
    for (auto &b : buckets)
      film->Block(img.texture, b[0], b[1], b[2], b[3]);
    std::vector<KvVector3> out;
    for (long y = 0; y < 5; y++)
      for (long x = 0; x < 7; x++) {
        KvVector3 p;
        img->GetCPixel(x, y, p);
        out.push_back(p);
      }
    return out;
  };
  auto whole = grained({{0, 0, 7, 5}});
  EXPECT_EQ(whole, grained({{4, 3, 3, 2}, {0, 0, 4, 3}, {4, 0, 3, 3}, {0, 3, 4, 2}}));
  const double g = base.Length() * 0.25;
  const double u[3] = {0.6242455983859693, 0.6908868181415392, 0.7293457091204146};
  for (long at : {0L, 3L, 7L * 2}) {  // (0, 0), (3, 0), (0, 2)
    EXPECT_NEAR(whole[at].x, base.x + g * u[0], 1e-6);
    EXPECT_NEAR(whole[at].y, base.y + g * u[1], 1e-6);
    EXPECT_NEAR(whole[at].z, base.z + g * u[2], 1e-6);
  }
  EXPECT_NE(whole[8].x, whole[0].x);  // (1, 1) has a seed of its own

  film->SetGrain(0.0);
  auto plain = grained({{0, 0, 7, 5}});
  EXPECT_EQ(plain[12], stored);
}

// What a float cannot hold: the factors "grain" and "intensity" are
// clamped to the largest factor, and a stage whose own arithmetic still
// passes the largest float (on colours already near it) holds the value
// there, sign kept, with one warning per image naming the first pixel.
TEST(PostImagers, ValuesPastAFloatAreClampedOrHeld) {
  KvScene scene(1024);
  scene.Initialize();
  scene.SetErrorHandler(Record);
  reports.clear();
  auto *film = Make<KvFilmImager>(scene, "film", Args({"grain", 1e300}));
  auto *glitter =
      Make<KvGlitterImager>(scene, "glitter", Args({"intensity", -1e300, "clamping", 0L}));
  EXPECT_EQ(film->grain, 1e9);
  EXPECT_EQ(glitter->intensity, -1e9);
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "KvFilmImagerFactory::Create(): value 1e+300 of \"grain\" parameter "
                         "clamped to 1e+09",
                         "KvGlitterImagerFactory::Create(): value -1e+300 of \"intensity\" "
                         "parameter clamped to -1e+09"}));

  const std::vector<std::string> names = {"GlitterR", "GlitterG", "GlitterB"};
  const float big = 3e38f;
  struct Case {
    const char *what, *location;
    // Fills the image and runs the stage over it.
    std::function<void(KvTexture *)> run;
    double held;  // the value written at (1, 1)
  } cases[] = {
      // The largest grain on a pixel exposed to the lowest float.
      {"film grain", "KvFilmImager()",
       [&](KvTexture *t) {
         for (long y = 0; y < 3; y++)
           for (long x = 0; x < 3; x++)
             t->SetCPixel(x, y, KvVector3(-big, -big, -big));
         film->ImageBegin(3, 3, nullptr);
         film->Block(t, 0, 0, 3, 3);
       },
       FLT_MAX},
      // The exposure of a sample far below 0, before it is stored.
      {"film exposure", "KvFilmImager()",
       [&](KvTexture *t) {
         film->ImageBegin(3, 3, nullptr);
         KvNode node;
         for (long y = 0; y < 3; y++)
           for (long x = 0; x < 3; x++) {
             KvVector3 c(-1000.0, 0.5, 0.5);
             double a = 1.0, z = 0.5;
             film->SubPixel(x, y, 0.5, 0.5, node, c, a, z);
             t->SetCPixel(x, y, c);
           }
       },
       -FLT_MAX},
      // Unclamped glints, infinite and near the largest float, glowing past
      // it under a threshold just below 1.
      {"glitter glow", "KvGlitterImager()",
       [&](KvTexture *t) {
         glitter->SetRadius(1.0);
         glitter->SetThreshold(0.999999);
         for (long k = 0; k < 3; k++) {
           t->SetPixel(static_cast<unsigned char>(k), 0, 0, static_cast<double>(big));
           t->SetPixel(static_cast<unsigned char>(k), 2, 2, HUGE_VAL);
         }
         glitter->ImageEnd(t, nullptr);
       },
       -FLT_MAX},
      // A blur of colours near the largest float: their sums pass it.
      {"dof sums", "KvDOFImager()",
       [&](KvTexture *t) {
         for (long y = 0; y < 3; y++)
           for (long x = 0; x < 3; x++) {
             t->SetCPixel(x, y, KvVector3(big, big, -big));
             t->SetZPixel(x, y, 1.0);
           }
         Planes planes(0.0, 10.0);
         Make<KvDOFImager>(scene, "dof", Args({"radius", 1.0, "depth", 1.0}))->ImageEnd(t, &planes);
       },
       FLT_MAX},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTexture img("held_img.kvt", 3, 3, true, false, true, names);
    testing::internal::CaptureStderr();
    c.run(img.texture);
    const std::string err = testing::internal::GetCapturedStderr();
    for (long y = 0; y < 3; y++)
      for (long x = 0; x < 3; x++) {
        KvVector3 p;
        img->GetCPixel(x, y, p);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
            << x << ", " << y;
      }
    EXPECT_EQ(Red(img.texture, 1, 1), c.held);
    const std::string warning =
        std::string(c.location) + "\ncolour beyond the largest float in pixel (0, 0) held at it";
    const size_t at = err.find(warning);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("beyond the largest float", at + warning.size()), std::string::npos);
  }
}

TEST(PostImagers, GlitterGlow) {
  KvScene scene(1024);
  scene.Initialize();
  KvDefaultInterface *di = KvGetDefaultInterface(&scene);
  ASSERT_NE(di, nullptr);
  EXPECT_EQ(di->glitterOutput, 0);
  auto *glitter = Make<KvGlitterImager>(scene, "glitter", Args({"radius", 0.2}));
  EXPECT_EQ(di->glitterOutput, 1);
  // The next preparation makes the three channels render fields.
  KvPrimitiveArray<long> fields;
  scene.GetFloatRenderFields(fields);
  ASSERT_EQ(fields.GetSize(), 3);
  std::vector<std::string> names;
  for (long i = 0; i < 3; i++)
    names.push_back(scene.GetFloatTAGName(fields[i]));
  EXPECT_EQ(names, (std::vector<std::string>{"GlitterR", "GlitterG", "GlitterB"}));

  EXPECT_EQ(glitter->Weight(1.0), 1.0);
  EXPECT_DOUBLE_EQ(glitter->Weight(0.75), 0.125);
  EXPECT_EQ(glitter->Weight(0.5), 0.0);

  // 40 x 30 at radius 0.2: N = 7.  A white glint at (10, 10) spreads
  // 1 - d^2 / 49 within 6 pixels.
  ScratchTexture img("glitter_img.kvt", 40, 30, true, false, false, names);
  img->SetPixel(0, 10, 10, 1.0);
  img->SetPixel(1, 10, 10, 1.0);
  img->SetPixel(2, 10, 10, 1.0);
  img->SetPixel(0, 20, 20, 0.4);  // below the threshold
  testing::internal::CaptureStderr();
  glitter->ImageEnd(img.texture, nullptr);
  EXPECT_EQ(WithoutRowProgress(testing::internal::GetCapturedStderr()),
            "\nKvGlitterImager():\n\rrow 30 / 30\n");
  const double k = 0.005;
  EXPECT_NEAR(Red(img.texture, 10, 10), k, 1e-9);
  EXPECT_NEAR(Red(img.texture, 13, 10), k * (1 - 9.0 / 49), 1e-9);
  EXPECT_NEAR(Red(img.texture, 10, 16), k * (1 - 36.0 / 49), 1e-9);
  EXPECT_EQ(Red(img.texture, 17, 10), 0.0);
  EXPECT_EQ(Red(img.texture, 15, 15), 0.0);  // 1 - 50/49 is cut to 0
  EXPECT_EQ(Red(img.texture, 20, 21), 0.0);

  // A threshold of 1 or more with clamping off: bright glitter makes no glow.
  glitter->SetThreshold(1.0);
  glitter->SetClamping(0);
  img->SetPixel(0, 30, 5, 4.0);
  img->SetPixel(1, 30, 5, 4.0);
  img->SetPixel(2, 30, 5, 4.0);
  testing::internal::CaptureStderr();
  glitter->ImageEnd(img.texture, nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Red(img.texture, 30, 5), 0.0);

  // Too small an image (width + height under 40 at the default radius): no
  // glow and no report.
  glitter->SetThreshold(0.5);
  glitter->SetRadius(0.1);
  ScratchTexture tiny("glitter_tiny.kvt", 19, 20, true, false, false, names);
  tiny->SetPixel(0, 5, 5, 1.0);
  testing::internal::CaptureStderr();
  glitter->ImageEnd(tiny.texture, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Red(tiny.texture, 5, 5), 0.0);

  // An image without the channels: one warning, nothing changed.
  ScratchTexture bare("glitter_bare.kvt", 40, 30, true, false, false);
  testing::internal::CaptureStderr();
  glitter->ImageEnd(bare.texture, nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("KvGlitterImager()\ninput image has no glitter channel"), std::string::npos);
  EXPECT_EQ(err.find("glitter channel", err.find("glitter channel") + 1), std::string::npos);
}

// A glow as wide as the image over an image that glints everywhere: the
// glints' windows hold the square of the pixels in kernel terms (85 million
// at 96 x 96), so they are spread row by row, at most one term per pixel
// and reached row, with the glow the kernel gives.
TEST(PostImagers, GlitterGlowWorkGrowsWithRowsNotGlints) {
  KvScene scene(1024);
  scene.Initialize();
  auto *glitter = Make<KvGlitterImager>(
      scene, "glitter", Args({"radius", 1.0, "threshold", 0.0, "intensity", 1.0}));
  const std::vector<std::string> names = {"GlitterR", "GlitterG", "GlitterB"};
  const long W = 96, H = 96;
  const double N = 96.0;
  ScratchTexture img("glitter_wide.kvt", W, H, true, false, false, names);
  auto glint = [&](long x, long y) {
    return KvVector3(0.2 + 0.8 * x / W, 0.2 + 0.8 * y / H, (x + y) % 3 == 0 ? 1.0 : 0.3);
  };
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      const KvVector3 g = glint(x, y);
      img->SetPixel(0, x, y, g.x);
      img->SetPixel(1, x, y, g.y);
      img->SetPixel(2, x, y, g.z);
    }
  const unsigned long long before = KvGlitterGlowTerms();
  testing::internal::CaptureStderr();
  glitter->ImageEnd(img.texture, nullptr);
  testing::internal::GetCapturedStderr();
  EXPECT_LE(KvGlitterGlowTerms() - before, static_cast<unsigned long long>(W * H * H));

  const long at[][2] = {{0, 0}, {95, 0}, {47, 50}, {10, 90}, {95, 95}};
  for (const auto &p : at) {
    KvVector3 expected;
    for (long y = 0; y < H; y++)
      for (long x = 0; x < W; x++) {
        const double k = 1.0 - (double((x - p[0]) * (x - p[0])) + double((y - p[1]) * (y - p[1]))) /
                                   (N * N);
        if (k > 0.0) {
          const KvVector3 g = glint(x, y);
          expected += g * (glitter->Weight(g.Length() / std::sqrt(3.0)) * k);
        }
      }
    KvVector3 got;
    img->GetCPixel(p[0], p[1], got);
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(got[c], expected[c], 1e-5 * expected[c]) << p[0] << ", " << p[1] << " " << c;
  }
}

TEST(PostImagers, HaloLobe) {
  KvScene scene(1024);
  scene.LightOn(
      scene.NewLight("point", Args({"position", KvVector3(0, 5, 0), "color", KvVector3(2, 3, 4)})));
  scene.LightOn(scene.NewLight("ambient", Args({"color", KvVector3(1, 1, 1)})));
  auto *halo = Make<KvHaloImager>(scene, "halo", Args({"kr", 0.5}));
  scene.Initialize();
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvNode node;
  node.channel = channel;
  node.origin = KvVector3(0, 0, 0);
  auto look = [&](KvVector3 point) {
    node.point = point;
    KvVector3 c(0.1, 0.1, 0.1);
    double a = 1, z = 0;
    halo->SubPixel(0, 0, 0, 0, node, c, a, z);
    return c;
  };
  // Straight at the light (the sample lies beyond it): kr c a with the
  // light's colour c / pi at the eye and a = 1 / 25; the ambient light adds
  // nothing.
  KvVector3 head = look(KvVector3(0, 9, 0));
  EXPECT_NEAR(head.x, 0.1 + 0.5 * 2 / M_PI / 25, 1e-12);
  EXPECT_NEAR(head.z, 0.1 + 0.5 * 4 / M_PI / 25, 1e-12);
  // Looking away: nothing.
  EXPECT_EQ(look(KvVector3(0, -3, 0)), KvVector3(0.1, 0.1, 0.1));
  // Slightly off the light: c_a^100.
  KvVector3 off = look(KvVector3(1, 9, 0));
  double ca = 9 / std::sqrt(82.0);
  EXPECT_NEAR(off.y, 0.1 + 0.5 * 3 / M_PI / 25 * std::pow(ca, 100), 1e-12);

  // km 0: only the head-on ray.
  halo->SetKm(0.0);
  EXPECT_NEAR(look(KvVector3(0, 9, 0)).x, head.x, 1e-12);
  EXPECT_EQ(look(KvVector3(1e-3, 9, 0)), KvVector3(0.1, 0.1, 0.1));
  // Shininess 1 nearly removes the fall-off; gain 0 gives 0.5 everywhere.
  halo->SetKm(0.01);
  halo->SetShininess(1.0);
  EXPECT_NEAR(halo->decayFactor, 0.01 / 1.01, 1e-15);
  halo->SetShininess(0.0);
  halo->gain = 0.0;
  EXPECT_NEAR(look(KvVector3(0, 9, 0)).x, 0.1 + 0.5 * 2 / M_PI / 25 * 0.5, 1e-12);
  // A gain outside [0, 1] stays finite.
  halo->gain = 3.0;
  EXPECT_TRUE(std::isfinite(look(KvVector3(1, 9, 0)).x));
  scene.ChannelClose(channel);
}

TEST(PostImagers, PipeRecordsAndPassThrough) {
  static std::vector<std::vector<unsigned char>> messages;
  messages.clear();
  KvPipeImagerSink = [](const std::vector<unsigned char> &m) { messages.push_back(m); };
  {
    KvScene scene(1024);
    auto *film = Make<KvFilmImager>(scene, "film", Args({"grain", 0.5}));
    auto *pipe = Make<KvPipeImager>(scene, "pipe", Args({"imager", 0L, "executable", "viewer"}));
    EXPECT_EQ(std::string(pipe->executable), "viewer");
    // A white and a black pixel, with and without the pipe in the chain.
    ScratchTexture a("pipe_a.kvt", 2, 1, true, false, false);
    ScratchTexture b("pipe_b.kvt", 2, 1, true, false, false);
    for (KvTexture *t : {a.texture, b.texture}) {
      t->SetCPixel(0, 0, KvVector3(1, 1, 1));
      t->SetCPixel(1, 0, KvVector3(0, 0, 0));
    }
    pipe->ImageBegin(2, 1, nullptr);
    pipe->Block(a.texture, 0, 0, 2, 1);
    pipe->ImageEnd(a.texture, nullptr);
    film->ImageBegin(2, 1, nullptr);
    film->Block(b.texture, 0, 0, 2, 1);
    film->ImageEnd(b.texture, nullptr);
    KvVector3 pa, pb;
    a->GetCPixel(0, 0, pa);
    b->GetCPixel(0, 0, pb);
    EXPECT_EQ(pa, pb);
    ASSERT_EQ(messages.size(), 3u);
    auto le = [](long v) {
      uint32_t u = static_cast<uint32_t>(v);
      return std::vector<unsigned char>{
          static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
          static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    };
    auto record = [&](std::vector<long> v) {
      std::vector<unsigned char> out;
      for (long x : v)
        for (unsigned char c : le(x))
          out.push_back(c);
      return out;
    };
    EXPECT_EQ(messages[0], record({0, 0, 0, 2, 1}));
    // The grained white pixel dithers to 254 whatever rand() gives; black to 0.
    std::vector<unsigned char> block = record({2, 0, 0, 2, 1});
    for (unsigned char c : {254, 254, 254, 0, 0, 0})
      block.push_back(c);
    EXPECT_EQ(messages[1], block);
    std::vector<unsigned char> end = block;
    for (unsigned char c : record({1, 0, 0, 0, 0}))
      end.push_back(c);
    EXPECT_EQ(messages[2], end);
    messages.clear();
  }
  // Deleting the stage with its scene sends the closing record.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], std::vector<unsigned char>(
                             {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  KvPipeImagerSink = nullptr;
}
