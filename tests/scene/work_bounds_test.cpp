// Counts that multiply the work of a render have ceilings: a count above its
// ceiling is clamped with a level-0 warning naming the parameter and the
// value used, and an element whose operands nest beyond what rendering can
// take is refused at level 1 before anything is rendered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "gi/default_interface.h"
#include "interiors/cloud.h"
#include "lights/spherical.h"
#include "materials/general.h"
#include "materials/physical.h"
#include "materials/scatter.h"
#include "materials/standard.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

class WorkBounds : public ::testing::Test {
 protected:
  WorkBounds() : scene(1024) {
    scene.SetErrorHandler(kvtest::Record);
    kvtest::reports.clear();
  }
  // The one report made since the last call, checked for its text, level
  // and location.
  void ExpectReport(const std::string &message, long level, const std::string &location) {
    ASSERT_EQ(1u, kvtest::reports.size()) << message;
    EXPECT_EQ(message, kvtest::reports[0].message);
    EXPECT_EQ(level, kvtest::reports[0].level);
    EXPECT_EQ(location, kvtest::reports[0].location);
    kvtest::reports.clear();
  }
  KvScene scene;
};

}  // namespace

TEST_F(WorkBounds, BlurRaysAreClampedInEveryMaterialThatTracesThem) {
  struct Case {
    const char *type, *location;
    long given, kept;
  } cases[] = {
      {"standard", "KvStandardMaterialFactory::Create()", 1000000, 16},
      {"physical", "KvPhysicalMaterialFactory::Create()", 2147483647, 16},
      {"generic", "KvGeneralMaterialFactory::Create()", 17, 16},
      {"standard", "KvStandardMaterialFactory::Create()", -1000000000, 0},
  };
  for (const Case &c : cases) {
    long h = scene.NewMaterial(c.type, List({"kb", 0.5, c.given}));
    ASSERT_GE(h, 0) << c.type;
    KvMaterial *m = scene.GetMaterial(h);
    long rays = std::string(c.type) == "generic" ? dynamic_cast<KvGeneralMaterial *>(m)->kbRayCount
                                                 : dynamic_cast<KvStandardModel *>(m)->kbRayCount;
    EXPECT_EQ(c.kept, rays) << c.type;
    ExpectReport("value " + std::to_string(c.given) + " of \"kb\" parameter clamped to " +
                     std::to_string(c.kept),
                 0, c.location);
  }
  // The ceiling itself is taken without a word.
  EXPECT_GE(scene.NewMaterial("standard", List({"kb", 0.5, 16L})), 0);
  EXPECT_TRUE(kvtest::reports.empty());
  // A count set past the factory is held to the ceiling where it is used.
  EXPECT_EQ(KV_MAX_BLUR_RAYS, KvBlurStrata(1.0, 2147483647));
  EXPECT_EQ(KV_MAX_BLUR_RAYS, KvBlurStrata(1.0, -2147483647));
  EXPECT_EQ(3, KvBlurStrata(1.0, 3));
  EXPECT_EQ(1, KvBlurStrata(0.0, 1000));
}

TEST_F(WorkBounds, SphericalLightSamplesAreClamped) {
  const char *where = "KvSphericalLightFactory::Create()";
  long h = scene.NewLight("spherical", List({"samples", 2147483647L}));
  ASSERT_GE(h, 0);
  auto *light = dynamic_cast<KvSphericalLight *>(scene.GetLight(h));
  EXPECT_EQ(64, light->GetUCells());
  EXPECT_EQ(32, light->GetVCells());
  ExpectReport("value 2147483647 of \"samples\" parameter clamped to 31", 0, where);

  // Below 0 the nearer end, 0 (2 x 1 cells), with the warning.
  h = scene.NewLight("spherical", List({"samples", -5L}));
  light = dynamic_cast<KvSphericalLight *>(scene.GetLight(h));
  EXPECT_EQ(2, light->GetUCells());
  EXPECT_EQ(1, light->GetVCells());
  ExpectReport("value -5 of \"samples\" parameter clamped to 0", 0, where);

  h = scene.NewLight("spherical", List({"samples", 31L}));
  light = dynamic_cast<KvSphericalLight *>(scene.GetLight(h));
  EXPECT_EQ(64, light->GetUCells());
  EXPECT_TRUE(kvtest::reports.empty());

  // The setter keeps its grid within the same bounds.
  light->SetSamples(1L << 40);
  EXPECT_EQ(64, light->GetUCells());
  EXPECT_EQ(32, light->GetVCells());
  light->SetSamples(2);
  EXPECT_EQ(4, light->GetUCells());
  EXPECT_EQ(2, light->GetVCells());
}

