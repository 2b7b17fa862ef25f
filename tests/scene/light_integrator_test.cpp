// The direct-light loop: exact lights, the adaptive shadow scheme with its
// worked example, area-light domains and the light grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "gi/default_interface.h"
#include "trace_fixtures.h"

namespace {

// Answers, per light, an unshadowed estimate (f = 0) and a shadow-tested
// colour (f = 1); records every call.
class TableIntegrator : public KvLightIntegrator {
 public:
  void Illumination(KvLight *light, double *params, KvVector3 &color, long,
                    unsigned char f) const override {
    calls.push_back({light, f});
    const auto &entry = table.at(light);
    color = f ? entry.second : entry.first;
  }
  bool HasPosition() const override { return positioned; }
  void GetPosition(KvVector3 &p) const override { p = position; }

  std::map<KvLight *, std::pair<KvVector3, KvVector3>> table;
  mutable std::vector<std::pair<KvLight *, int>> calls;
  bool positioned = false;
  KvVector3 position;
};

KvVector3 Red(double r) { return KvVector3(r, 0, 0); }

class LightLoopTest : public ::testing::Test {
 protected:
  LightLoopTest() : scene(1024) { di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L)); }
  TestLight *AddLight(bool shadows, KvVector3 estimate, KvVector3 tested, long dims = 0) {
    auto *light = new TestLight(&scene, shadows, dims);
    // Listed in the scene's light table, as NewLight does.
    scene.GetInternal()->lights.Add(light);
    set.Add(light);
    integrator.table[light] = {estimate, tested};
    return light;
  }
  KvVector3 Run(long channel = 0) {
    KvVector3 sum(9, 9, 9);
    KvIntegrateLight(&scene, &set, integrator, sum, channel);
    return sum;
  }
  int ShadowTests() const {
    int n = 0;
    for (auto &c : integrator.calls)
      n += c.second;
    return n;
  }

  KvScene scene;
  KvDefaultInterface *di;
  KvPointerArray<KvLight *> set{100};
  TableIntegrator integrator;
};

}  // namespace

TEST_F(LightLoopTest, NoLightsGiveBlack) {
  EXPECT_EQ(Run(), KvVector3(0, 0, 0));
  KvVector3 sum(1, 1, 1);
  KvIntegrateLight(&scene, nullptr, integrator, sum, 0);
  EXPECT_EQ(sum, KvVector3(0, 0, 0));
}

TEST_F(LightLoopTest, WorkedExampleUnblocked) {
  // Set order differs from brightness order: the sort puts 10 first.
  AddLight(true, Red(0.1), Red(0.1));
  TestLight *bright = AddLight(true, Red(10), Red(10));
  AddLight(true, Red(0.05), Red(0.05));
  KvVector3 sum = Run();
  EXPECT_NEAR(sum.x, 10.15, 1e-12);
  // Three estimates, then one shadow test of the brightest light only.
  ASSERT_EQ(integrator.calls.size(), 4u);
  EXPECT_EQ(integrator.calls[3].first, bright);
  EXPECT_EQ(integrator.calls[3].second, 1);
}

TEST_F(LightLoopTest, WorkedExampleHalfBlocked) {
  AddLight(true, Red(0.1), Red(0.1));
  AddLight(true, Red(10), Red(5));
  AddLight(true, Red(0.05), Red(0.05));
  KvVector3 sum = Run();
  EXPECT_EQ(ShadowTests(), 2);
  EXPECT_NEAR(sum.x, 5.1 + 0.05 * (5.1 / 10.1), 1e-12);
}

TEST_F(LightLoopTest, FewShadowLightsAreAllTestedInSetOrder) {
  // One light and lighting count 1: estimated, then tested; only the tested
  // light counts.
  TestLight *a = AddLight(true, Red(1), Red(0.5));
  KvVector3 sum = Run();
  EXPECT_EQ(sum, Red(0.5));
  EXPECT_EQ(ShadowTests(), 1);
  integrator.calls.clear();
  TestLight *b = AddLight(true, Red(1), Red(0.25));
  di->lightingCount = 3;
  sum = Run();
  EXPECT_EQ(sum, Red(0.75));
  ASSERT_EQ(integrator.calls.size(), 2u);
  EXPECT_EQ(integrator.calls[0].first, a);
  EXPECT_EQ(integrator.calls[1].first, b);
}

