// What a render cannot let through: a sample the single-precision image
// cannot hold (NaN written as 0, beyond the largest value clamped to it,
// each reported once per render with its pixel), an image plane too near or
// too far for the eye rays, and a camera sample's ray tree or a pixel's
// rays past their budgets.
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "foundation/transform.h"
#include "image/saver.h"
#include "interiors/cloud.h"
#include "interiors/ray_march.h"
#include "patterns/framework/pattern.h"
#include "scene/ray_budget.h"
#include "scene/scene_functions.h"

using namespace camtest;

namespace {

// How often `text` occurs in `s`.
long Count(const std::string &s, const std::string &text) {
  long n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
    ++n;
  return n;
}

KvVector3 Grey(double v) { return KvVector3(v, v, v); }

std::vector<KvVector3> pixels;
void KeepPixels(RecordingImager *, KvTexture *image) {
  pixels.clear();
  for (long y = 0; y < image->height; ++y)
    for (long x = 0; x < image->width; ++x) {
      KvVector3 c;
      image->GetCPixel(x, y, c);
      pixels.push_back(c);
    }
}

}  // namespace

TEST(PinholeGuard, NaNSamplesAreWrittenAsZeroInfiniteOnesAsTheLargestValueReportedOncePerRender) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  CameraScene s;
  // A ball whose shading is NaN in x and infinite in z fills the middle.
  s.Sphere(KvVector3(0, 0, 0), 1.0, KvVector3(nan, 0.5, inf));
  KvPinholeCamera *c = s.Camera(List({"eye", KvVector3(0, -4, 0), "aim", KvVector3(0, 0, 0)}));
  s.imager->onEnd = KeepPixels;
  for (int render = 0; render < 2; ++render) {
    testing::internal::CaptureStderr();
    c->Render(6, 6, 0, 0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, Count(err, "non-finite sample in pixel (")) << err;
    EXPECT_EQ(1, Count(err, "sample beyond single precision in pixel (")) << err;
    EXPECT_EQ(2, Count(err, "KvWarning")) << err;
    ASSERT_EQ(36u, pixels.size());
    for (const KvVector3 &p : pixels) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      EXPECT_EQ(0.0, p.x);
    }
    // The finite channel is kept: the centre shows the ball, at the largest
    // single-precision value in z.
    EXPECT_EQ(0.5, pixels[3 * 6 + 3].y);
    EXPECT_EQ(std::numeric_limits<float>::max(), pixels[3 * 6 + 3].z);
  }
}

// A miss the camera answers itself (saver-only chain) passes the same
// guard: with a NaN near plane every depth, hit or miss, is written as 0.
TEST(PinholeGuard, MissesAnsweredWithoutShadingAreGuardedToo) {
  std::string dir = ScratchDir("guard");
  std::string kvt = dir + "/guard.kvt";
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  CameraScene s;
  s.Sphere(KvVector3(0, 0, 0), 1.0);
  KvPinholeCamera *c = s.Camera(List({"eye", KvVector3(0, -4, 0), "aim", KvVector3(0, 0, 0)}));
  KvSaverImager *saver = static_cast<KvSaverImager *>(
      s.scene.GetImager(s.scene.NewImager("saver", List({"file", kvt.c_str()}))));
  saver->SetImager(nullptr);
  c->imager = saver;
  c->SetClipping(0, std::numeric_limits<double>::quiet_NaN(), 1.0);
  testing::internal::CaptureStderr();
  c->Render(8, 8, 0, 0, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, Count(err, "non-finite sample in pixel (")) << err;
  KvTextureServer server(1024);
  KvTexture image(&server, kvt.c_str(), "r");
  ASSERT_EQ(8, image.width);
  for (long y = 0; y < 8; ++y)
    for (long x = 0; x < 8; ++x) {
      double d = -1.0;
      image.GetZPixel(x, y, d);
      EXPECT_EQ(0.0, d) << x << ", " << y;
    }
}

