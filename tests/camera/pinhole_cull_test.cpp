// "pinhole" corner rays that provably meet nothing skip the trace: an image
// renders the same with the skip on and off (every sample, every element's
// asks and the count of traced rays), and the skip turns itself off where
// it cannot show that a ray meets nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "camera_fixture.h"
#include "foundation/shortcuts.h"
#include "image/saver.h"
#include "scene/scene_functions.h"

using namespace camtest;

namespace {

// A test sphere the scene's accelerator may ask once per ray, counting the
// rays asked of it.
class CountedSphere : public TestSphere {
 public:
  using TestSphere::TestSphere;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    ++asks;
    return TestSphere::Intersect(ray, node, tmin, tmax);
  }
  unsigned FirstHitFields() const override { return KvHitFields::kAll; }
  long asks = 0;
};

// The plane z = height, without bounds.
class CountedPlane : public CountedSphere {
 public:
  CountedPlane(KvScene *scene, double h) : CountedSphere(scene, KvVector3(), 1.0), height(h) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    ++asks;
    if (ray.direction.z == 0.0)
      return 0;
    double t = (height - ray.origin.z) / ray.direction.z;
    if (!(t >= tmin && t <= tmax))
      return 0;
    node.distance = t;
    node.origin = ray.origin;
    node.point = node.geometricPoint = ray.origin + ray.direction * t;
    node.normal = node.geometricNormal = KvVector3(0, 0, 1);
    node.object = this;
    node.material = material;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
    hi = KvVector3(HUGE_VAL, HUGE_VAL, HUGE_VAL);
  }
  double height;
};

// Renders the camera's 95 x 71 image; returns the rays traced meanwhile.
unsigned long long RenderCounted(KvPinholeCamera *c) {
  const unsigned long long before = KvTracedRayCount();
  testing::internal::CaptureStderr();
  c->Render(95, 71, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  return KvTracedRayCount() - before;
}

// The samples of two renders of equal count that differ in place or colour.
long DifferingSamples(const std::vector<Sample> &on, const std::vector<Sample> &off) {
  long differ = 0;
  for (size_t i = 0; i < on.size(); i++) {
    const Sample &a = on[i], &b = off[i];
    differ += a.x != b.x || a.y != b.y || a.u != b.u || a.v != b.v ||
              std::memcmp(&a.color, &b.color, sizeof a.color) != 0;
  }
  return differ;
}

struct Case {
  const char *name;
  KvVector3 eye, aim;
  double aperture, jitter;
  // Extra elements: a sphere (centre, radius) or, with radius 0, the plane
  // z = centre.z.
  std::vector<std::pair<KvVector3, double>> extra;
  bool culls;
};

// What a render shows: every sample the imager saw, each element's asks,
// the traced rays, and whether the skip was on.
struct Outcome {
  std::vector<Sample> samples;
  std::vector<long> asks;
  unsigned long long rays = 0;
  bool on = false;
  long rowsWithMisses = 0;
};

Outcome RenderCase(const Case &k, bool cull, const char *file = nullptr) {
  CameraScene s;
  std::vector<CountedSphere *> elements;
  auto add = [&](CountedSphere *e, KvVector3 colour) {
    e->material = new TestMaterial(&s.scene, colour);
    AddToScene(s.scene, e);
    elements.push_back(e);
  };
  // Nine spheres in a square whose outer ones reach past the image's edges.
  for (int i = 0; i < 9; i++)
    add(new CountedSphere(&s.scene, KvVector3(3.2 * (i % 3 - 1), 0.1 * i, 2.4 * (i / 3 - 1)), 0.6),
        KvVector3(0.1 * i, 0.5, 1.0 - 0.1 * i));
  for (const auto &e : k.extra)
    add(e.second > 0 ? new CountedSphere(&s.scene, e.first, e.second)
                     : new CountedPlane(&s.scene, e.first.z),
        KvVector3(0.3, 0.9, 0.2));
  KvPinholeCamera *c = s.Camera(List(
      {"eye", k.eye, "aim", k.aim, "fov", 0.55, "aperture", k.aperture, "aa-jitter", k.jitter}));
  c->cullMisses = cull;
  if (file) {
    KvSaverImager *saver = static_cast<KvSaverImager *>(
        s.scene.GetImager(s.scene.NewImager("saver", List({"file", file}))));
    saver->SetImager(nullptr);
    c->imager = saver;
  }
  Outcome out;
  out.rays = RenderCounted(c);
  EXPECT_TRUE(reports.empty()) << k.name;
  out.samples = s.imager->samples;
  for (CountedSphere *e : elements)
    out.asks.push_back(e->asks);
  out.on = c->missCullOn;
  for (long y = 0; y < 71; y++)
    out.rowsWithMisses += (c->KnownMisses(y, 0, 64) | c->KnownMisses(y, 64, 95)) != 0;
  return out;
}

// The comparisons run with the renderer's shortcuts switched on and off
// (the switch set back on after each): switched off, the camera never
// skips a trace, and every image is still the same.
class PinholeCull : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { KvSetShortcutsEnabled(GetParam()); }
  void TearDown() override { KvSetShortcutsEnabled(true); }
  bool Shortcuts() const { return GetParam(); }
};

}  // namespace