TEST_F(LightLoopTest, UnshadowedLightsAreExactAndAddedToTheScheme) {
  AddLight(false, Red(2), Red(99));
  AddLight(true, Red(1), Red(1));
  EXPECT_EQ(Run(), Red(3));
}

TEST_F(LightLoopTest, BlockedTestsDropTheRestAndRatioIsClamped) {
  // Fully blocked bright light: the small rest is dropped.
  AddLight(true, Red(10), Red(0));
  AddLight(true, Red(0.01), Red(0.01));
  di->lightingAccuracy = 0.5;
  EXPECT_EQ(Run(), Red(0));
}

TEST_F(LightLoopTest, RatioClampedToOneWhenTestsExceedEstimates) {
  AddLight(true, Red(1), Red(4));
  AddLight(true, Red(0.001), Red(0));
  // Rule one stops after the first light (rest 0.001 < 1 - 0.98).
  KvVector3 sum = Run();
  EXPECT_NEAR(sum.x, 4.001, 1e-12);
}

TEST_F(LightLoopTest, ZeroEstimatesWithLightGiveNoNaN) {
  for (int i = 0; i < 3; ++i)
    AddLight(true, Red(0), Red(1));
  // Every estimate 0: rule one stops after the first test, and the ratio over
  // a zero estimate counts as 1.
  KvVector3 sum = Run();
  EXPECT_EQ(sum, Red(1));
  EXPECT_EQ(ShadowTests(), 1);
}

TEST_F(LightLoopTest, FullWeightTestsUntilEstimatedRestIsCovered) {
  di->lightingAccuracy = 1.0;
  AddLight(true, Red(4), Red(4));
  AddLight(true, Red(2), Red(2));
  AddLight(true, Red(1), Red(1));
  KvVector3 sum = Run();
  EXPECT_EQ(ShadowTests(), 3);
  EXPECT_EQ(sum, Red(7));
}

TEST_F(LightLoopTest, DimPathStopsEarly) {
  // ADC value 0.1 gives k = 0.098: the rest is small enough after one test.
  long ch = scene.ChannelOpen(0, KvVector3(0.1, 0.1, 0.1));
  AddLight(true, Red(1), Red(0.5));
  AddLight(true, Red(0.5), Red(0.5));
  KvVector3 sum = Run(ch);
  EXPECT_EQ(ShadowTests(), 1);
  EXPECT_NEAR(sum.x, 0.5 + 0.5 * 0.5, 1e-12);
}

