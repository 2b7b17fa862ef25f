// "gsurface": the remapping warning on every creation, the old parameters
// on the caching engine, and surfaces it makes hittable.
#include <gtest/gtest.h>

#include "objects/parametric/bspline.h"
#include "surface_engine/surface_engine.h"
#include "tests/objects/parametric/spline_test_util.h"

using kvobj::CollectingScene;
using kvobj::List;

namespace {

const char *const kRemapped = "old \"gsurface\" object type: remapping to \"surface-engine\"";

long Mesh(CollectingScene &cs) {
  return cs.scene.NewObject(
      "bspline",
      List({"size", 4L, 4L, "points", kvspline::Array(kvspline::Grid(4, 4, [](long a, long b) {
              return KvVector3(a, b, 0.1 * a * b);
            }))}));
}

}  // namespace

TEST(GSurface, ReportsAndSettingsOfEachList) {
  const std::string id = "wrong type for parameter id";
  struct Case {
    KvArgList args;
    std::vector<std::string> messages;
    double t0, t1, t2;
    long minDepth, maxDepth;
    long surfaces;
  } cases[] = {
      {List({}), {}, 0.002, 0.1, 0.1, 4, 8, 0},
      {List({"tolerance", 0.01, 0.2}), {}, 0.01, 0.04, 0.2, 4, 8, 0},
      {List({"tolerance", 0.01}),
       {"wrong type for \"tolerance\" parameter", id},
       0.002,
       0.1,
       0.1,
       4,
       8,
       0},
      {List({"subdivision", 2L, 5L, "curvature", 0.1}), {}, 0.002, 0.1, 0.1, 2, 5, 0},
      {List({"sampling", 8L, 8L}), {}, 0.002, 0.1, 0.1, 4, 8, 0},
      {List({"sampling", 8L, "x"}),
       {"wrong type for \"sampling\" parameter", id, "unknown parameter x\n"},
       0.002,
       0.1,
       0.1,
       4,
       8,
       0},
      {List({"uniform", 1L}), {"unknown parameter uniform\n", id}, 0.002, 0.1, 0.1, 4, 8, 0},
      {List({"surface", 0L, "surface", 1L}), {}, 0.002, 0.1, 0.1, 4, 8, 2},
      {List({"surface", 0L, 1L}), {id}, 0.002, 0.1, 0.1, 4, 8, 1},
      {List({"surface", 99L}),
       {"bad object handle 99 for \"surface\" parameter"},
       0.002,
       0.1,
       0.1,
       4,
       8,
       0},
      {List({"curvature"}), {"wrong type for \"curvature\" parameter"}, 0.002, 0.1, 0.1, 4, 8, 0},
      // Handle 2 is an engine, not a surface: refused, the scan goes on.
      {List({"surface", 2L, "surface", 1L}), {"object is not a surface"}, 0.002, 0.1, 0.1, 4, 8, 1},
  };
  for (Case &c : cases) {
    CollectingScene cs;
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    Mesh(cs);
    Mesh(cs);
    cs.scene.NewObject("surface-engine", List({}));
    cs.scene.SetErrorHandler(kvtest::Record);
    kvtest::reports.clear();
    long handle = cs.scene.NewObject("gsurface", c.args);
    ASSERT_GE(handle, 0);
    ASSERT_FALSE(kvtest::reports.empty());
    EXPECT_EQ(kRemapped, kvtest::reports[0].message);
    EXPECT_EQ(0, kvtest::reports[0].level);
    std::vector<std::string> rest;
    for (size_t k = 1; k < kvtest::reports.size(); k++) {
      rest.push_back(kvtest::reports[k].message);
      EXPECT_EQ("KvGSurfaceFactory::Create()", kvtest::reports[k].location);
    }
    EXPECT_EQ(c.messages, rest);
    auto *engine = dynamic_cast<KvSurfaceEngine *>(cs.scene.GetObject(handle));
    ASSERT_NE(nullptr, engine);
    const KvSurfaceSplitSettings &s = engine->GetSettings();
    EXPECT_DOUBLE_EQ(c.t0, s.t0);
    EXPECT_DOUBLE_EQ(c.t1, s.t1);
    EXPECT_DOUBLE_EQ(c.t2, s.t2);
    EXPECT_EQ(c.minDepth, s.minDepth);
    EXPECT_EQ(c.maxDepth, s.maxDepth);
    EXPECT_EQ(c.surfaces, engine->GetSurfaceCount());
  }
}

TEST(GSurface, TheEngineInitialisesItsSurfacesAndIsHit) {
  CollectingScene cs;
  long mesh = Mesh(cs);
  long handle = cs.scene.NewObject("gsurface", List({"surface", mesh, "curvature", 0.01}));
  ASSERT_EQ(std::vector<std::string>{kRemapped}, kvobj::messages);
  auto *engine = dynamic_cast<KvSurfaceEngine *>(cs.scene.GetObject(handle));
  ASSERT_EQ(cs.scene.GetObject(mesh), engine->GetSurface(0));
  EXPECT_DOUBLE_EQ(0.0001, engine->GetSettings().flatness);
  cs.scene.AddObject(handle);
  KvRay ray(KvVector3(1.5, 1.5, 5), KvVector3(0, 0, -1));
  KvNode node;
  ASSERT_TRUE(cs.scene.Trace(ray, node, 1e-6, 1e9));
  EXPECT_EQ(cs.scene.GetObject(mesh), node.object);
  KvVector3 p = kvspline::Point(*cs.scene.GetObject(mesh), node.u, node.v);
  EXPECT_NEAR(p.z, node.point.z, 1e-3);
}