TEST(PinholeGuard, PlaneDistancesTheRaysCarryGiveFinitePictures) {
  // 1e-300 made every direction 0 (NaN pixels): it is clamped to 1e-100,
  // whose rays are normalised without loss (they reach 1e10 times the
  // distance: nothing here).  Far planes are clamped to 1e100 and show the
  // picture of distance 1.
  std::vector<KvVector3> reference;
  for (double d : {1.0, 1e-300, 1e-100, 1e100, 1e300, -1e300}) {
    SCOPED_TRACE(d);
    CameraScene s;
    s.Sphere(KvVector3(0, 0, 0), 1.0);
    KvPinholeCamera *c = s.Camera(
        List({"eye", KvVector3(0, -4, 0), "aim", KvVector3(0, 0, 0), "distance", d}));
    s.imager->onEnd = KeepPixels;
    testing::internal::CaptureStderr();
    c->Render(8, 8, 0, 0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, Count(err, "non-finite")) << err;
    for (const KvVector3 &p : pixels)
      EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
    if (reference.empty())
      reference = pixels;
    ASSERT_EQ(reference.size(), pixels.size());
    if (d < 1.0)
      continue;
    for (size_t k = 0; k < pixels.size(); ++k)
      EXPECT_NEAR(0.0, (pixels[k] - reference[k]).Length(), 1e-9) << k;
  }
}

namespace {

std::vector<unsigned long long> rayCounts;
void CountRays(RecordingImager *) { rayCounts.push_back(KvTracedRayCount()); }

// Two blurred mirror balls under a finely cut spherical light: every hit
// asks for 64 x 32 shadow rays and a first blurred bounce for up to 16 x 16
// rays, each lit again, so one camera sample's tree runs to millions of
// rays without a budget.
struct MirrorBalls : CameraScene {
  MirrorBalls() {
    scene.LightOn(scene.NewLight(
        "spherical", List({"position", KvVector3(0, -3, 6), "radius", 1.5, "samples", 31L})));
    long mirror = scene.NewMaterial(
        "standard", List({"kc", KvVector3(0.1, 0.1, 0.1), "kr", KvVector3(0.9, 0.9, 0.9), "kb",
                          0.5, 16L}));
    scene.MaterialBegin(mirror);
    for (double x : {-1.02, 1.02}) {
      KvTransform t;
      t.Translation(KvVector3(x, 0, 0));
      scene.TransformBegin(t);
      scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
      scene.TransformEnd();
    }
    scene.MaterialEnd();
    EXPECT_TRUE(reports.empty());
  }
};

}  // namespace

