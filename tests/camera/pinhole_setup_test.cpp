// "pinhole" set-up: defaults, the factory's parameter walk, the imager data,
// the jitter tables and the bucket-order recorder.
#include <cmath>

#include "camera_fixture.h"

using namespace camtest;

TEST(PinholeSetup, EmptyListGivesTheDefaults) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(KvArgList());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.imager, c->imager);
  EXPECT_EQ(KvVector3(0, 0, 0), c->eye);
  EXPECT_EQ(KvVector3(0, 1, 0), c->aim);
  EXPECT_EQ(KvVector3(0, 0, 1), c->up);
  EXPECT_DOUBLE_EQ(2 * std::atan(0.5), c->fov);
  EXPECT_EQ(0, c->horizontalFlag);
  EXPECT_EQ(1.0, c->distance);
  EXPECT_EQ(1.0, c->pixelAspect);
  EXPECT_EQ(0.0, c->aperture);
  EXPECT_EQ(2, c->samples);
  EXPECT_EQ(4, c->refinement);
  EXPECT_EQ(0.06928206460552525, c->threshold);
  EXPECT_EQ(0.5, c->jitter);
  EXPECT_EQ(1, c->autoClipping);
  EXPECT_EQ(0.0, c->nearPlane);
  EXPECT_EQ(1e10, c->farPlane);
  EXPECT_EQ(100, c->regionSize);
  EXPECT_EQ(10, c->regionSecond);
  EXPECT_EQ(0, c->zbuffer);
  EXPECT_EQ(320, c->imageWidth);
  EXPECT_EQ(240, c->imageHeight);
}

