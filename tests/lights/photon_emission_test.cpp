// Point-light photon emission: the worked budgets, the progress lines, the
// photon colours by decay, the shared budget, the cap on runaway budgets,
// and photon paths that stop at a full transmission stack.
#include <cmath>
#include <string>

#include "lights/photon_emission.h"
#include "lights/point.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

TEST(PointPhotonTest, ClosedRoomShootsHalfTheBudgetPerHemisphere) {
  LightScene s;
  Recorder &walls = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
  long h = s.Light(List({"color", KvVector3(1, 0.5, 0.25)}));
  s.scene.Initialize();
  std::string err = Spawn(s.scene, h);
  // N = 150000, g = 193: 8 g^2 photons, every one on the walls.
  EXPECT_EQ(err, "KvPointLight::Spawn()\n" + FinalLine(8 * 193 * 193));
  ASSERT_EQ(walls.colors.size(), 8u * 193 * 193);
  // Decay 2: colour x cell solid angle / pi, whatever the distance.
  double omega = 2 * M_PI / (4.0 * 193 * 193);
  for (size_t i = 0; i < walls.colors.size(); i += 9973) {
    EXPECT_NEAR(walls.colors[i].x, omega / M_PI, omega / M_PI / 100);
    EXPECT_NEAR(walls.colors[i].y, 0.5 * omega / M_PI, omega / M_PI / 100);
  }
  EXPECT_TRUE(reports.empty());
  // The same scene gives the same photons.
  std::vector<KvVector3> first(walls.colors.begin(), walls.colors.begin() + 50);
  walls.colors.clear();
  Spawn(s.scene, h);
  EXPECT_EQ(std::vector<KvVector3>(walls.colors.begin(), walls.colors.begin() + 50), first);
}

TEST(PointPhotonTest, SmallAndUnseenBudgetsEndAtTheMinimum) {
  {
    LightScene s;
    Recorder &walls = *new Recorder(&s.scene, 1.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
    s.Default()->photonCount = 100;
    long h = s.Light(List({}));
    EXPECT_EQ(Spawn(s.scene, h), "KvPointLight::Spawn()\n" + FinalLine(128));
    EXPECT_EQ(walls.colors.size(), 128u);
    // The scene's photon pass asks the light the same way.
    testing::internal::CaptureStderr();
    s.scene.Radiosity();
    std::string pass = testing::internal::GetCapturedStderr();
    EXPECT_NE(pass.find("KvPointLight::Spawn()\n"), std::string::npos);
    EXPECT_NE(pass.find(" - photon 128 / 128\n"), std::string::npos);
    EXPECT_EQ(walls.colors.size(), 256u);
  }
  {
    // Nothing to hit: the probe fraction is 1e-8, the quotient leaves the
    // 32-bit range and the light shoots 128 photons into the void.
    LightScene s;
    long h = s.Light(List({}));
    EXPECT_EQ(Spawn(s.scene, h), "KvPointLight::Spawn()\n" + FinalLine(128));
    EXPECT_TRUE(reports.empty());
  }
}

TEST(PointPhotonTest, OpenFloorDoublesTheBudget) {
  LightScene s;
  Recorder &floor = *new Recorder(&s.scene, 1.0);
  s.Add(new Floor(&s.scene, -1.0, 1e9, &floor));
  s.Default()->photonCount = 30000;
  long h = s.Light(List({}));
  // f = 1/2: N = 30000, g = 86; only the lower hemisphere lands.
  EXPECT_EQ(Spawn(s.scene, h), "KvPointLight::Spawn()\n" + FinalLine(8 * 86 * 86));
  EXPECT_EQ(floor.colors.size(), 4u * 86 * 86);
}

TEST(PointPhotonTest, DecayScalesPhotonsByHitDistance) {
  struct Case {
    double decay, power;  // colour x distance^power is constant
  } cases[] = {{1.0, -1.0}, {3.0, 1.0}, {2.0, 0.0}};
  for (const Case &c : cases) {
    LightScene s;
    Recorder &floor = *new Recorder(&s.scene, 1.0);
    s.Add(new Floor(&s.scene, -1.0, 100, &floor));
    s.Default()->photonCount = 2000;
    long h = s.Light(List({"decay", c.decay}));
    Spawn(s.scene, h);
    ASSERT_GT(floor.colors.size(), 100u);
    double first = floor.colors[0].x * std::pow(floor.distances[0], c.power);
    for (size_t i = 0; i < floor.colors.size(); ++i)
      EXPECT_NEAR(floor.colors[i].x * std::pow(floor.distances[i], c.power), first, first / 60)
          << c.decay;
  }
}

TEST(PointPhotonTest, LightsShareTheBudgetByEnergy) {
  LightScene s;
  Recorder &walls = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
  s.Default()->photonCount = 60000;
  long dim = s.Light(List({"color", KvVector3(1, 0, 0)}));
  long bright = s.Light(List({"color", KvVector3(0, 2, 0)}));
  // N = 10000 and 20000: g = 50 and 70.
  EXPECT_EQ(Spawn(s.scene, dim), "KvPointLight::Spawn()\n" + FinalLine(8 * 50 * 50));
  EXPECT_EQ(Spawn(s.scene, bright), "KvPointLight::Spawn()\n" + FinalLine(8 * 70 * 70));
}

TEST(PointPhotonTest, RunawayBudgetIsCappedAndReported) {
  LightScene s;
  Recorder &speck = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 1), 0.05, &speck));
  s.Default()->photonCount = 100;
  long h = s.Light(List({}));
  // A few probe hits of 20000 ask for far more than 32 x 100 photons.
  EXPECT_EQ(Spawn(s.scene, h), "KvPointLight::Spawn()\n" + FinalLine(8 * 28 * 28));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].location, "KvPointLight::Spawn()");
  EXPECT_EQ(reports[0].level, 0);
  EXPECT_EQ(reports[0].message.substr(0, 14), "photon budget ");
  EXPECT_EQ(reports[0].message.substr(reports[0].message.size() - 16), " lowered to 3200");
}

