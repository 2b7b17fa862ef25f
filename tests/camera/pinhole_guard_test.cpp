// What a render cannot let through: a non-finite sample (written as 0,
// reported once per render with its pixel), an image plane too near or too
// far for the eye rays, and a camera sample's ray tree past its budget.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "foundation/transform.h"
#include "image/saver.h"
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

TEST(PinholeGuard, NonFiniteSamplesAreWrittenAsZeroAndReportedOncePerRender) {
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
    EXPECT_EQ(1, Count(err, "KvWarning")) << err;
    ASSERT_EQ(36u, pixels.size());
    for (const KvVector3 &p : pixels) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      EXPECT_EQ(0.0, p.x);
      EXPECT_EQ(0.0, p.z);
    }
    // The finite channel is kept: the centre shows the ball.
    EXPECT_EQ(0.5, pixels[3 * 6 + 3].y);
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
    // Once per render, as a warning.
    EXPECT_EQ(1, Count(err, "rays of a camera sample took one ray each")) << err;
    EXPECT_EQ(1, Count(err, "KvWarning")) << err;
  }
  // Outside a render no budget holds: the light cuts its 64 x 32 cells.
  EXPECT_FALSE(KvRayBudgetSpent());
}