TEST_F(WorkBounds, CloudRateIsClamped) {
  // Each form of "sampling": the rate above 1000 samples per unit is held
  // there with the warning, before the sub-samples' own.
  struct Case {
    KvArgList list;
    double rate;
    long subSamples;
    std::vector<std::string> warnings;
  } cases[] = {
      {List({"sampling", 1e4}),
       1000.0,
       6,
       {"value 10000 of \"sampling\" parameter clamped to 1000"}},
      {List({"sampling", 1e9, 6L}),
       1000.0,
       6,
       {"value 1e+09 of \"sampling\" parameter clamped to 1000"}},
      {List({"sampling", 1e300, 1000L, 0.2}),
       1000.0,
       64,
       {"value 1e+300 of \"sampling\" parameter clamped to 1000",
        "value 1000 of \"sampling\" parameter clamped to 64"}},
      {List({"sampling", 1000.0, 64L}), 1000.0, 64, {}},
      {List({"sampling", 999.5}), 999.5, 6, {}},
      // A rate that is not positive would march no step: held at 1.
      {List({"sampling", -1e9}), 1.0, 6, {"value -1e+09 of \"sampling\" parameter clamped to 1"}},
  };
  long h = -1;
  for (const Case &c : cases) {
    h = scene.NewInterior("cloud", c.list);
    ASSERT_GE(h, 0);
    auto *cloud = dynamic_cast<KvCloudInterior *>(scene.GetInterior(h));
    EXPECT_EQ(c.rate, cloud->samplingRate);
    EXPECT_EQ(c.subSamples, cloud->subSamples);
    ASSERT_EQ(c.warnings.size(), kvtest::reports.size()) << c.rate;
    for (size_t i = 0; i < c.warnings.size(); i++) {
      EXPECT_EQ(c.warnings[i], kvtest::reports[i].message);
      EXPECT_EQ(0, kvtest::reports[i].level);
      EXPECT_EQ("KvCloudInteriorFactory::Create()", kvtest::reports[i].location);
    }
    kvtest::reports.clear();
  }
  // A rate set past the factory is held to the ceiling too.
  auto *cloud = dynamic_cast<KvCloudInterior *>(scene.GetInterior(h));
  cloud->SetSamples(1e12, 6, 0.1);
  EXPECT_EQ(KV_MAX_CLOUD_RATE, cloud->samplingRate);
}

TEST_F(WorkBounds, CloudSubSamplesAreClamped) {
  long h = scene.NewInterior("cloud", List({"sampling", 5.0, 1000000L, 0.2}));
  ASSERT_GE(h, 0);
  auto *cloud = dynamic_cast<KvCloudInterior *>(scene.GetInterior(h));
  EXPECT_EQ(64, cloud->subSamples);
  EXPECT_DOUBLE_EQ(1.0 / 64, cloud->fraction);
  EXPECT_EQ(0.2, cloud->threshold);
  ExpectReport("value 1000000 of \"sampling\" parameter clamped to 64", 0,
               "KvCloudInteriorFactory::Create()");
  // Fewer than two sub-samples keep their meaning: no re-sampling.
  h = scene.NewInterior("cloud", List({"sampling", 5.0, -3L}));
  cloud = dynamic_cast<KvCloudInterior *>(scene.GetInterior(h));
  EXPECT_EQ(1.0, cloud->fraction);
  EXPECT_TRUE(kvtest::reports.empty());
  cloud->SetSamples(5.0, 1L << 40, 0.1);
  EXPECT_EQ(64, cloud->subSamples);
}