TEST(PinholeSetup, ParameterForms) {
  struct Case {
    const char *what;
    KvArgList args;
    void (*check)(KvPinholeCamera *);
    std::vector<std::string> messages;
  };
  Case cases[] = {
      {"vectors and floats",
       List({"eye", KvVector3(1, 2, 3), "aim", KvVector3(4, 5, 6), "up", KvVector3(0, 1, 0),
             "distance", 2.5, "aspect", 1.5, "aperture", 0.1, "aa-threshold", 0.2, "aa-jitter",
             0.25, "zbuffer", 1L}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(KvVector3(1, 2, 3), c->eye);
         EXPECT_EQ(KvVector3(4, 5, 6), c->aim);
         EXPECT_EQ(KvVector3(0, 1, 0), c->up);
         EXPECT_EQ(2.5, c->distance);
         EXPECT_EQ(1.5, c->pixelAspect);
         EXPECT_EQ(0.1, c->aperture);
         EXPECT_EQ(0.2, c->threshold);
         EXPECT_EQ(0.25, c->jitter);
         EXPECT_EQ(1, c->zbuffer);
       },
       {}},
      {"one sample count",
       List({"aa-samples", 8L}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(8, c->samples);
         EXPECT_EQ(3, c->refinement);
       },
       {}},
      {"two sample counts",
       List({"aa-samples", 3L, 5L}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(3, c->samples);
         EXPECT_EQ(5, c->refinement);
       },
       {}},
      {"region",
       List({"region", 64L}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(64, c->regionSize);
         EXPECT_EQ(10, c->regionSecond);
       },
       {}},
      {"fov by word",
       List({"fov", "horizontal", 1.2}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(1.2, c->fov);
         EXPECT_EQ(1, c->horizontalFlag);
       },
       {}},
      {"fov by int",
       List({"fov", 1L, 1.2}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(1.2, c->fov);
         EXPECT_EQ(1, c->horizontalFlag);
       },
       {}},
      {"fov alone is vertical",
       List({"fov", "horizontal", 1.0, "fov", 1.2}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(1.2, c->fov);
         EXPECT_EQ(0, c->horizontalFlag);
       },
       {}},
      {"fov with an unknown word",
       List({"fov", "diagonal", 1.2, "distance", 3.0}),
       [](KvPinholeCamera *c) {
         EXPECT_DOUBLE_EQ(2 * std::atan(0.5), c->fov);
         EXPECT_EQ(3.0, c->distance);
       },
       {"wrong string for \"fov\" parameter"}},
      {"fov without a value",
       List({"distance", 3.0, "fov"}),
       [](KvPinholeCamera *c) { EXPECT_EQ(3.0, c->distance); },
       {"wrong type for \"fov\" parameter"}},
      {"fixed clipping without planes",
       List({"clipping", "fixed", "aperture", 0.5}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(0, c->autoClipping);
         EXPECT_EQ(0.0, c->nearPlane);
         EXPECT_EQ(1e10, c->farPlane);
         EXPECT_EQ(0.5, c->aperture);
       },
       {}},
      {"automatic clipping with planes",
       List({"clipping", "auto", 1.0, 100.0}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(1, c->autoClipping);
         EXPECT_EQ(1.0, c->nearPlane);
         EXPECT_EQ(100.0, c->farPlane);
       },
       {}},
      {"clipping by int",
       List({"clipping", 0L, 2.0, 50.0}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(0, c->autoClipping);
         EXPECT_EQ(50.0, c->farPlane);
       },
       {}},
      {"unknown name",
       List({"bogus", "distance", 2.0}),
       [](KvPinholeCamera *c) { EXPECT_EQ(2.0, c->distance); },
       {"unknown parameter bogus\n"}},
      // Wrong kinds, stray entries and a name that ends the list are
      // reported and passed over; the walk goes on.
      {"wrong kinds are skipped",
       List({"distance", 2L, "aspect", 1.5, "eye", 1.0, "aa-samples", 2.0, "zbuffer"}),
       [](KvPinholeCamera *c) {
         EXPECT_EQ(1.0, c->distance);
         EXPECT_EQ(1.5, c->pixelAspect);
         EXPECT_EQ(KvVector3(0, 0, 0), c->eye);
         EXPECT_EQ(2, c->samples);
         EXPECT_EQ(0, c->zbuffer);
       },
       {"wrong type for \"distance\" parameter", "wrong type for \"eye\" parameter",
        "wrong type for \"aa-samples\" parameter", "wrong type for \"zbuffer\" parameter"}},
      {"a stray value after a refused clipping mode",
       List({"clipping", 1.0, "distance", 4.0, 7L, "eye"}),
       [](KvPinholeCamera *c) { EXPECT_EQ(4.0, c->distance); },
       {"wrong type for \"clipping\" parameter", "wrong type for parameter id",
        "wrong type for parameter id", "wrong type for \"eye\" parameter"}},
  };
  for (Case &t : cases) {
    SCOPED_TRACE(t.what);
    CameraScene s;
    KvPinholeCamera *c = s.Camera(t.args);
    t.check(c);
    std::vector<std::string> got;
    for (const Report &r : reports) {
      got.push_back(r.message);
      EXPECT_EQ("KvPinholeCameraFactory::Create()", r.location);
      EXPECT_EQ(1, r.level);
    }
    EXPECT_EQ(t.messages, got);
  }
}

