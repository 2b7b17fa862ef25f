// The ceilings of a surface cut: "subdivision" deeper than the split can
// take is refused by every factory that reads it, and a cut that reaches the
// most pieces an engine makes cuts the rest no further, with a warning.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "surface_engine/surface_split.h"
#include "tests/support/reports.h"
#include "tests/surface_engine/surface_test_util.h"

using kvtest::List;

namespace {

// Counts the leaves of a cut that starts with `start` pieces already made.
class CountingDicer : public KvRectangleDicer {
 public:
  using KvRectangleDicer::KvRectangleDicer;
  long start = 0, leaves = 0;

 protected:
  void Leaf(const KvVector2 &, const KvVector2 &, const KvVector3 *, long) override { leaves++; }
  long Pieces() const override { return start + leaves; }
};

KvVector3 Dome(double u, double v) { return KvVector3(u, v, u * u + v * v); }

}  // namespace

TEST(SplitCeiling, SubdivisionDeeperThanTheCeilingIsRefused) {
  const char *types[][2] = {{"surface-engine", "KvSurfaceEngineFactory::Create()"},
                            {"bspline", "KvBSplineFactory::Create()"},
                            {"nurbs", "KvNURBSFactory::Create()"},
                            {"gsurface", "KvGSurfaceFactory::Create()"}};
  for (auto &type : types) {
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    kvtest::reports.clear();
    EXPECT_GE(scene.NewObject(type[0], List({"subdivision", 10L, 12L, "subdivision", 16L, 17L,
                                             "subdivision", 2147483647L, 4L})),
              0)
        << type[0];
    // The first pair is taken; the other two are refused (a surface
    // without points may add reports of its own).
    long refused = 0;
    for (const kvtest::Report &r : kvtest::reports) {
      if (r.message.find("subdivision") == std::string::npos)
        continue;
      refused++;
      EXPECT_EQ("bad value for \"subdivision\" parameter", r.message);
      EXPECT_EQ(1, r.level);
      EXPECT_EQ(type[1], r.location);
    }
    EXPECT_EQ(2, refused) << type[0];
  }
}

TEST(SplitCeiling, ACutPastTheMostPiecesMakesTheRestWhole) {
  KvScene scene(1024);
  kvse::FunctionSurface *surface = new kvse::FunctionSurface(&scene, Dome);
  KvSurfaceSplitSettings settings;
  settings.SetSubdivision(KV_MAX_SPLIT_DEPTH, KV_MAX_SPLIT_DEPTH);
  settings.SetTolerance(0.0, 0.0, 0.0);
  settings.SetCurvature(-1.0);
  settings.uniform = 1;
  const KvVector3 p[4] = {Dome(0, 0), Dome(1, 0), Dome(1, 1), Dome(0, 1)};

  // Within the ceiling the cut reaches its depth: 4^3 pieces at depth 3.
  settings.SetSubdivision(3, 3);
  CountingDicer shallow(settings, &scene, surface);
  shallow.Split(KvVector2(0, 0), KvVector2(1, 1), p[0], p[1], p[2], p[3], 1, 1, 1, 1, 0);
  EXPECT_EQ(64, shallow.leaves);

  // Five pieces short of the ceiling, a cut asking for 4^16 pieces makes
  // those five and one piece of every rectangle still waiting.
  settings.SetSubdivision(KV_MAX_SPLIT_DEPTH, KV_MAX_SPLIT_DEPTH);
  CountingDicer deep(settings, &scene, surface);
  deep.start = KV_MAX_SPLIT_PIECES - 5;
  deep.Split(KvVector2(0, 0), KvVector2(1, 1), p[0], p[1], p[2], p[3], 1, 1, 1, 1, 0);
  EXPECT_GE(deep.leaves, 5);
  EXPECT_LE(deep.leaves, 5 + 3 * KV_MAX_SPLIT_DEPTH);

  scene.SetErrorHandler(kvtest::Record);
  kvtest::reports.clear();
  KvReportSplitCeiling(&scene, KV_MAX_SPLIT_PIECES - 1, "KvSurfaceEngine2::Init()");
  EXPECT_TRUE(kvtest::reports.empty());
  KvReportSplitCeiling(&scene, KV_MAX_SPLIT_PIECES + 40, "KvSurfaceEngine2::Init()");
  ASSERT_EQ(1u, kvtest::reports.size());
  EXPECT_EQ("surface split reached 1048576 pieces: the rest cut no further",
            kvtest::reports[0].message);
  EXPECT_EQ(0, kvtest::reports[0].level);
  EXPECT_EQ("KvSurfaceEngine2::Init()", kvtest::reports[0].location);
}

namespace {

long ceilingReports = 0;

// Counts the ceiling's reports and hands every report to the default
// handler, which ends the process on a fault as a script's would.
void CountThenDefault(const KvError &error) {
  if (std::string(error.GetString()).find("surface split reached") != std::string::npos)
    ceilingReports++;
  KvDefaultErrorHandler(error);
}

// Renders a ball cut uniformly into 4^10 pieces, as many as one cut makes,
// through a caching engine; ends with status 0 when the ceiling was
// reported once and the image written.
void RenderAtTheCeiling(const std::string &file) {
  KvScene scene(1024);
  scene.SetErrorHandler(CountThenDefault);
  scene.LightOn(scene.NewLight(
      "point", List({"position", KvVector3(-4, -6, 5), "color", KvVector3(60, 60, 60)})));
  long ball = scene.NewObject("sphere", List({"radius", 1.0}));
  scene.AddObject(
      scene.NewObject("surface-engine", List({"surfaces", ball, "subdivision", 10L, 10L, "uniform",
                                              1L, "tolerance", 0.0, 0.0, 0.0, "curvature", -1.0})));
  scene.ImagerBegin(scene.NewImager("saver", List({"file", file.c_str()})));
  long camera = scene.NewCamera("pinhole", List({"eye", KvVector3(0, -5, 0), "aim",
                                                 KvVector3(0, 0, 0), "up", KvVector3(0, 0, 1)}));
  scene.Render(camera, 8, 6, 0, 0, 1, 1);
  KvDeleteCameras(&scene);
  struct stat st;
  const bool written = stat(file.c_str(), &st) == 0 && st.st_size > 0;
  unlink(file.c_str());
  std::exit(ceilingReports == 1 && written ? 0 : 3);
}

}  // namespace

// The surface is whole with the rest cut no further, so the ceiling is a
// warning and the render goes on to write its image.
TEST(SplitCeilingDeath, ACutAtTheCeilingWarnsOnceAndTheImageIsWritten) {
  const std::string file = std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/split_ceiling_" +
                           std::to_string(getpid()) + ".kvt";
  EXPECT_EXIT(RenderAtTheCeiling(file), ::testing::ExitedWithCode(0),
              "KvSurfaceEngine::Init\\(\\)\n"
              "surface split reached 1048576 pieces: the rest cut no further");
}