TEST_F(WorkBounds, RenderDepthsAndPhotonCountAreClamped) {
  const char *where = "KvDefaultInterfaceFactory::Create()";
  EXPECT_EQ(0,
            scene.NewInterface("default", List({"trace-depth", 1000000L, "radiosity-depth",
                                                2147483647L, 65L, "photon-count", 2147483647L})));
  auto *d = dynamic_cast<KvDefaultInterface *>(scene.GetInterface(0L));
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(64, d->traceDepth);
  EXPECT_EQ(8, d->radiosityDepth);
  EXPECT_EQ(64, d->radiosityTraceDepth);
  EXPECT_EQ(10000000, d->photonCount);
  ASSERT_EQ(4u, kvtest::reports.size());
  const char *texts[] = {"value 1000000 of \"trace-depth\" parameter clamped to 64",
                         "value 2147483647 of \"radiosity-depth\" parameter clamped to 8",
                         "value 65 of \"radiosity-depth\" parameter clamped to 64",
                         "value 2147483647 of \"photon-count\" parameter clamped to 10000000"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(texts[i], kvtest::reports[i].message);
    EXPECT_EQ(0, kvtest::reports[i].level);
    EXPECT_EQ(where, kvtest::reports[i].location);
  }
  // Values within the ceilings, and depths below 0 (no bounce), are taken
  // as they are.
  kvtest::reports.clear();
  scene.NewInterface("default", List({"trace-depth", 64L, "radiosity-depth", -1L, 3L}));
  d = dynamic_cast<KvDefaultInterface *>(scene.GetInterface(0L));
  EXPECT_EQ(64, d->traceDepth);
  EXPECT_EQ(-1, d->radiosityDepth);
  EXPECT_TRUE(kvtest::reports.empty());
}

TEST_F(WorkBounds, PatternChainsDeeperThanTheCeilingAreRefused) {
  // A chain of "not" patterns: the one that would be 1001 levels deep is
  // refused, and the deepest one made evaluates on the ordinary stack.
  long h = scene.NewPattern("not", List({}));
  long made = 1;
  for (;;) {
    long next = scene.NewPattern("not", List({"pattern", h}));
    if (next < 0)
      break;
    h = next;
    made++;
    ASSERT_LT(made, 2000);
  }
  EXPECT_EQ(1001, made);
  ExpectReport("pattern operands nest 1001 levels deep, more than the 1000 allowed", 1,
               "KvScene::NewPattern()");
  KvPattern *deepest = scene.GetPattern(h);
  EXPECT_EQ(1000, deepest->nesting.depth);
  KvNode node;
  double out = -1.0;
  deepest->Evaluate(node, 0.25, out);
  EXPECT_TRUE(out >= 0.0 && out <= 1.0);

  // Each level of "add" of one pattern twice doubles the evaluations.
  h = scene.NewPattern("check", List({}));
  long levels = 0;
  for (;;) {
    long next = scene.NewPattern("add", List({"patterns", h, h}));
    if (next < 0)
      break;
    h = next;
    levels++;
    ASSERT_LT(levels, 100);
  }
  EXPECT_EQ(15, levels);
  EXPECT_EQ(65535.0, scene.GetPattern(h)->nesting.unfolded);
  ExpectReport("pattern operands unfold into 131071 evaluations, more than the 100000 allowed", 1,
               "KvScene::NewPattern()");
}