// Values a formula cannot carry, and work counts above their ceiling: each
// clamped with a warning that goes on, or refused.
TEST(PinholeSetup, CeilingsAndClamps) {
  struct Case {
    KvArgList args;
    long samples, refinement;
    std::vector<std::pair<std::string, long>> messages;
    double distance = 1.0;
    double nearPlane = 0.0, farPlane = 1e10;
    double aperture = 0.0;
    double aspect = 1.0;
  } cases[] = {
      {List({"aa-samples", 16L, 16L}), 16, 16, {}},
      {List({"aa-samples", 17L}), 16, 3, {{"value 17 of \"aa-samples\" parameter clamped to 16", 0}}},
      {List({"aa-samples", 20L, 30L}),
       16,
       16,
       {{"value 20 of \"aa-samples\" parameter clamped to 16", 0},
        {"value 30 of \"aa-samples\" parameter clamped to 16", 0}}},
      {List({"aa-samples", -3L, 2147483647L}),
       -3,
       16,
       {{"value 2147483647 of \"aa-samples\" parameter clamped to 16", 0}}},
      // The image plane: 0 refused, a size the eye rays cannot carry
      // clamped with its sign, a negative one in range kept.
      {List({"distance", 0.0}), 2, 4, {{"bad value for \"distance\" parameter", 1}}},
      {List({"distance", 1e-300}),
       2,
       4,
       {{"value 1e-300 of \"distance\" parameter clamped to 1e-100", 0}},
       1e-100},
      {List({"distance", -1e300}),
       2,
       4,
       {{"value -1e+300 of \"distance\" parameter clamped to -1e+100", 0}},
       -1e100},
      {List({"distance", 1e100}), 2, 4, {}, 1e100},
      {List({"distance", -2.0}), 2, 4, {}, -2.0},
      // Fixed planes: each within the rays' reach, and apart by at least
      // 1e-20 unless equal.  Automatic planes are not used and kept.
      {List({"clipping", "fixed", 0.0, 1e-300}),
       2,
       4,
       {{"value 1e-300 of \"clipping\" parameter clamped to 1e-20", 0}},
       1.0,
       0.0,
       1e-20},
      {List({"clipping", 0L, 0.0, -5e-324}),
       2,
       4,
       {{"value -4.94066e-324 of \"clipping\" parameter clamped to -1e-20", 0}},
       1.0,
       0.0,
       -1e-20},
      {List({"clipping", "fixed", -1e300, 1e300}),
       2,
       4,
       {{"value -1e+300 of \"clipping\" parameter clamped to -1e+10", 0},
        {"value 1e+300 of \"clipping\" parameter clamped to 1e+10", 0}},
       1.0,
       -1e10,
       1e10},
      {List({"clipping", "fixed", 3.0, 3.0}), 2, 4, {}, 1.0, 3.0, 3.0},
      {List({"clipping", "fixed", 1e10, -1e10}), 2, 4, {}, 1.0, 1e10, -1e10},
      {List({"clipping", "auto", 0.0, 1e-300}), 2, 4, {}, 1.0, 0.0, 1e-300},
      // A lens within the rays' reach.
      {List({"aperture", 3.4e38, "aperture", -1e300}),
       2,
       4,
       {{"value 3.4e+38 of \"aperture\" parameter clamped to 1e+10", 0},
        {"value -1e+300 of \"aperture\" parameter clamped to -1e+10", 0}},
       1.0,
       0.0,
       1e10,
       -1e10},
      {List({"aperture", -1e10}), 2, 4, {}, 1.0, 0.0, 1e10, -1e10},
      // A pixel's shape within 10 to 1 either way, its sign (a mirror) kept.
      {List({"aspect", 1e-9}),
       2,
       4,
       {{"value 1e-09 of \"aspect\" parameter clamped to 0.1", 0}},
       1.0,
       0.0,
       1e10,
       0.0,
       0.1},
      {List({"aspect", -1e5}),
       2,
       4,
       {{"value -100000 of \"aspect\" parameter clamped to -10", 0}},
       1.0,
       0.0,
       1e10,
       0.0,
       -10.0},
      {List({"aspect", 0.0}),
       2,
       4,
       {{"value 0 of \"aspect\" parameter clamped to 0.1", 0}},
       1.0,
       0.0,
       1e10,
       0.0,
       0.1},
      {List({"aspect", 10.0}), 2, 4, {}, 1.0, 0.0, 1e10, 0.0, 10.0},
      {List({"aspect", -0.1}), 2, 4, {}, 1.0, 0.0, 1e10, 0.0, -0.1},
  };
  for (Case &t : cases) {
    CameraScene s;
    KvPinholeCamera *c = s.Camera(t.args);
    EXPECT_EQ(t.samples, c->samples);
    EXPECT_EQ(t.refinement, c->refinement);
    EXPECT_EQ(t.distance, c->distance);
    EXPECT_EQ(t.nearPlane, c->nearPlane);
    EXPECT_EQ(t.farPlane, c->farPlane);
    EXPECT_EQ(t.aperture, c->aperture);
    EXPECT_EQ(t.aspect, c->pixelAspect);
    std::vector<std::pair<std::string, long>> got;
    for (const Report &r : reports) {
      got.push_back({r.message, r.level});
      EXPECT_EQ("KvPinholeCameraFactory::Create()", r.location);
    }
    EXPECT_EQ(t.messages, got);
  }
}