// Each scene renders the same with the skip on and off; where a skipped ray
// would have met an element, the samples or the asks would differ.
TEST_P(PinholeCull, SkippedCornersRenderAsTraced) {
  const KvVector3 eye(0, -10, 0.3), origin(0, 0, 0);
  const std::vector<Case> cases = {
      {"edges", eye, origin, 0.0, 0.5, {}, true},
      {"turned and jittered", KvVector3(4, -9, 3), KvVector3(0.5, 0, -0.4), 0.0, 3.0, {}, true},
      {"box across the eye's plane", eye, origin, 0.0, 0.5, {{KvVector3(2, -10, 0), 1.0}}, false},
      {"eye inside a box", eye, origin, 0.0, 0.5, {{KvVector3(0.9, -9.1, 1.2), 1.2}}, false},
      {"unbounded plane", eye, origin, 0.0, 0.5, {{KvVector3(0, 0, -3), 0.0}}, false},
      {"lens", eye, origin, 0.3, 0.5, {}, false},
  };
  for (const Case &k : cases) {
    const Outcome on = RenderCase(k, true), off = RenderCase(k, false);
    EXPECT_EQ(k.culls && Shortcuts(), on.on) << k.name;
    EXPECT_FALSE(off.on) << k.name;
    if (k.culls && Shortcuts()) {
      EXPECT_GT(on.rowsWithMisses, 10) << k.name;
    }
    EXPECT_EQ(on.rays, off.rays) << k.name;
    EXPECT_EQ(on.asks, off.asks) << k.name;
    ASSERT_EQ(on.samples.size(), off.samples.size()) << k.name;
    EXPECT_EQ(0, DifferingSamples(on.samples, off.samples)) << k.name;
  }
}

