// The "default" interface: defaults, every parameter form, the exact error
// texts with their resume rules, and the preparation steps.
#include <cmath>
#include <cstdio>
#include <limits>

#include "gi/cache.h"
#include "gi/rad_tree.h"
#include "gi/wcs_photon_tree.h"
#include "gi_fixture.h"
#include "scene/internal_scene.h"

using namespace gitest;

namespace {

TEST(DefaultInterface, EmptyListGivesConstructorDefaults) {
  RecordingScene s;
  KvDefaultInterface *d = s.Make(List({"trace-depth", 9L}));
  EXPECT_EQ(d->traceDepth, 9);
  // A new interface takes slot 0 and starts from the defaults, not the old values.
  EXPECT_EQ(s.scene.NewInterface("default", KvArgList()), 0);
  d = s.Default();
  EXPECT_STREQ(d->GetName(), "default");
  EXPECT_EQ(d->processors, 1);
  EXPECT_EQ(d->traceDepth, 4);
  EXPECT_EQ(d->cacheCount, 0);
  EXPECT_DOUBLE_EQ(d->lightingAccuracy, 0.98);
  EXPECT_DOUBLE_EQ(d->lightingMaxAngle, 0.15707963267948966);
  EXPECT_DOUBLE_EQ(d->lightingMinAngle, 0.05235987755982988);
  EXPECT_EQ(d->lightingCells, 27);
  EXPECT_EQ(d->radiosityTraceDepth, 4);
  EXPECT_EQ(d->radiositySamples, 100);
  EXPECT_DOUBLE_EQ(d->reuseDistance, 0.25);
  EXPECT_DOUBLE_EQ(d->maxReuseDistance, 1e10);
  EXPECT_EQ(d->photonCount, 300000);
  EXPECT_EQ(d->photonMapCounts[0], 1000);
  EXPECT_EQ(d->photonMapCounts[1], 50);
  EXPECT_EQ(d->densityMapCounts[0], 5000);
  EXPECT_EQ(d->radiosityPreview, 20);
  EXPECT_EQ(d->radiosityFileName, nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST(DefaultInterface, ParameterFormsSetTheirFields) {
  RecordingScene s;
  KvDefaultInterface *d = s.Make(List({"radiosity-reuse-distance", 0.5}));
  EXPECT_DOUBLE_EQ(d->reuseDistance, 0.5);
  EXPECT_DOUBLE_EQ(d->maxReuseDistance, 1e10);
  d = s.Make(List({"radiosity-reuse-distance", 2.0, 0.01}));
  EXPECT_DOUBLE_EQ(d->reuseDistance, 0.25);
  EXPECT_DOUBLE_EQ(d->maxReuseDistance, 2.0);
  EXPECT_DOUBLE_EQ(d->minReuseDistance, 0.01);
  d = s.Make(List({"radiosity-reuse-distance", 0.3, 2.0, 0.01}));
  EXPECT_DOUBLE_EQ(d->reuseDistance, 0.3);
  EXPECT_DOUBLE_EQ(d->maxReuseDistance, 2.0);
  EXPECT_DOUBLE_EQ(d->minReuseDistance, 0.01);

  d = s.Make(List({"radiosity-depth", 2L}));
  EXPECT_EQ(d->radiosityDepth, 2);
  EXPECT_EQ(d->radiosityTraceDepth, 4);
  d = s.Make(List({"radiosity-depth", 2L, 3L}));
  EXPECT_EQ(d->radiosityTraceDepth, 3);
  d = s.Make(List({"radiosity-depth", 2L, "trace-depth", 5L}));
  EXPECT_EQ(d->radiosityDepth, 2);
  EXPECT_EQ(d->traceDepth, 5);

  d = s.Make(List({"photon-clustering-count", 500L}));
  EXPECT_EQ(d->photonMapCounts[0], 500);
  EXPECT_EQ(d->photonMapCounts[1], 500);
  d = s.Make(List({"photon-clustering", 7L, 8L, 0.9, 0.1, "density-map", 1L, 2L}));
  EXPECT_EQ(d->photonMapCounts[1], 8);
  EXPECT_DOUBLE_EQ(d->maxPhotonMapRadius, 0.9);
  EXPECT_DOUBLE_EQ(d->minPhotonMapRadius, 0.1);
  EXPECT_EQ(d->densityMapCounts[1], 2);

  d = s.Make(List({"caching", 16L, 32L, 0.001, 0.01}));
  EXPECT_EQ(d->cacheCount, 16);
  EXPECT_EQ(d->cacheSize, 32);
  EXPECT_DOUBLE_EQ(d->cacheKeyScale, 200.0);
  d = s.Make(List({"caching", 16L, 32L, 0.001, 0.0}));
  EXPECT_EQ(d->cacheKeyScale, 0.0);

  d = s.Make(List({"radiosity-file", "a.rad", "load", "radiosity-file", "b.rad", "save"}));
  EXPECT_STREQ(d->radiosityFileName, "b.rad");
  EXPECT_EQ(d->radiosityFileMode, 2);
  d = s.Make(List({"radiosity-file", "a.rad", 1L}));
  EXPECT_EQ(d->radiosityFileMode, 1);

  d = s.Make(List({"displacement", 256L, "radiosity-maps", 256L, "shadows", 0L}));
  EXPECT_EQ(d->displacementOn, 0);
  EXPECT_EQ(d->radiosityMaps, 1);
  EXPECT_EQ(d->shadowsOn, 0);
  d = s.Make(
      List({"radiosity-sampling", "stratified", "lighting-angle", 0.2, 0.1, "lighting-patch-edge",
            3.0, 2.0, "radiosity-patch-edge", 5.0, 4.0, "photon-clustering-radius", 0.7, 0.2}));
  EXPECT_EQ(d->radiositySampling, 1);
  EXPECT_DOUBLE_EQ(d->lightingMinAngle, 0.1);
  EXPECT_DOUBLE_EQ(d->lightingMaxPatchEdge, 3.0);
  EXPECT_DOUBLE_EQ(d->radiosityMinPatchEdge, 4.0);
  EXPECT_DOUBLE_EQ(d->minPhotonMapRadius, 0.2);
  EXPECT_TRUE(reports.empty());
}

struct ErrorCase {
  const char *what;
  KvArgList list;
  std::vector<std::string> messages;
};

TEST(DefaultInterface, BadListsReportExactTextsAndSkipWrongKinds) {
  const char *loc = "KvDefaultInterfaceFactory::Create()";
  std::vector<ErrorCase> cases;
  cases.push_back({"id", List({4L, "trace-depth", 6L}), {"wrong type for parameter id"}});
  cases.push_back({"unknown",
                   List({"radiosity", 1L}),
                   {"unknown parameter radiosity\n", "wrong type for parameter id"}});
  cases.push_back({"int for float",
                   List({"radiosity-threshold", 1L}),
                   {"wrong type for \"radiosity-threshold\" parameter"}});
  cases.push_back({"float for int",
                   List({"trace-depth", 1.0, "processors", 3L}),
                   {"wrong type for \"trace-depth\" parameter"}});
  cases.push_back({"caching short",
                   List({"caching", 1L, 2L, 0.5}),
                   {"wrong parameter list for \"caching\" parameter"}});
  cases.push_back({"caching kinds",
                   List({"caching", 1.0, 2L, 0.5, 0.5}),
                   {"wrong parameter list for \"caching\" parameter"}});
  cases.push_back({"caching negative",
                   List({"caching", -1L, 2L, 0.5, 0.5}),
                   {"negative count or size for \"caching\" parameter"}});
  cases.push_back({"samples negative",
                   List({"radiosity-samples", -5L}),
                   {"negative value for \"radiosity-samples\" parameter"}});
  cases.push_back({"sampling string",
                   List({"radiosity-sampling", "fast", "trace-depth", 6L}),
                   {"wrong string for \"radiosity-sampling\" parameter"}});
  cases.push_back(
      {"sampling kind",
       List({"radiosity-sampling", 0.5}),
       {"wrong type for \"radiosity-sampling\" parameter", "wrong type for parameter id"}});
  cases.push_back({"maps kind",
                   List({"radiosity-maps", "yes"}),
                   {"wrong type for \"radiosity-maps\" parameter", "unknown parameter yes\n"}});
  cases.push_back({"file mode",
                   List({"radiosity-file", "x.rad", "keep", "trace-depth", 6L}),
                   {"wrong type for \"radiosity-file\" parameter"}});
  cases.push_back({"reuse",
                   List({"radiosity-reuse-distance", 1L, "trace-depth", 6L}),
                   {"wrong type for \"radiosity-reuse-distance\" parameter"}});
  cases.push_back(
      {"count",
       List({"photon-clustering-count", 1.5}),
       {"wrong type for \"photon-clustering-count\" parameter", "wrong type for parameter id"}});
  cases.push_back({"missing value",
                   List({"lighting-angle", 0.1}),
                   {"wrong type for \"lighting-angle\" parameter"}});
  cases.push_back(
      {"last name", List({"photon-count"}), {"wrong type for \"photon-count\" parameter"}});
  cases.push_back(
      {"density", List({"density-map", 1L, 2.0}), {"wrong type for \"density-map\" parameter"}});
  for (ErrorCase &c : cases) {
    RecordingScene s;
    KvDefaultInterface *d = s.Make(c.list);
    ASSERT_EQ(reports.size(), c.messages.size()) << c.what;
    for (size_t i = 0; i < reports.size(); i++) {
      EXPECT_EQ(reports[i].message, c.messages[i]) << c.what;
      EXPECT_EQ(reports[i].location, loc);
      EXPECT_EQ(reports[i].level, 1);
    }
    // Entries after a rejected one are still applied where the walk resumes on them.
    if (std::string(c.what) == "id" || std::string(c.what) == "sampling string" ||
        std::string(c.what) == "file mode" || std::string(c.what) == "reuse") {
      EXPECT_EQ(d->traceDepth, 6) << c.what;
    }
    EXPECT_EQ(d->cacheCount, 0) << c.what;
    EXPECT_EQ(d->radiositySamples, 100) << c.what;
  }
}

// Counts that size every render's work are clamped with a warning; numbers
// that are not finite are refused and the field keeps its value.
TEST(DefaultInterface, WorkCountsHaveCeilingsAndNonFiniteValuesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  RecordingScene s;
  KvDefaultInterface *d = s.Make(
      List({"processors", 2147483647L, "radiosity-samples", 1000000000L, "radiosity-brightness",
            std::nan(""), "lighting-angle", 0.5, -inf, "trace-depth", 6L}));
  EXPECT_EQ(64, d->processors);
  EXPECT_EQ(4096, d->radiositySamples);
  EXPECT_TRUE(std::isfinite(d->radiosityBrightness));
  EXPECT_TRUE(std::isfinite(d->lightingMinAngle));
  EXPECT_EQ(6, d->traceDepth);
  std::vector<std::pair<long, std::string>> got;
  for (const auto &r : reports)
    got.push_back({r.level, r.message});
  EXPECT_EQ((std::vector<std::pair<long, std::string>>{
                {0, "value 2147483647 of \"processors\" parameter clamped to 64"},
                {0, "value 1000000000 of \"radiosity-samples\" parameter clamped to 4096"},
                {1, "non-finite value for \"radiosity-brightness\" parameter"},
                {1, "non-finite value for \"lighting-angle\" parameter"}}),
            got);
  // At the ceiling nothing is said.
  RecordingScene t;
  EXPECT_EQ(64, t.Make(List({"processors", 64L}))->processors);
  EXPECT_TRUE(reports.empty());
}

// The photons of one caustic estimate (the second clustering count) have a
// ceiling in each form that sets them; the first count (photons per grid
// cell) keeps its value.
TEST(DefaultInterface, PhotonsOfOneEstimateHaveACeiling) {
  struct Case {
    KvArgList list;
    long first, second;
    const char *warning;  // empty: nothing said
  };
  const Case cases[] = {
      {List({"photon-clustering-count", 1000000L}), 1000000, 10000,
       "value 1000000 of \"photon-clustering-count\" parameter clamped to 10000"},
      {List({"photon-clustering-count", 1000L, 1000000L}), 1000, 10000,
       "value 1000000 of \"photon-clustering-count\" parameter clamped to 10000"},
      {List({"photon-clustering", 5L, 10001L, 0.8, 0.05}), 5, 10000,
       "value 10001 of \"photon-clustering\" parameter clamped to 10000"},
      {List({"photon-clustering-count", 1000L, 10000L}), 1000, 10000, ""},
  };
  for (const Case &c : cases) {
    RecordingScene s;
    KvDefaultInterface *d = s.Make(c.list);
    EXPECT_EQ(c.first, d->photonMapCounts[0]) << c.warning;
    EXPECT_EQ(c.second, d->photonMapCounts[1]) << c.warning;
    std::vector<std::pair<long, std::string>> want, got;
    if (*c.warning)
      want.push_back({0, c.warning});
    for (const auto &r : reports)
      got.push_back({r.level, r.message});
    EXPECT_EQ(want, got);
  }
}

TEST(DefaultInterface, PreparationRebuildsCachesAndRegistersTags) {
  RecordingScene s;
  KvDefaultInterface *d = s.Make(List({"caching", 3L, 5L, 0.001, 0.01}));
  d->Init();
  ASSERT_NE(d->rayCaches, nullptr);
  EXPECT_EQ(d->rayCaches[2].size, 5);
  KvVector3 c;
  d->rayCaches[0].GetColor(0.01, KvRay(), 0, c);
  d->rayCaches[0].SetColor(KvVector3(1, 1, 1));
  d->Init();
  EXPECT_EQ(d->rayCaches[0].clock, 0);
  EXPECT_EQ(d->rayCaches[0].stamps[4], 0);
  EXPECT_STREQ(s.scene.GetIntTAGName(d->radiosityDepthTag), "Radiosity-Depth");
  EXPECT_STREQ(s.scene.GetFloatTAGName(d->fovTag), "FOV");
  EXPECT_STREQ(s.scene.GetFloatTAGName(d->glitterBTag), "GlitterB");
  double fov;
  s.scene.GetTAG(0, d->fovTag, fov);
  EXPECT_EQ(fov, 1.0);
  EXPECT_EQ(s.scene.GetInternal()->floatTAGOutput[d->glitterRTag], 0);
  d->glitterOutput = 1;
  d->Init();
  EXPECT_EQ(s.scene.GetInternal()->floatTAGOutput[d->glitterRTag], 1);

  KvDefaultInterface *none = s.Make(KvArgList());
  none->Init();
  EXPECT_EQ(none->rayCaches, nullptr);
}

// Cache counts and sizes past their ceilings are clamped with a warning,
// and the caches are then built at the clamped sizes.
TEST(DefaultInterface, CacheCountAndSizeHaveCeilings) {
  const long huge = 1L << 60;
  RecordingScene s;
  KvDefaultInterface *d = s.Make(List({"caching", huge, huge, 0.001, 0.01}));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].message,
            "value " + std::to_string(huge) + " of \"caching\" parameter clamped to 64");
  EXPECT_EQ(reports[1].message,
            "value " + std::to_string(huge) + " of \"caching\" parameter clamped to 65536");
  EXPECT_EQ(reports[0].level, 0);
  EXPECT_EQ(d->cacheCount, 64);
  EXPECT_EQ(d->cacheSize, 65536);
  d->cacheCount = 2;  // two caches are enough to see the size taken
  d->Init();
  ASSERT_NE(d->rayCaches, nullptr);
  EXPECT_EQ(d->rayCaches[1].size, 65536);
}

KvRadSample OneSample() {
  KvRadSample r;
  r.position = KvVector3(1, 2, 3);
  r.normal = KvVector3(0, 0, 1);
  r.radius = 0.5f;
  r.invRadius = 2.0f;
  r.weight = 1.0f;
  return r;
}

TEST(DefaultInterface, SaveModeWritesTheTreeAtPreparationAndReplacement) {
  std::string path = TempPath("save.rad");
  std::remove(path.c_str());
  RecordingScene s;
  KvDefaultInterface *d = s.Make(List({"radiosity-file", path.c_str(), "save"}));
  d->irradianceRoot = new KvRadTree(KvVector3(), KvVector3(4, 4, 4), 20);
  d->irradianceRoot->Insert(OneSample());
  d->Init();
  EXPECT_EQ(d->irradianceRoot, nullptr);
  KvRadTree back;
  ASSERT_TRUE(back.Load(path.c_str()));
  EXPECT_EQ(back.sampleCount, 1);

  // The replaced interface writes its tree before it goes.
  std::remove(path.c_str());
  d->irradianceRoot = new KvRadTree(KvVector3(), KvVector3(4, 4, 4), 20);
  s.Make(KvArgList());
  EXPECT_TRUE(back.Load(path.c_str()));
  EXPECT_EQ(back.sampleCount, 0);

  // A save that fails is reported as a warning naming the file.
  std::string bad = TempPath("no/such/dir/x.rad");
  d = s.Make(List({"radiosity-file", bad.c_str(), "save"}));
  d->irradianceRoot = new KvRadTree(KvVector3(), KvVector3(4, 4, 4), 20);
  d->Init();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].level, 0);
  EXPECT_NE(reports[0].message.find(bad), std::string::npos);
}

TEST(DefaultInterface, PhotonMapSurvivesPreparationUntilAPhotonPass) {
  RecordingScene s;
  KvDefaultInterface *d = s.Default();
  d->photonMap = new KvWCSPhotonTree(32);
  d->Init();
  EXPECT_NE(d->photonMap, nullptr);
  long pass = d->photonPass;
  KvBeginPhotonPass(&s.scene);
  EXPECT_EQ(d->photonMap, nullptr);
  EXPECT_GT(d->photonPass, pass);
  EXPECT_EQ(KvGetLatestPhotonPass(), d->photonPass);
  // A newer "default" interface carries the pass and the map on.
  long now = d->photonPass;
  KvWCSPhotonTree *map = d->photonMap = new KvWCSPhotonTree(32);
  d = s.Make(KvArgList());
  EXPECT_EQ(d->photonPass, now);
  EXPECT_EQ(d->photonMap, map);
}

}  // namespace

namespace {

TEST(DefaultInterface, ThePhotonPassStartsWithAnEmptyMap) {
  RecordingScene s;
  s.Default()->photonMap = new KvWCSPhotonTree(32);
  testing::internal::CaptureStderr();
  s.scene.Radiosity();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.Default()->photonMap, nullptr);
}

}  // namespace