TEST(PinholeSetup, ImagerDataAnswersTheClippingPlanes) {
  PCImagerData data(9.0, 11.0);
  KvImagerData &base = data;
  double v = -1;
  base.GetValue(const_cast<char *>("NearClippingPlane"), v);
  EXPECT_EQ(9.0, v);
  base.GetValue(const_cast<char *>("FarClippingPlane"), v);
  EXPECT_EQ(11.0, v);
  v = -1;
  base.GetValue(const_cast<char *>("nearclippingplane"), v);
  base.GetValue(const_cast<char *>("NearClippingPlaneX"), v);
  EXPECT_EQ(-1, v);
  long l = 5;
  base.GetValue(const_cast<char *>("NearClippingPlane"), l);
  EXPECT_EQ(5, l);
}

TEST(PinholeSetup, JitterTablesStartWithTheWorkedValues) {
  // Every camera builds the shared tables and the blanking line.
  CameraScene s;
  s.Camera(KvArgList());
  EXPECT_NEAR(0.6242455983859693, KvCameraJitterU[0], 1e-15);
  EXPECT_NEAR(0.6908868181415392, KvCameraJitterU[1], 1e-15);
  EXPECT_NEAR(0.7293457091204146, KvCameraJitterU[2], 1e-15);
  EXPECT_NEAR(0.38480299300877197, KvCameraJitterV[0], 1e-15);
  EXPECT_NEAR(0.3808920654807974, KvCameraJitterV[1], 1e-15);
  EXPECT_NEAR(0.6499638364714573, KvCameraJitterV[2], 1e-15);
  const long index[] = {482, 771, 932, 905, 212, 990, 45, 965};
  for (int i = 0; i < 8; i++)
    EXPECT_EQ(index[i], KvCameraJitterIndex[i]);
  for (int i = 0; i < 1024; i++) {
    ASSERT_GE(KvCameraJitterU[i], 0.0);
    ASSERT_LT(KvCameraJitterV[i], 1.0);
    ASSERT_LT(KvCameraJitterIndex[i], 1024);
  }
  EXPECT_STREQ("\r                                                           \r", VOIDLINE);
}

TEST(PinholeSetup, BucketOrderFollowsTheHilbertCurve) {
  struct Case {
    long w, h;
    std::vector<std::pair<int, int>> start;
  };
  const Case cases[] = {
      {20, 15, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}}},
      {2, 2, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
      {3, 1, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const Case &t : cases) {
    std::vector<uint16_t[2]> cells(t.w * t.h);
    PCHilbertSequence seq;
    seq.Walk(t.w, t.h, cells.data());
    ASSERT_EQ(t.w * t.h, seq.count);
    for (size_t i = 0; i < t.start.size(); i++) {
      EXPECT_EQ(t.start[i].first, cells[i][0]) << i;
      EXPECT_EQ(t.start[i].second, cells[i][1]) << i;
    }
    // Every bucket exactly once.
    std::vector<int> seen(t.w * t.h, 0);
    for (long i = 0; i < seq.count; i++)
      seen[cells[i][1] * t.w + cells[i][0]]++;
    for (int n : seen)
      EXPECT_EQ(1, n);
  }
  // Cells outside the grid are not recorded.
  uint16_t cell[1][2] = {{7, 7}};
  PCHilbertSequence seq;
  seq.width = 1;
  seq.height = 1;
  seq.cells = cell;
  seq.Mark(1, 0);
  seq.Mark(0, 1);
  EXPECT_EQ(0, seq.count);
  EXPECT_EQ(7, cell[0][0]);
}

TEST(PinholeSetup, ProjectionOfCameraSpacePoints) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(KvArgList());
  c->imageWidthReal = 320;
  c->imageHeightReal = 240;
  c->imageScaleY = 240.0;
  KvVector3 out;
  EXPECT_TRUE(c->Project(KvVector3(1, 2, -1), out));
  EXPECT_EQ(KvVector3(160 + 120, 120 + 120, 2), out);
  EXPECT_TRUE(c->Project(KvVector3(0, 1e-8, 0), out));
  EXPECT_FALSE(c->Project(KvVector3(1, 0.9e-8, 3), out));
  EXPECT_EQ(KvVector3(1, 3, 0.9e-8), out);
}
