// Photons on objects: per-side lists, the scene-wide map in world space,
// irradiance grids and caustic estimates, the surface-area measure.
#include <cmath>

#include "foundation/random.h"
#include "gi/wcs_photon_tree.h"
#include "gi_fixture.h"
#include "lights/photon.h"
#include "scene/internal_object.h"
#include "scene/object.h"
#include "scene/object_photons.h"

using namespace gitest;

namespace {

// A flat rectangle sx by sy in the plane z = 0 (optionally sheared), normal +z.
struct Plane : KvObject {
  double sx, sy, shear;
  bool surface = true;
  KvVector3 normal{0, 0, 2};
  Plane(KvScene *s, double x, double y, double sh = 0.0) : KvObject(s), sx(x), sy(y), shear(sh) {}
  unsigned char IsSurface() const override { return surface; }
  void PParametrize(double u, double v, KvVector3 &p) const override {
    p = KvVector3(sx * u + shear * v, sy * v, 0);
  }
  void NParametrize(double, double, KvVector3 &n) const override { n = normal; }
};

// A half cylinder of radius 1 and height 1: area pi.
struct HalfCylinder : KvObject {
  using KvObject::KvObject;
  unsigned char IsSurface() const override { return 1; }
  void PParametrize(double u, double v, KvVector3 &p) const override {
    p = KvVector3(std::cos(M_PI * u), std::sin(M_PI * u), v);
  }
};

KvPhoton Photon(KvObject *o, double u, double v, KvVector3 dir, KvVector3 color, long flag = 0) {
  KvPhoton p{};
  p.object = o;
  p.flag = flag;
  p.SetPosition(u, v);
  p.SetDirection(dir);
  p.SetColor(color);
  return p;
}

const KvVector3 kDown(0, 0, -1), kUp(0, 0, 1);

TEST(ObjectPhotons, RegisterSortsBySideAndFeedsTheMapAfterSpecularBounces) {
  RecordingScene s;
  KvRVectorInit();
  Plane &flat = *new Plane(&s.scene, 2, 2);
  flat.surface = false;
  flat.Register(Photon(&flat, 0.5, 0.5, kDown, KvVector3(1, 1, 1)));
  EXPECT_EQ(flat.photons, nullptr);

  Plane &plane = *new Plane(&s.scene, 2, 2);
  plane.Register(Photon(&plane, 0.5, 0.5, kDown, KvVector3(1, 1, 1)));
  ASSERT_NE(plane.photons, nullptr);
  ASSERT_NE(plane.photons->back, nullptr);  // the first photon makes both lists
  EXPECT_EQ(plane.photons->front->GetSize(), 1);
  EXPECT_EQ(plane.photons->back->GetSize(), 0);
  // A zero normal makes N . d = 0: a back-side photon.
  Plane &flatNormal = *new Plane(&s.scene, 2, 2);
  flatNormal.normal = KvVector3();
  flatNormal.Register(Photon(&flatNormal, 0.5, 0.5, kDown, KvVector3(1, 1, 1)));
  EXPECT_EQ(flatNormal.photons->back->GetSize(), 1);
  EXPECT_EQ(s.Default()->photonMap, nullptr);

  // Specular photons reach the map too, normal turned to the arrival side,
  // at their world position even while the scene is in a view frame.
  KvTransform view;
  view.Translation(KvVector3(0, 0, 5));
  s.scene.ViewBegin(view);
  plane.Register(Photon(&plane, 0.25, 0.5, kUp, KvVector3(2, 0, 0), 1));
  s.scene.ViewEnd();
  KvWCSPhotonTree *map = s.Default()->photonMap;
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(map->photons.GetSize(), 1);
  const KvWCSPhoton &w = map->photons[0];
  EXPECT_NEAR(w.position[0], 0.5, 1e-4);
  EXPECT_NEAR(w.position[2], -5.0, 1e-6);  // the plane sat at z = 0 in the view frame
  KvVector3 normal = KvDecodeDirection(w.normalAzimuth, w.normalElevation);
  EXPECT_NEAR(normal.z, -1.0, 1e-6);
  EXPECT_EQ(plane.photons->back->GetSize(), 1);
}

TEST(ObjectPhotons, GridResolutionFollowsPhotonsPerCell) {
  RecordingScene s;
  KvRVectorInit();
  const long counts[][2] = {{4500, 2}, {999, 1}};
  for (const auto &c : counts) {
    Plane &plane = *new Plane(&s.scene, 1, 1);
    for (long i = 0; i < c[0]; i++)
      plane.Register(Photon(&plane, (i % 97) / 97.0, (i % 89) / 89.0, kDown, KvVector3(1, 1, 1)));
    KvVector3 e;
    plane.FwdIrradiance(0, 0.5, 0.5, 0, e);
    EXPECT_EQ(plane.photons->frontResolution, c[1]) << c[0];
    EXPECT_EQ(plane.photons->front, nullptr);  // the list is consumed
    // The empty back side becomes one black cell with no caustic radius.
    plane.BwdIrradiance(0, 0.5, 0.5, 0, e);
    EXPECT_EQ(plane.photons->backResolution, 1);
    EXPECT_EQ(e, KvVector3());
    EXPECT_EQ(plane.photons->backCausticRadius, 0.0);
  }
}

TEST(ObjectPhotons, GridEstimateIsPowerPerAreaInBothInterpolations) {
  RecordingScene s;
  KvRVectorInit();
  Plane &plane = *new Plane(&s.scene, 2, 2);  // area 4
  for (int i = 0; i < 10; i++)
    plane.Register(Photon(&plane, 0.1 * i, 0.3, kDown, KvVector3(1, 1, 1)));
  KvVector3 bicubic, bilinear, none;
  plane.FwdIrradiance(0, 0.0, 0.0, 0, bicubic);
  ASSERT_EQ(plane.photons->frontResolution, 1);
  // 10 photons of about 1.0039 over area 4.
  EXPECT_NEAR(bicubic.x, 10 * 1.00390625 / 4.0, 0.02);
  s.Default()->radiosityEvaluation = 1;
  plane.FwdIrradiance(0, 0.7, 0.2, 0, bilinear);
  EXPECT_EQ(bilinear, bicubic);
  Plane &empty = *new Plane(&s.scene, 1, 1);
  empty.FwdIrradiance(0, 0.5, 0.5, 0, none);
  EXPECT_EQ(none, KvVector3());
  EXPECT_EQ(empty.photons, nullptr);
}

TEST(ObjectPhotons, DegenerateSurfaceAndStrayParametersStayFinite) {
  RecordingScene s;
  KvRVectorInit();
  Plane &line = *new Plane(&s.scene, 1, 0);  // no area at all
  for (int i = 0; i < 5; i++)
    line.Register(Photon(&line, 0.2 * i, 0.5, kDown, KvVector3(1, 1, 1)));
  KvVector3 e;
  line.FwdIrradiance(0, 0.5, 0.5, 0, e);
  EXPECT_EQ(e, KvVector3());
  EXPECT_TRUE(reports.empty());
}

TEST(ObjectPhotons, CausticEstimateCountsNearestPhotonsOnTheAskedSide) {
  RecordingScene s;
  KvRVectorInit();
  KvDefaultInterface *d = s.Default();
  Plane &plane = *new Plane(&s.scene, 4, 4);
  // Four specular photons on the front at growing distance from (2, 2).
  const double us[] = {0.5, 0.55, 0.6, 0.65};
  for (double u : us)
    plane.Register(Photon(&plane, u, 0.5, kDown, KvVector3(1, 0, 0), 1));
  // A back-side specular photon right at the point is never counted in front.
  plane.Register(Photon(&plane, 0.5, 0.5, kUp, KvVector3(0, 1, 0), 1));
  ASSERT_NE(d->photonMap, nullptr);
  KvVector3 e;
  plane.FwdIrradiance(1, 0.5, 0.5, 0, e);
  // ADC 1 and b = 50 ask for 50 photons within R: all four front photons are
  // found; the first three count, the last sets the radius.
  double r = 4.0 * (0.65 - 0.5);
  double d2 = r * r;
  double c = 128.5 / 128.0;
  double R = std::sqrt(50.0 * c / 0.02454369260617026);
  ASSERT_GT(R, d2);
  EXPECT_NEAR(e.x, 3 * c / (M_PI * d2), 1e-3 * e.x);
  // Zero mantissas decode to half a step; the back photon adds nothing.
  EXPECT_NEAR(e.y, 3 * (0.5 / 128.0) / (M_PI * d2), 1e-3 * e.y);
  // A faint path (ADC 0.01) asks for two photons: the nearest counts, the
  // second sets the radius.
  s.scene.ADCBegin(0, KvVector3(0.01, 0.01, 0.01));
  ASSERT_NEAR(s.scene.GetADCValue(0), 0.01, 1e-12);
  plane.FwdIrradiance(1, 0.5, 0.5, 0, e);
  double second = 4.0 * 0.05;
  EXPECT_NEAR(e.x, c / (M_PI * second * second), 1e-2 * e.x);
  s.scene.ADCEnd(0);
  // Back side: one photon only, fewer than two found gives nothing.
  plane.BwdIrradiance(1, 0.5, 0.5, 0, e);
  EXPECT_EQ(e, KvVector3());
  // The camera's evaluation pre-pass reads no caustics.
  d->radiosityEvaluation = 1;
  plane.FwdIrradiance(1, 0.5, 0.5, 0, e);
  EXPECT_EQ(e, KvVector3());
}

TEST(ObjectPhotons, AHeavyPathSearchesAsFarAsACameraRay) {
  // A path that factors above 1 weigh at 1e6 searches as a camera ray does,
  // not a thousand times as far for up to a million photons.
  RecordingScene s;
  KvRVectorInit();
  Plane &plane = *new Plane(&s.scene, 400, 400);
  // Three specular photons within 1.2 of (200, 200), one 100 away, past the
  // search radius (about 45).
  for (double u : {0.501, 0.502, 0.503, 0.75})
    plane.Register(Photon(&plane, u, 0.5, kDown, KvVector3(1, 0, 0), 1));
  KvVector3 camera, heavy;
  plane.FwdIrradiance(1, 0.5, 0.5, 0, camera);
  s.scene.ADCBegin(0, KvVector3(1e6, 0, 0));
  plane.FwdIrradiance(1, 0.5, 0.5, 0, heavy);
  s.scene.ADCEnd(0);
  EXPECT_GT(camera.x, 0.1);
  EXPECT_EQ(heavy, camera);
}

TEST(ObjectPhotons, OneEstimateGathersAtMostItsCeiling) {
  // Photons a step of 0.001 apart on a line from the point: an estimate
  // that gathers f of them gives (f - 1) c / (pi (0.001 f)^2), which tells f.
  RecordingScene s;
  KvRVectorInit();
  const double step = 0.001;
  Plane &plane = *new Plane(&s.scene, 65535 * step, 1);
  const long n = 3 * KV_MAX_PHOTON_ESTIMATE;
  for (long i = 1; i <= n; i++)
    plane.Register(Photon(&plane, i / 65535.0, 0.0, kDown, KvVector3(1, 0, 0), 1));
  auto gathered = [&](long b) {
    s.Default()->photonMapCounts[1] = b;
    KvVector3 e;
    plane.FwdIrradiance(1, 0.0, 0.0, 0, e);
    // f solves a f^2 - f + 1 = 0 (the larger root).
    double a = e.x * M_PI * step * step / (128.5 / 128.0);
    return std::lround((1.0 + std::sqrt(1.0 - 4.0 * a)) / (2.0 * a));
  };
  // The first estimate sets the search radius from the count then (about
  // 80 here, past the whole line).  A count set past the factory's clamp
  // gathers no more than the ceiling.
  EXPECT_EQ(gathered(1000000), KV_MAX_PHOTON_ESTIMATE);
  EXPECT_EQ(gathered(KV_MAX_PHOTON_ESTIMATE), KV_MAX_PHOTON_ESTIMATE);
  EXPECT_EQ(gathered(100), 100);
}

// The caustic estimate spreads a photon's power over the disc of the
// farthest photon it gathers: a caustic of far more photons than the second
// clustering count keeps its power on the floor, one of few photons is
// widened and brightened (the estimate still sees all of them from beside
// it), and a small count brings a sparse caustic back near its power.
TEST(ObjectPhotons, ACausticKeepsItsPowerOnceItHoldsManyTimesTheCount) {
  struct Case {
    long photons, count;
    double low, high;  // bounds on the power read back over the power stored
  };
  const Case cases[] = {
      // A small count keeps it at any density (and shows the sum is exact).
      {20000, 2, 0.97, 1.03},
      {100, 2, 1.0, 1.25},
      // The default count: about 6% over at 400 times the count, 28% at 40
      // times, 2.7 times the power at twice the count.
      {20000, 50, 1.0, 1.1},
      {2000, 50, 1.15, 1.45},
      {100, 50, 2.0, 3.5},
  };
  for (const Case &c : cases) {
    RecordingScene s;
    KvRVectorInit();
    s.Default()->photonMapCounts[1] = c.count;
    // An 8 x 8 floor; the caustic is an even disc of radius 0.25 in its
    // middle, of power 1 in all.
    Plane &floor = *new Plane(&s.scene, 8, 8);
    long state = 7;
    double stored = 0.0;
    for (long i = 0; i < c.photons; i++) {
      double r = 0.25 * std::sqrt(KvMinStdRandom(state));
      double a = 2.0 * M_PI * KvMinStdRandom(state);
      KvPhoton p = Photon(&floor, 0.5 + r * std::cos(a) / 8.0, 0.5 + r * std::sin(a) / 8.0, kDown,
                          KvVector3(1.0 / c.photons, 0, 0), 1);
      KvVector3 color;
      KvFromRPixel(p.color, color);
      stored += color.x;
      floor.Register(p);
    }
    // The estimate summed over the middle 4.8 x 4.8, past every search.
    const long n = 120;
    const double step = 4.8 / n;
    double read = 0.0;
    for (long j = 0; j < n; j++)
      for (long i = 0; i < n; i++) {
        KvVector3 e;
        floor.FwdIrradiance(1, (1.6 + (i + 0.5) * step) / 8.0, (1.6 + (j + 0.5) * step) / 8.0, 0, e);
        read += e.x * step * step;
      }
    EXPECT_GT(read / stored, c.low) << c.photons << " photons, count " << c.count;
    EXPECT_LT(read / stored, c.high) << c.photons << " photons, count " << c.count;
  }
}

TEST(ObjectPhotons, PhotonsAtThePointItselfGiveNoCausticEstimate) {
  RecordingScene s;
  KvRVectorInit();
  Plane &spot = *new Plane(&s.scene, 4, 4);
  spot.Register(Photon(&spot, 0.0, 0.0, kDown, KvVector3(1, 0, 0), 1));
  spot.Register(Photon(&spot, 0.0, 0.0, kDown, KvVector3(1, 0, 0), 1));
  KvVector3 e(5, 5, 5);
  spot.FwdIrradiance(1, 0.0, 0.0, 0, e);
  EXPECT_EQ(e, KvVector3());
}

TEST(ObjectPhotons, PhotonPassDiscardsEarlierPhotonsButPreparationKeepsThem) {
  RecordingScene s;
  KvRVectorInit();
  Plane &plane = *new Plane(&s.scene, 1, 1);
  plane.Register(Photon(&plane, 0.5, 0.5, kDown, KvVector3(1, 1, 1), 1));
  KvVector3 before;
  plane.FwdIrradiance(0, 0.5, 0.5, 0, before);
  EXPECT_GT(before.x, 0.0);
  s.Default()->Init();
  EXPECT_NE(s.Default()->photonMap, nullptr);
  KvBeginPhotonPass(&s.scene);
  EXPECT_EQ(s.Default()->photonMap, nullptr);
  KvVector3 after(9, 9, 9);
  plane.FwdIrradiance(0, 0.5, 0.5, 0, after);
  EXPECT_EQ(after, KvVector3());
  EXPECT_EQ(plane.photons, nullptr);
  // The new pass stores and grids again.
  plane.Register(Photon(&plane, 0.5, 0.5, kDown, KvVector3(2, 2, 2)));
  plane.FwdIrradiance(0, 0.5, 0.5, 0, after);
  EXPECT_GT(after.x, before.x);
}

TEST(ObjectPhotons, SurfaceAreaMeasure) {
  RecordingScene s;
  Plane &parallelogram = *new Plane(&s.scene, 3, 2, 1.5);
  EXPECT_NEAR(KvSurfaceArea(&parallelogram, 0, 0, 1, 1, 0.05), 6.0, 1e-12);
  HalfCylinder &cyl = *new HalfCylinder(&s.scene);
  EXPECT_NEAR(KvSurfaceArea(&cyl, 0, 0, 1, 1, 0.001), M_PI, 0.01);
  Plane &line = *new Plane(&s.scene, 1, 0);
  EXPECT_EQ(KvSurfaceArea(&line, 0, 0, 1, 1, 0.05), 0.0);
}

TEST(ObjectPhotons, BasicSelectorKeepsArrivalsOnTheNormalSide) {
  KvRVectorInit();
  KvBasicSelector sel(KvVector3(0, 0, 0), KvVector3(0, 0, 1));
  KvWCSPhoton q{};
  KvPackDirection(kDown, q.directionAzimuth, q.directionElevation);
  KvPackDirection(kUp, q.normalAzimuth, q.normalElevation);
  EXPECT_TRUE(sel.Select(&q));
  KvPackDirection(kUp, q.directionAzimuth, q.directionElevation);
  EXPECT_FALSE(sel.Select(&q));
  KvPackDirection(kDown, q.directionAzimuth, q.directionElevation);
  KvPackDirection(kDown, q.normalAzimuth, q.normalElevation);
  EXPECT_FALSE(sel.Select(&q));
  KvWCSPhoton a{}, b{};
  a.position[0] = 1;
  b.position[0] = -2;
  EXPECT_EQ(sel.Compare(&a, &b), -1);
  EXPECT_EQ(sel.Compare(&b, &a), 1);
  EXPECT_EQ(sel.Compare(&a, &a), 0);
}

}  // namespace
