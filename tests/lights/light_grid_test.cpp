// The light grid: cells per axis, bounds of flat scenes, the lookup at the
// faces, lights excluded by their box test, and a rebuild for new lights.
#include "lights/light_grid.h"

#include "lights/photon_emission.h"
#include "lights/point.h"
#include "scene/light_integrator.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

// A light that reaches only the half-space x < 0 (as a cone test would).
class HalfLight : public KvPointLight {
 public:
  using KvPointLight::KvPointLight;
  unsigned char IntersectBox(KvVector3 lower, KvVector3) override { return lower.x < 0; }
};

// Positioned integrator that adds up what every light sends it unshadowed.
class Sum : public KvLightIntegrator {
 public:
  KvVector3 at;
  void Illumination(KvLight *light, double *cell, KvVector3 &color, long channel,
                    unsigned char) const override {
    light->Emit(cell, at, color, channel, 0, 0);
  }
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = at; }
};

bool Inside(KvLightGrid &grid, KvVector3 p) {
  KvPointerArray<KvLight *> *lights = nullptr;
  KvTHashTable<long> *set = nullptr;
  grid.Get(p, &lights, &set);
  EXPECT_EQ(lights == nullptr, set == nullptr);
  return lights != nullptr;
}

}  // namespace

TEST(LightGridTest, CellsPerAxisFromLightsAndLightingCells) {
  struct Case {
    long lights, cells, expected;
    bool capped;
  } cases[] = {{1, 27, 3, false},
               {2, 27, 4, false},
               {10, 27, 7, false},
               {1, 64, 4, false},
               {1, 1000, 10, false},
               {1, 0, 1, false},
               {0, 27, 1, false},
               {3, -5, 1, false},
               // The product no longer wraps at 32 bits, and the entries stay bounded.
               {100000, 100000, 2, true},
               {1, 1L << 30, 101, true}};
  for (const Case &c : cases) {
    bool capped;
    EXPECT_EQ(KvLightGrid::CellsPerAxis(c.lights, c.cells, capped), c.expected)
        << c.lights << " " << c.cells;
    EXPECT_EQ(capped, c.capped);
  }
}

TEST(LightGridTest, FlatSceneFacesAndLookup) {
  LightScene s;
  Recorder &m = *new Recorder(&s.scene, 1.0);
  s.Add(new Floor(&s.scene, 0.0, 3.0, &m));
  s.Light(List({"position", KvVector3(0, 0, 2)}));
  KvLightGrid grid(&s.scene);
  for (int a = 0; a < 3; ++a)
    EXPECT_EQ(grid.GetCells(a), 3);
  EXPECT_NEAR(grid.GetMinimum().z, -5e-8, 1e-20);
  EXPECT_NEAR(grid.GetMaximum().z, 5e-8, 1e-20);
  EXPECT_EQ(grid.GetMinimum().x, -3.0);
  // Points on the plane fall in the middle layer, with the light listed.
  KvPointerArray<KvLight *> *lights;
  KvTHashTable<long> *set;
  grid.Get(KvVector3(2.9, -2.9, 0), &lights, &set);
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->GetSize(), 1);
  long value;
  EXPECT_TRUE(set->GetSymbol((long)s.scene.GetLight(0), value));
  // Maximum faces and anything below a minimum face are outside.
  EXPECT_TRUE(Inside(grid, KvVector3(-3, -3, 0)));
  EXPECT_FALSE(Inside(grid, KvVector3(3, 0, 0)));
  EXPECT_FALSE(Inside(grid, KvVector3(0, 3, 0)));
  EXPECT_FALSE(Inside(grid, KvVector3(0, 0, 5e-8)));
  EXPECT_FALSE(Inside(grid, KvVector3(-3.0000001, 0, 0)));
  EXPECT_FALSE(Inside(grid, KvVector3(0, 0, -1e-7)));
  EXPECT_FALSE(Inside(grid, KvVector3(0, NAN, 0)));
}