// With a saver as the only imager the camera answers the skipped misses
// itself: the file is the same byte for byte.
TEST_P(PinholeCull, SavedImageIsTheSame) {
  // A directory of its own per switch setting: the two run side by side.
  std::string dir = ScratchDir(Shortcuts() ? "cull_on" : "cull_off");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  const Case k{"edges", KvVector3(0, -10, 0.3), KvVector3(0, 0, 0), 0.0, 0.5, {}, true};
  std::string bytes[2];
  for (int cull = 0; cull < 2; cull++) {
    const std::string file = dir + (cull ? "/on.kvt" : "/off.kvt");
    const Outcome o = RenderCase(k, cull != 0, file.c_str());
    EXPECT_EQ(cull != 0 && Shortcuts(), o.on);
    std::ifstream in(file, std::ios::binary);
    bytes[cull].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(bytes[0].empty());
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

namespace {

// The library's own spheres, each moved and scaled the same on every axis
// (scale 1: moved only): their test is the one the skip reasons about.
struct Ball {
  KvVector3 centre;
  double radius, scale;
};

struct BallOutcome {
  std::vector<Sample> samples;
  unsigned long long rays = 0;
  bool on = false;
  // Pixels whose corner rays may meet an element, and the rectangle round them.
  long mayMeet = 0, x0 = 1000, x1 = -1, y0 = 1000, y1 = -1;
};

BallOutcome RenderBalls(std::vector<Ball> balls, KvVector3 eye, KvVector3 aim, double jitter,
                        bool cull) {
  CameraScene s;
  // Eight more in front of the eye but out of view, far above: with them
  // the scene's elements are answered as one set.
  for (int k = 0; k < 8; k++)
    balls.push_back({KvVector3(-10.0 + 3.0 * k, 40.0, 30.0), 1.0, 1.0});
  for (size_t i = 0; i < balls.size(); i++) {
    KvTransform at;
    at.Identity();
    for (int a = 0; a < 3; a++)
      at(a, a) = balls[i].scale;
    at(0, 3) = balls[i].centre.x;
    at(1, 3) = balls[i].centre.y;
    at(2, 3) = balls[i].centre.z;
    s.scene.TransformBegin(at);
    long h = s.scene.NewObject("sphere", List({"radius", balls[i].radius}));
    s.scene.TransformEnd();
    s.scene.GetObject(h)->material =
        new TestMaterial(&s.scene, KvVector3(0.2 + 0.1 * i, 0.5, 0.9 - 0.1 * i));
    s.scene.AddObject(h);
  }
  KvPinholeCamera *c =
      s.Camera(List({"eye", eye, "aim", aim, "fov", 0.55, "aa-jitter", jitter}));
  c->cullMisses = cull;
  BallOutcome out;
  out.rays = RenderCounted(c);
  EXPECT_TRUE(reports.empty());
  out.samples = s.imager->samples;
  out.on = c->missCullOn;
  for (long y = 0; y < 71; y++) {
    const unsigned long long known[2] = {c->KnownMisses(y, 0, 64), c->KnownMisses(y, 64, 95)};
    for (long x = 0; x < 95; x++) {
      if (out.on && (known[x / 64] >> (x % 64) & 1))
        continue;
      ++out.mayMeet;
      out.x0 = std::min(out.x0, x);
      out.x1 = std::max(out.x1, x);
      out.y0 = std::min(out.y0, y);
      out.y1 = std::max(out.y1, y);
    }
  }
  return out;
}

}  // namespace

// Corners between a sphere and its box's corners are skipped too, and the
// image is still the same sample for sample, with the same traced rays:
// moved, scaled, small and far, and seen from a turned, jittered camera.
TEST_P(PinholeCull, SpheresSkipToTheirImages) {
  const std::vector<Ball> balls = {{KvVector3(-2.2, 0, 1.1), 1.0, 1.0},
                                   {KvVector3(1.4, 1, -0.3), 0.5, 2.0},
                                   {KvVector3(2.5, 6, 2.4), 0.2, 1.0},
                                   {KvVector3(-1, -2, -1.6), 4.0, 0.1}};
  const struct {
    KvVector3 eye, aim;
    double jitter;
  } views[] = {{KvVector3(0, -10, 0.3), KvVector3(0, 0, 0), 0.5},
               {KvVector3(4, -9, 3), KvVector3(0.5, 0, -0.4), 3.0}};
  for (const auto &v : views) {
    const BallOutcome on = RenderBalls(balls, v.eye, v.aim, v.jitter, true),
                      off = RenderBalls(balls, v.eye, v.aim, v.jitter, false);
    EXPECT_EQ(Shortcuts(), on.on);
    EXPECT_EQ(on.rays, off.rays);
    ASSERT_EQ(on.samples.size(), off.samples.size());
    EXPECT_EQ(0, DifferingSamples(on.samples, off.samples));
  }
  // One sphere in view: the pixels kept fill its disc and a margin round
  // it, short of the whole rectangle round them that its box alone keeps.
  const BallOutcome one = RenderBalls({{KvVector3(0, 0, 0), 1.6, 1.0}}, KvVector3(0, -10, 0),
                                      KvVector3(0, 0, 0), 0.5, true);
  ASSERT_EQ(Shortcuts(), one.on);
  if (!Shortcuts())
    return;
  const double rect = (double)(one.x1 - one.x0 + 1) * (double)(one.y1 - one.y0 + 1);
  EXPECT_GT(one.mayMeet, 0.7 * rect);
  EXPECT_LT(one.mayMeet, 0.9 * rect);
}

INSTANTIATE_TEST_SUITE_P(Shortcuts, PinholeCull, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return info.param ? "On" : "Off";
                         });