TEST_F(LightLoopTest, AreaLightsGetTheUnitDomain) {
  TestLight *patch = AddLight(false, Red(1), Red(1), 2);
  TestLight *line = AddLight(false, Red(1), Red(1), 1);
  TestLight *volume = AddLight(false, Red(1), Red(1), 3);
  TestLight *odd = AddLight(false, Red(1), Red(1), 4);
  EXPECT_EQ(Run(), Red(3));
  EXPECT_EQ(patch->emitDomain, (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(line->emitDomain, (std::vector<double>{0, 1}));
  EXPECT_EQ(volume->emitDomain, (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_TRUE(odd->emitDomain.empty());
}

TEST_F(LightLoopTest, GridCellDecidesAndShadowsSwitchAppliesInside) {
  AddToScene(scene, new TestSphere(&scene, KvVector3(0, 0, 0), 1));
  AddLight(true, Red(1), Red(0.5));
  integrator.positioned = true;
  // Inside the grid with shadows off: evaluated without a shadow test.
  di->shadowsOn = 0;
  EXPECT_EQ(Run(), Red(1));
  // Outside the grid the light's own setting decides.
  integrator.position = KvVector3(5, 0, 0);
  EXPECT_EQ(Run(), Red(0.5));
  ASSERT_NE(di->lightGrid, nullptr);
}

TEST_F(LightLoopTest, LightAddedAfterGridIsSeenOnceSceneIsPreparedAgain) {
  AddToScene(scene, new TestSphere(&scene, KvVector3(0, 0, 0), 1));
  scene.Initialize();
  AddLight(false, Red(1), Red(1));
  integrator.positioned = true;
  EXPECT_EQ(Run(), Red(1));
  AddLight(false, Red(2), Red(2));
  // The grid of the first loop does not know the new light.
  EXPECT_EQ(Run(), Red(1));
  AddToScene(scene, new TestSphere(&scene, KvVector3(3, 0, 0), 1));
  scene.Initialize();
  EXPECT_EQ(di->lightGrid, nullptr);
  EXPECT_EQ(Run(), Red(3));
}

TEST_F(LightLoopTest, SingleLightFormLeavesResult) {
  KvVector3 r(1, 2, 3);
  KvIntegrateLight(&scene, nullptr, KvVector3(0, 0, 0), r);
  EXPECT_EQ(r, KvVector3(1, 2, 3));
}

TEST(ColorComparatorTest, BrightestFirstAndLightsFollow) {
  KvInstanceArray<KvVector3> colors(0, 100);
  KvPointerArray<KvLight *> lights(100);
  KvLight *tags[4] = {(KvLight *)0x10, (KvLight *)0x20, (KvLight *)0x30, (KvLight *)0x40};
  double lengths[4] = {1, 3, 2, 3};
  for (int i = 0; i < 4; ++i) {
    colors.Add(KvVector3(0, lengths[i], 0));
    lights.Add(tags[i]);
  }
  KvColorComparator cmp(&lights);
  EXPECT_EQ(cmp.Compare(KvVector3(2, 0, 0), KvVector3(0, 1, 0)), -1);
  EXPECT_EQ(cmp.Compare(KvVector3(1, 0, 0), KvVector3(0, 1, 0)), 0);
  EXPECT_EQ(cmp.Compare(KvVector3(0, 0, 0), KvVector3(0, 1, 0)), 1);
  colors.Sort(&cmp, 0, 3);
  for (int i = 0; i < 4; ++i) {
    long at = (long)(lights[i]) / 0x10 - 1;
    EXPECT_EQ(colors[i].y, lengths[at]);
  }
  EXPECT_EQ(colors[0].y, 3);
  EXPECT_EQ(colors[3].y, 1);
}

// The loop's own sort must put lights and estimates in exactly the order the
// array sort with the comparator gives, ties, infinities and NaNs included
// (the order decides which lights are shadow-tested).  Lists with a NaN
// brightness must end too (a NaN pivot once sent the downward scan below
// the part being sorted, and the sort never ended), keeping every light.
TEST(ColorComparatorTest, PlainSortMatchesTheArraySort) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, 1.0, 1.0, 2.0, 3.0, -2.0, -0.0, inf, 0.5};
  unsigned seed = 12345u;
  for (int run = 0; run < 400; ++run) {
    long n = 1 + run % 11;
    KvInstanceArray<KvVector3> colors(0, 100);
    KvPointerArray<KvLight *> lights(100);
    std::vector<KvVector3> plain;
    std::vector<KvLight *> plainLights;
    for (long i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      double y = values[(seed >> 16) % 9];
      seed = seed * 1103515245u + 12345u;
      KvVector3 c(run % 3 == 0 ? 0.0 : values[(seed >> 16) % 9], y, 0.25 * i);
      colors.Add(c);
      plain.push_back(c);
      lights.Add(reinterpret_cast<KvLight *>(0x10 * (i + 1)));
      plainLights.push_back(lights[i]);
    }
    // Every fourth list gets a NaN brightness, at a place that moves.
    if (run % 4 == 1) {
      long at = (run / 4) % n;
      plain[at].y = colors[at].y = std::numeric_limits<double>::quiet_NaN();
    }
    KvColorComparator cmp(&lights);
    colors.Sort(&cmp, 0, n - 1);
    KvSortBrightestFirst(plain.data(), plainLights.data(), n, 0, n - 1);
    std::vector<KvLight *> sorted(plainLights);
    std::sort(sorted.begin(), sorted.end());
    for (long i = 0; i < n; ++i) {
      ASSERT_EQ(plainLights[i], lights[i]) << "run " << run << " at " << i;
      ASSERT_EQ(std::memcmp(&plain[i], &colors[i], sizeof(KvVector3)), 0)
          << "run " << run << " at " << i;
      ASSERT_EQ(sorted[i], reinterpret_cast<KvLight *>(0x10 * (i + 1))) << "run " << run;
    }
  }
}