TEST(LightGridTest, CellsListOnlyTheLightsTheirBoxTestAccepts) {
  LightScene s;
  Recorder &m = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 3.0, &m));
  HalfLight *half = new HalfLight(&s.scene);
  s.scene.GetInternal()->lights.Add(half);
  s.scene.LightOn(0);
  long point = s.Light(List({"color", KvVector3(2, 0, 0)}));
  s.scene.Initialize();
  KvLightGrid grid(&s.scene);
  EXPECT_EQ(grid.GetCells(0), 4);  // two lights: cube root of 54
  KvPointerArray<KvLight *> *lights;
  KvTHashTable<long> *set;
  grid.Get(KvVector3(-2, 0, 0), &lights, &set);
  EXPECT_EQ(lights->GetSize(), 2);
  grid.Get(KvVector3(2, 0, 0), &lights, &set);
  ASSERT_EQ(lights->GetSize(), 1);
  EXPECT_EQ((*lights)[0], s.scene.GetLight(point));

  // Through the light loop: the half light lights only the left side, and a
  // light switched off stays off whatever the cell lists.
  Sum sum;
  KvVector3 left, right;
  sum.at = KvVector3(-2, 0, 0.5);
  KvIntegrateLight(&s.scene, s.scene.GetLightSet(), sum, left, 0);
  sum.at = KvVector3(2, 0, 0.5);
  KvIntegrateLight(&s.scene, s.scene.GetLightSet(), sum, right, 0);
  EXPECT_NEAR(left.x, 3 * KV_INV_PI, 1e-12);
  EXPECT_NEAR(right.x, 2 * KV_INV_PI, 1e-12);
  s.scene.LightOff(point);
  s.scene.Initialize();
  sum.at = KvVector3(2, 0, 0.5);
  KvIntegrateLight(&s.scene, s.scene.GetLightSet(), sum, right, 0);
  EXPECT_EQ(right, KvVector3(0, 0, 0));
}

TEST(LightGridTest, LightsAddedAfterARenderAreSeen) {
  LightScene s;
  Recorder &m = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 3.0, &m));
  s.Light(List({}));
  Sum sum;
  sum.at = KvVector3(1, 0, 0);
  KvVector3 before, after;
  KvRay ray(KvVector3(0, 0, 10), KvVector3(0, 0, -1));
  KvNode node;
  s.scene.Trace(ray, node, 1e-6, 1e10);
  KvIntegrateLight(&s.scene, s.scene.GetLightSet(), sum, before, 0);
  s.Light(List({"position", KvVector3(2, 0, 0)}));
  s.scene.Trace(ray, node, 1e-6, 1e10);
  KvIntegrateLight(&s.scene, s.scene.GetLightSet(), sum, after, 0);
  EXPECT_NEAR(before.x, KV_INV_PI, 1e-12);
  EXPECT_NEAR(after.x, 2 * KV_INV_PI, 1e-12);
  EXPECT_EQ(s.Default()->lightGrid->GetCells(0), 4);
}

TEST(LightGridTest, NoLightsOrNoCellsGiveOneEmptyCell) {
  LightScene s;
  Recorder &m = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1.0, &m));
  KvLightGrid empty(&s.scene);
  EXPECT_EQ(empty.GetCells(0), 1);
  KvPointerArray<KvLight *> *lights;
  KvTHashTable<long> *set;
  empty.Get(KvVector3(0, 0, 0), &lights, &set);
  ASSERT_NE(lights, nullptr);
  EXPECT_EQ(lights->GetSize(), 0);
  s.Default()->lightingCells = 0;
  s.Light(List({}));
  KvLightGrid one(&s.scene);
  EXPECT_EQ(one.GetCells(2), 1);
}

TEST(LightGridTest, CapIsReported) {
  LightScene s;
  Recorder &m = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1.0, &m));
  s.Default()->lightingCells = 1000000;
  for (int i = 0; i < 20; ++i)
    s.Light(List({}));
  KvLightGrid grid(&s.scene);
  EXPECT_EQ(grid.GetCells(0), 37);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "lighting cells lowered to 37 per axis for 20 lights");
  EXPECT_EQ(reports[0].location, "KvLightGrid::KvLightGrid()");
  EXPECT_EQ(reports[0].level, 0);
}