TEST_F(WorkBounds, MaterialInteriorImagerAndSolidChainsAreRefused) {
  // "blend" of "blend" with one key: one more level each time.
  long h = scene.NewMaterial("diffuse", List({}));
  long levels = 0;
  for (long next; (next = scene.NewMaterial("blend", List({"gradient", 0.0, h, h}))) >= 0;
       levels++) {
    h = next;
    ASSERT_LT(levels, 1000);
  }
  EXPECT_EQ(64, levels);
  ExpectReport("material operands nest 65 levels deep, more than the 64 allowed", 1,
               "KvScene::NewMaterial()");

  // Two keys naming the same material double the work at each level.
  h = scene.NewMaterial("diffuse", List({}));
  levels = 0;
  for (long next;
       (next = scene.NewMaterial("blend", List({"gradient", 0.0, h, h, 1.0, h, h}))) >= 0;
       levels++) {
    h = next;
    ASSERT_LT(levels, 1000);
  }
  EXPECT_EQ(12, levels);
  ExpectReport("material operands unfold into 16383 evaluations, more than the 10000 allowed", 1,
               "KvScene::NewMaterial()");

  h = scene.NewInterior("fog", List({}));
  levels = 0;
  for (long next; (next = scene.NewInterior("hyper", List({"interior", h}))) >= 0; levels++) {
    h = next;
    ASSERT_LT(levels, 1000);
  }
  EXPECT_EQ(64, levels);
  ExpectReport("interior operands nest 65 levels deep, more than the 64 allowed", 1,
               "KvScene::NewInterior()");

  h = scene.NewImager("smooth", List({}));
  levels = 0;
  for (long next; (next = scene.NewImager("smooth", List({"imager", h}))) >= 0; levels++) {
    h = next;
    ASSERT_LT(levels, 1000);
  }
  EXPECT_EQ(256, levels);
  ExpectReport("imager operands nest 257 levels deep, more than the 256 allowed", 1,
               "KvScene::NewImager()");

  // Solids of solids sharing an operand.
  h = scene.NewObject("sphere", List({}));
  levels = 0;
  for (long next; (next = scene.NewObject("solid", List({"solids", h, h}))) >= 0; levels++) {
    h = next;
    ASSERT_LT(levels, 100);
  }
  EXPECT_EQ(15, levels);
  ExpectReport("object operands unfold into 131071 evaluations, more than the 100000 allowed", 1,
               "KvScene::NewObject()");
  // A refused element has no handle; what was made before stays usable.
  EXPECT_EQ(h, scene.GetObjectCount() - 1);
}

TEST_F(WorkBounds, TheDeepestChainsAllowedRender) {
  // A sphere shaded through 64 levels of "blend" down to a material whose
  // colour is a chain of 1000 "not" patterns: rendering takes both on its
  // stack (in the sanitizer build too).
  long pattern = scene.NewPattern("not", List({}));
  for (int i = 0; i < 1000; i++)
    pattern = scene.NewPattern("not", List({"pattern", pattern}));
  ASSERT_EQ(1000, scene.GetPattern(pattern)->nesting.depth);
  scene.LightOn(scene.NewLight("point", List({"position", KvVector3(0, -5, 0)})));
  long material = scene.NewMaterial(
      "standard", List({"kc", pattern, "kr", KvVector3(0.5, 0.5, 0.5), "kd", 0.5}));
  for (int i = 0; i < 64; i++)
    material = scene.NewMaterial("blend", List({"gradient", 0.0, material, material}));
  ASSERT_EQ(64, scene.GetMaterial(material)->nesting.depth);
  scene.MaterialBegin(material);
  scene.AddObject(scene.NewObject("sphere", KvArgList()));
  long camera = scene.NewCamera("pinhole", List({"eye", KvVector3(0, -5, 0), "aim",
                                                 KvVector3(0, 0, 0), "up", KvVector3(0, 0, 1)}));
  scene.Render(camera, 4, 4, 0, 0, 1, 1);
  KvDeleteCameras(&scene);
  for (const kvtest::Report &r : kvtest::reports)
    EXPECT_EQ(0, r.level) << r.message;
}