TEST(PhotonBudgetTest, ConversionAndCap) {
  LightScene s;
  struct Case {
    double quotient;
    long expected;
  } cases[] = {
      {150000.7, 150000},      {63.9, 64},    {-5, 64}, {NAN, 64}, {INFINITY, 64}, {3e9, 64},
      {2147483647.0, 9600000}, {1e7, 9600000}};
  for (const Case &c : cases)
    EXPECT_EQ(KvPhotonBudget(&s.scene, c.quotient, "here"), c.expected) << c.quotient;
  EXPECT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].message, "photon budget 10000000 lowered to 9600000");
  // The cap never goes below the minimum nor above the absolute limit.
  s.Default()->photonCount = 0;
  EXPECT_EQ(KvPhotonBudget(&s.scene, 1000, "here"), 64);
  s.Default()->photonCount = 2000000000;
  EXPECT_EQ(KvPhotonBudget(&s.scene, 2e9, "here"), KV_PHOTON_BUDGET_LIMIT);
}

TEST(PhotonPathTest, AFullTransmissionStackStopsThePhoton) {
  LightScene s;
  Recorder &m = *new Recorder(&s.scene, 1.0);
  Ball *ball = s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &m));
  long ch = s.scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvNode node;
  node.object = ball;
  node.material = &m;
  KvPhoton photon{};
  photon.object = ball;
  node.React(&s.scene, photon, ch);
  EXPECT_EQ(m.colors.size(), 1u);
  for (int i = 0; i < 256; ++i)
    s.scene.TransmissionBegin(ch, &m);
  EXPECT_TRUE(KvTransmissionFull(&s.scene, ch));
  node.React(&s.scene, photon, ch);
  EXPECT_EQ(m.colors.size(), 1u);
  EXPECT_EQ(s.scene.PathDepth(ch), -1);
  EXPECT_TRUE(reports.empty());
}