TEST(PinholeGuard, ACameraSampleStaysWithinItsRayBudget) {
  MirrorBalls s;
  // One pixel on the inner side of the left ball, where it mirrors the
  // other; its four corners, no refinement.
  KvPinholeCamera *c = s.Camera(List({"eye", KvVector3(-0.3, -6, 0), "aim", KvVector3(-0.3, 0, 0),
                                      "fov", 0.02, "aa-threshold", 1e10}));
  s.imager->onSample = CountRays;
  for (int render = 0; render < 2; ++render) {
    rayCounts.clear();
    const unsigned long long start = KvTracedRayCount();
    testing::internal::CaptureStderr();
    c->Render(1, 1, 0, 0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(4u, rayCounts.size());
    unsigned long long largest = 0, before = start;
    for (unsigned long long n : rayCounts) {
      largest = std::max(largest, n - before);
      before = n;
    }
    // Past the budget a sample finishes the bundle and the light loop it is
    // in, each later bounce and light taking one ray.
    EXPECT_GT(largest, KV_RAY_BUDGET);
    EXPECT_LT(largest, KV_RAY_BUDGET + 16 * 16 * 64 + 2 * 2048);
    // Once per render, as a warning; the pixel's budget is spent as well,
    // by its second corner.
    EXPECT_EQ(1, Count(err, "rays of a camera sample took one ray each")) << err;
    EXPECT_EQ(1, Count(err, "1 pixel past the budget of 20000 rays of a pixel")) << err;
    EXPECT_EQ(2, Count(err, "KvWarning")) << err;
  }
  // Outside a render no budget holds: the light cuts its 64 x 32 cells.
  EXPECT_FALSE(KvRayBudgetSpent());
}

// One pixel at "aa-samples" 16 16 with the threshold 0 refines to its
// finest grid, 51076 samples.  Its rays stay within the pixel's budget, past
// which it is refined no further, plus the bundle or light loop under way
// and its coarse samples, each a tree of single rays.  Where it stopped
// refining it keeps the picture of its coarse corners: a pixel on a ball's
// edge keeps about its colour without refinement, with a lens (whose
// samples are the pixel's own) or without (whose grid it shares).
TEST(PinholeGuard, APixelStaysWithinItsRayBudget) {
  struct LitBall : CameraScene {
    LitBall() {
      scene.LightOn(scene.NewLight(
          "point", List({"position", KvVector3(-3, -5, 5), "color", Grey(500.0)})));
      scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", Grey(0.8)})));
      scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
      scene.MaterialEnd();
    }
  };
  struct Row {
    const char *what;
    bool mirrors;
    double aperture;
  };
  // The ball's pixel lies on its left edge, two rays a sample (the eye ray
  // and one shadow ray); the mirrors' on the inner side of the left ball.
  const Row rows[] = {{"a lit ball", false, 0.0},
                      {"a lit ball through a lens", false, 0.001},
                      {"two blurred mirrors under a finely cut light", true, 0.0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<CameraScene> s(row.mirrors ? static_cast<CameraScene *>(new MirrorBalls)
                                               : new LitBall);
    const double x = row.mirrors ? -0.3 : -1.0;
    KvPinholeCamera *c = s->Camera(
        List({"eye", KvVector3(x, -6, 0), "aim", KvVector3(x, 0, 0), "fov", 0.05, "aperture",
              row.aperture, "aa-samples", 16L, 16L, "aa-threshold", 1e10}));
    s->imager->onEnd = KeepPixels;
    // Not refined: 256 samples.
    testing::internal::CaptureStderr();
    c->Render(1, 1, 0, 0, 1, 1);
    testing::internal::GetCapturedStderr();
    const KvVector3 coarse = pixels.at(0);
    c->SetAntiAlias(0.0);
    for (int render = 0; render < 2; ++render) {
      const unsigned long long start = KvTracedRayCount();
      testing::internal::CaptureStderr();
      c->Render(1, 1, 0, 0, 1, 1);
      std::string err = testing::internal::GetCapturedStderr();
      const unsigned long long rays = KvTracedRayCount() - start;
      ASSERT_LT(rays, KV_PIXEL_RAY_BUDGET + 16 * 16 * 64 + 2 * 2048);
      EXPECT_GE(rays, KV_PIXEL_RAY_BUDGET);
      EXPECT_EQ(1, Count(err, "1 pixel past the budget of 20000 rays of a pixel was refined no "
                              "further, its blurred bounces and area lights taking one ray each"))
          << err;
      EXPECT_EQ(row.mirrors ? 2 : 1, Count(err, "KvWarning")) << err;
      if (!row.mirrors) {
        EXPECT_GT(coarse.x, 0.1);
        EXPECT_NEAR(coarse.x, pixels.at(0).x, 0.05 * coarse.x);
      }
    }
  }
}

namespace {

// A density of 1 everywhere that counts its reads: the samples of a cloud's
// marches, along its crossings and its shadow rays.
struct CountedDensity : KvPattern {
  explicit CountedDensity(KvScene *scene) : KvPattern(scene) {}
  double &Evaluate(const KvNode &, double, double &out) override {
    ++reads;
    return out = 1.0;
  }
  KvVector3 &Evaluate(const KvNode &, KvVector3 in, KvVector3 &out) override { return out = in; }
  unsigned long long reads = 0;
};

}  // namespace

// One pixel at "aa-samples" 4 4 refined to its finest grid, through a unit
// glass ball of cloud at the highest rate whose every step is re-sampled
// into 64 sub-samples, under 8 lights.  Either every camera sample's
// crossing gathers the light at each of its samples and the shadow rays
// march the cloud again (a million samples a crossing), or the cloud only
// absorbs and an opaque core inside it sends the shadow rays, each marching
// up to 10000 samples (8 rays a sample, within the ray budget).  The march
// samples are charged to the pixel's budget: they stay within it, at their
// rate, plus the crossing under way when it runs out (its samples and a
// sample for each of its shadow rays) and the pixel's coarse samples, whose
// marches then take their fewest samples.
TEST(PinholeGuard, APixelsMarchSamplesStayWithinItsBudget) {
  struct Row {
    const char *what;
    bool core;
  } rows[] = {{"a crossing gathering the light", false}, {"an opaque core lit through it", true}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    CameraScene s;
    const int lights = 8;
    for (int i = 0; i < lights; i++)
      s.scene.LightOn(s.scene.NewLight(
          "point", List({"position", KvVector3(i & 1 ? 3 : -3, i & 2 ? 3 : -3, i & 4 ? 3 : -3),
                         "color", Grey(20.0)})));
    KvArgList args = List({"kaf", 0.0, "sampling", 1000.0, 64L, -1.0});
    if (row.core)
      args = List({"kaf", 0.0, "kr", KvVector3(0, 0, 0), "sampling", 1000.0, 64L, -1.0});
    long h = s.scene.NewInterior("cloud", args);
    auto *cloud = dynamic_cast<KvCloudInterior *>(s.scene.GetInterior(h));
    ASSERT_NE(cloud, nullptr);
    CountedDensity &density = *new CountedDensity(&s.scene);  // the scene owns it
    cloud->SetDensity(&density);
    s.scene.InteriorBegin(h);
    long glass = s.scene.NewMaterial("standard", List({"kt", Grey(1.0), "kc", Grey(0.0), "kd", 0.0,
                                                       "IOR", 1.0, "shadowing", 0.0}));
    s.scene.InteriorEnd();
    s.scene.MaterialBegin(glass);
    s.scene.AddObject(s.scene.NewObject("sphere", List({"radius", 1.0})));
    s.scene.MaterialEnd();
    if (row.core) {
      s.scene.MaterialBegin(s.scene.NewMaterial("standard", List({"kc", Grey(0.8)})));
      s.scene.AddObject(s.scene.NewObject("sphere", List({"radius", 0.5})));
      s.scene.MaterialEnd();
    }
    KvPinholeCamera *c =
        s.Camera(List({"eye", KvVector3(0.1, -6, 0.1), "aim", KvVector3(0.1, 0, 0.1), "fov", 0.05,
                       "aa-samples", 4L, 4L, "aa-threshold", 0.0}));
    s.imager->onEnd = KeepPixels;
    testing::internal::CaptureStderr();
    c->Render(1, 1, 0, 0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    const unsigned long long coarse = 4 * 4, cut = 2 * (1 + lights);
    EXPECT_LE(density.reads, KV_PIXEL_RAY_BUDGET * KV_MARCH_SAMPLES_PER_RAY +
                                 KvMarchMaxSteps * (1 + lights) + coarse * cut)
        << err;
    EXPECT_GT(density.reads, (unsigned long long)KvMarchMaxSteps);
    EXPECT_EQ(1, Count(err,
                       "1 pixel past the budget of 20000 rays of a pixel was refined no "
                       "further, its blurred bounces and area lights taking one ray each "
                       "and its marches their fewest samples"))
        << err;
    ASSERT_EQ(1u, pixels.size());
    EXPECT_TRUE(std::isfinite(pixels[0].x) && pixels[0].x > 0.0) << pixels[0].x;
  }
}

namespace {

// The colours of the finished image, read back from its single-precision
// planes.
std::vector<KvVector3> stored;
void KeepStored(RecordingImager *, KvTexture *image) {
  stored.clear();
  for (long y = 0; y < image->height; ++y)
    for (long x = 0; x < image->width; ++x) {
      KvVector3 c;
      image->GetCPixel(x, y, c);
      stored.push_back(c);
    }
}

// A ball under a point light whose every factor keeps within the largest
// factor, 1e9, and the camera: inside the ball (a mirror, whose paths
// multiply "kr" once per bounce up to "trace-depth"), or outside it (its
// colour the product of three "tint" patterns).
struct BrightBall : CameraScene {
  BrightBall(bool inside, long traceDepth) {
    if (traceDepth)
      scene.NewInterface("default", List({"trace-depth", traceDepth}));
    scene.LightOn(scene.NewLight(
        "point", List({"position", inside ? KvVector3(0.5, 0.5, 0.5) : KvVector3(-3, -5, 5),
                       "color", Grey(9.9e8)})));
    KvArgList material;
    if (inside) {
      material = List({"kc", Grey(9.9e8), "kd", 9.9e8, "kr", Grey(9.9e8)});
    } else {
      long tint[3];
      for (long &t : tint)
        t = scene.NewPattern("tint", List({"color", Grey(9.9e8), "value", 9.9e8}));
      long two = scene.NewPattern("mul", List({"patterns", tint[0], tint[1]}));
      long three = scene.NewPattern("mul", List({"patterns", two, tint[2]}));
      material = List({"kc", three, "kd", 9.9e8});
    }
    scene.MaterialBegin(scene.NewMaterial("standard", material));
    scene.AddObject(scene.NewObject("sphere", List({"radius", inside ? 3.0 : 1.0})));
    scene.MaterialEnd();
    EXPECT_TRUE(reports.empty());
    Camera(List({"eye", inside ? KvVector3(0, 0, 0) : KvVector3(0, -5, 1), "aim",
                 KvVector3(0, inside ? 1 : 0, 0)}));
  }
};

}  // namespace

// Light past the largest single-precision value, from factors each within
// the largest factor.  Every stored pixel stays finite: a sample beyond the
// largest value, or infinite (the paths of 64 bounces overflow even double
// precision), is stored as the largest value, and the render says so once.
TEST(PinholeGuard, SamplesBeyondSinglePrecisionAreClampedAndReportedOncePerRender) {
  const double largest = std::numeric_limits<float>::max();
  struct Row {
    const char *what;
    bool inside;
    long traceDepth;
    long clamped;  // pixels at the largest value
  };
  const Row rows[] = {{"inside a mirror ball", true, 0, 256},
                      {"inside a mirror ball, 64 bounces", true, 64, 256},
                      {"three tints multiplied", false, 0, 17}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    BrightBall s(row.inside, row.traceDepth);
    s.imager->onEnd = KeepStored;
    for (int render = 0; render < 2; ++render) {
      testing::internal::CaptureStderr();
      s.camera->Render(16, 16, 0, 0, 1, 1);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(1, Count(err, "sample beyond single precision in pixel (")) << err;
      EXPECT_EQ(1, Count(err, "clamped to 3.40282e+38")) << err;
      EXPECT_EQ(1, Count(err, "KvWarning")) << err;
      ASSERT_EQ(256u, stored.size());
      long clamped = 0, within = 0;
      for (const KvVector3 &p : stored) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        clamped += p.x == largest;
        within += p.x > 0.0 && p.x < largest;
      }
      EXPECT_EQ(row.clamped, clamped);
      // Outside the ball the dimmer pixels of its edge keep their values.
      if (!row.inside) {
        EXPECT_GT(within, 0);
      }
    }
  }
}

namespace {

// Depth and alpha of the finished image, from its single-precision planes.
std::vector<double> depths, alphas;
void KeepDepths(RecordingImager *, KvTexture *image) {
  depths.clear();
  alphas.clear();
  for (long y = 0; y < image->height; ++y)
    for (long x = 0; x < image->width; ++x) {
      double a = -1.0, z = -1.0;
      image->GetAPixel(x, y, a);
      image->GetZPixel(x, y, z);
      alphas.push_back(a);
      depths.push_back(z);
    }
}

}  // namespace

// Automatic planes of a scene beyond the rays' reach are kept as fixed ones
// are, within 1e10: a lone ball at 1e49 put both near 1e49, whose misses
// (at 1e10) took depths past single precision, clamped with the report.
TEST(PinholeGuard, AutomaticPlanesStayWithinTheRaysReach) {
  struct Row {
    const char *what;
    double far;  // the far ball's distance
    bool near;   // with a ball at 10 as well
    bool zbuffer;
    double nearPlane, farPlane;
  };
  const Row rows[] = {{"a lone ball at 1e49", 1e49, false, false, 1e10, 1e10},
                      {"a lone ball at 1e300, z-buffer", 1e300, false, true, 1e10, 1e10},
                      {"a ball at 10 and one at 1e49", 1e49, true, false, 9.0, 1e10}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    CameraScene s;
    s.Sphere(KvVector3(0, row.far, 0), 1.0);
    if (row.near)
      s.Sphere(KvVector3(0, 10, 0), 1.0);
    KvPinholeCamera *c = s.Camera(List({"zbuffer", row.zbuffer ? 1L : 0L}));
    s.imager->onEnd = KeepDepths;
    testing::internal::CaptureStderr();
    c->Render(8, 8, 0, 0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, Count(err, "KvWarning")) << err;
    EXPECT_NEAR(row.nearPlane, c->nearPlane, 1e-9);
    EXPECT_EQ(row.farPlane, c->farPlane);
    ASSERT_EQ(64u, depths.size());
    // Misses lie at the far plane (depth 1, or 0 for planes that are one).
    for (double z : depths)
      EXPECT_TRUE(z >= 0.0 && z <= 1.0) << z;
    EXPECT_EQ(row.near ? 1.0 : 0.0, depths[0]);
  }
}

// An eye so far from what it looks at that the view direction's squared
// length overflows (it ended on "view direction is parallel to the up
// vector"), or an "up" whose does, gives the view all the same: the far eye
// sees nothing within the rays' reach, on either path, and the huge "up"
// the picture of a unit one.
TEST(PinholeGuard, FarEyesAndHugeUpVectorsGiveTheirViews) {
  struct Row {
    const char *what;
    KvVector3 eye, up;
    bool zbuffer;
    double aperture;
  };
  const Row rows[] = {
      {"an eye at 1e155", KvVector3(1e155, 0, 0), KvVector3(0, 0, 1), false, 0.0},
      {"an eye at 1e155 through a lens", KvVector3(1e155, 0, 0), KvVector3(0, 0, 1), false, 0.1},
      {"an eye at -1e300, z-buffer", KvVector3(0, -1e300, 0), KvVector3(0, 0, 1), true, 0.0},
      {"an up of 1e300", KvVector3(0, -4, 0), KvVector3(1e300, 0, 1e300), false, 0.0},
      {"an up of 1e-300", KvVector3(0, -4, 0), KvVector3(1e-300, 0, 1e-300), false, 0.0},
      {"the same up at size 1", KvVector3(0, -4, 0), KvVector3(1, 0, 1), false, 0.0},
  };
  std::vector<KvVector3> unitUp;
  for (int pass = 0; pass < 2; ++pass)
    for (const Row &row : rows) {
      const bool far = row.eye.Length() > 1e10;
      // The view of a unit "up" first.
      if ((pass == 0) != (row.up.x == 1.0))
        continue;
      SCOPED_TRACE(row.what);
      CameraScene s;
      s.Sphere(KvVector3(0, 0, 0), 1.0);
      KvPinholeCamera *c = s.Camera(List({"eye", row.eye, "aim", KvVector3(0, 0, 0), "up", row.up,
                                          "zbuffer", row.zbuffer ? 1L : 0L, "aperture",
                                          row.aperture}));
      s.imager->onEnd = KeepPixels;
      testing::internal::CaptureStderr();
      c->Render(8, 8, 0, 0, 1, 1);
      std::string err = testing::internal::GetCapturedStderr();
      EXPECT_TRUE(reports.empty()) << reports[0].message;
      EXPECT_EQ(0, Count(err, "KvWarning")) << err;
      EXPECT_EQ(1, s.imager->ends);
      ASSERT_EQ(64u, pixels.size());
      long lit = 0;
      for (const KvVector3 &p : pixels) {
        EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
        lit += p.x > 0.0;
      }
      if (far) {
        EXPECT_EQ(0, lit);
      } else if (pass == 0) {
        EXPECT_GT(lit, 10);
        unitUp = pixels;
      } else {
        ASSERT_EQ(unitUp.size(), pixels.size());
        for (size_t k = 0; k < pixels.size(); ++k)
          EXPECT_NEAR(0.0, (pixels[k] - unitUp[k]).Length(), 1e-9) << k;
      }
    }
}

namespace {

KvScene *fieldScene;
long floatTag;
double fieldValue;
void SetField(const KvNode &, long channel) { fieldScene->SetTAG(channel, floatTag, fieldValue); }

double centreField;
void KeepCentreField(RecordingImager *, KvTexture *image) {
  image->GetPixel(0, 4, 4, centreField);
}

}  // namespace

// A float render field is stored in single precision like the colour, and
// passes the same guard: beyond the largest value (infinity included)
// clamped to it with its sign, NaN written as 0, each reported once.
TEST(PinholeGuard, FloatRenderFieldsPassTheGuard) {
  const double largest = std::numeric_limits<float>::max();
  struct Row {
    double value, stored;
    const char *report;
    double aperture;
  };
  const Row rows[] = {
      {std::numeric_limits<double>::infinity(), largest, "sample beyond single precision in pixel (",
       0.0},
      {-1e300, -largest, "sample beyond single precision in pixel (", 0.1},
      {std::numeric_limits<double>::quiet_NaN(), 0.0, "non-finite sample in pixel (", 0.0},
      {3e38, 3e38, nullptr, 0.0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.value);
    CameraScene s;
    fieldScene = &s.scene;
    floatTag = s.scene.NewTAG("Shade", 0.0, 1);
    fieldValue = row.value;
    TestSphere *sphere = s.Sphere(KvVector3(0, 0, 0), 1.0);
    static_cast<TestMaterial *>(sphere->material)->onLight = SetField;
    KvPinholeCamera *c = s.Camera(
        List({"eye", KvVector3(0, -4, 0), "aim", KvVector3(0, 0, 0), "aperture", row.aperture}));
    s.imager->onEnd = KeepCentreField;
    centreField = -1.0;
    testing::internal::CaptureStderr();
    c->Render(8, 8, 0, 0, 1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(row.report ? 1 : 0, Count(err, "KvWarning")) << err;
    if (row.report) {
      EXPECT_EQ(1, Count(err, row.report)) << err;
    }
    EXPECT_FLOAT_EQ(row.stored, centreField);
  }
}
