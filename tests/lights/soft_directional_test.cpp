// The soft directional light: its factory, the one orthographic map over
// the beam (its size, its placement -3r .. r and the texel a point is
// looked up at), the sample with and without the map, a shadow cast
// through the map without a shadow ray, and its photons.
#include "lights/soft_directional.h"

#include <unistd.h>

#include "lights/photon_emission.h"
#include "scene/scene_functions.h"
#include "tests/lights/depth_file.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

struct SunScene : OneLightScene<KvSoftDirectionalLight> {
  explicit SunScene(const KvArgList &list = List({})) : OneLightScene("soft-directional", list) {}
  // The point 3 along the beam from beam coordinates (u, v).
  KvVector3 At(double u, double v) {
    KvVector3 p;
    light->Interpolate(u, v, p);
    return p + light->GetDirectionValue() * (light->GetSourceDistance() + 3);
  }
};

}  // namespace

TEST(SoftDirectionalLightTest, FactoryReadsEveryParameter) {
  SunScene s(List({"color", KvVector3(1, 0, 0), "direction", KvVector3(0, 0, -2), "zbuffer", 1L,
                   "mid-distance-maps", 0L, "samples", 9L, "radius", 0.25, "bias", 0.5, "file",
                   "m.z", 3L}));
  ASSERT_NE(s.light, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.light->GetColor(), KvVector3(1, 0, 0));
  EXPECT_EQ(s.light->GetDirectionValue(), KvVector3(0, 0, -1));
  EXPECT_EQ(s.light->GetSamples(), 9);
  EXPECT_EQ(s.light->GetMaps().midDistance, 0);
  EXPECT_EQ(s.light->GetMaps().radius, 0.25);
  EXPECT_EQ(s.light->GetMaps().bias, 0.5);
  EXPECT_EQ(s.light->GetMaps().FileMode(), 3);
  EXPECT_TRUE(s.light->HasShadows());
  std::string log = s.Prepare();
  EXPECT_EQ(s.light->GetMaps().resolution, 3);
  EXPECT_EQ(log.rfind("KvSoftDirectionalLight::Init()\n", 0), 0u) << log;
  EXPECT_NE(log.find(" - cell 49 / 49\n"), std::string::npos) << log;
  EXPECT_EQ(Bytes("m.z"), "");

  SunScene d(List({"shadows", 0L, "mid-distance-maps", -3L}));
  EXPECT_EQ(Messages(), std::vector<std::string>(
                            {"unknown parameter shadows\n", "wrong type for parameter id"}));
  for (const Report &r : reports)
    EXPECT_EQ(r.location, "KvSoftDirectionalLightFactory::Create()");
  EXPECT_EQ(d.light->GetSamples(), 7);
  EXPECT_EQ(d.light->GetMaps().midDistance, 1);
  EXPECT_EQ(d.light->GetMaps().resolution, 256);
}

TEST(SoftDirectionalLightTest, DefaultMapIsOneFaceFile) {
  std::string path = TempDir() + "/sun.z";
  SunScene s(List({"file", path.c_str(), "save"}));
  std::string log = s.Prepare();
  EXPECT_NE(log.find(" - cell 69696 / 69696\n"), std::string::npos);
  EXPECT_EQ(Bytes(path).size(), 278804u);
  SunScene t(List({"file", path.c_str(), "load", "zbuffer", 16L}));
  EXPECT_EQ(t.Prepare(), "");
  ASSERT_EQ(t.light->GetMaps().Maps().size(), 1u);
  EXPECT_EQ(t.light->GetMaps().Maps()[0].depths, s.light->GetMaps().Maps()[0].depths);
  unlink(path.c_str());
}

TEST(SoftDirectionalLightTest, PointsAreLookedUpOnTheUpperQuarterOfTheMap) {
  std::string path = TempDir() + "/columns.z";
  // Texels from column (or row) `from` on see nothing; the others see a
  // surface at depth 0.  The bilinear lookup at texel coordinate x then
  // gives x - (from - 1), clamped to [0, 1].
  struct Case {
    double u, v;
    bool rows;
    long from;
    double lit;
  } cases[] = {
      {0.5, 0.5, false, 196, 0.25}, {0.5, 0.5, false, 195, 1.0}, {0.5, 0.5, false, 197, 0.0},
      {0.5, 0.5, true, 196, 0.25},  {0.0, 0.5, false, 132, 0.5}, {0.5, 0.0, true, 132, 0.5},
      {1.5, 0.5, false, 260, 0.0},  {1.5, 0.5, false, 259, 1.0}, {-9, 0.5, false, 5, 0.0},
      {-9, 0.5, false, 4, 1.0},
  };
  for (const Case &c : cases) {
    WriteDepthFile(path, 256, 0.01, 1,
                   [&](long, long i, long j) { return (c.rows ? j : i) >= c.from ? 1e10f : 0.0f; });
    SunScene s(List({"file", path.c_str(), "load"}));
    s.Prepare();
    // A path of low weight takes the bilinear lookup.
    long channel = s.scene.ChannelOpen(-1, KvVector3(0.001, 0.001, 0.001));
    KvVector3 out = s.Sample(s.At(c.u, c.v), 1, channel);
    s.scene.ChannelClose(channel);
    EXPECT_DOUBLE_EQ(out.x, c.lit) << c.u << " " << c.v << " " << c.from;
    // Without the test, or at the lighting depth, the map is not read.
    EXPECT_EQ(s.Sample(s.At(c.u, c.v), 0), KvVector3(1, 1, 1));
    long deep = s.scene.ChannelOpen(KvGetLightingDepth(&s.scene), KvVector3(1, 1, 1));
    EXPECT_EQ(s.Sample(s.At(c.u, c.v), 1, deep), KvVector3(1, 1, 1));
    s.scene.ChannelClose(deep);
  }
  unlink(path.c_str());

  // Project undoes Interpolate across the beam, whatever the range.
  SunScene s(List({"direction", KvVector3(1, -2, 0.5), "zbuffer", 4L}));
  s.Prepare();
  for (double u : {-0.7, 0.0, 0.5, 1.5})
    for (double v : {-2.0, 0.25, 1.0}) {
      double a, b;
      s.light->Project(s.At(u, v), a, b);
      EXPECT_NEAR(a, u, 1e-12);
      EXPECT_NEAR(b, v, 1e-12);
    }
}

TEST(SoftDirectionalLightTest, ShadowsComeFromTheMapWithoutShadowRays) {
  // Light falling along -z onto an opaque ball at the origin.
  SunScene s(List({"direction", KvVector3(0, 0, -1), "radius", 0.0}));
  Recorder &opaque = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &opaque));
  s.Prepare();
  // With mid-distance the ball enters the map at its middle, scaled by
  // 1 + 4 bias / resolution.
  double a, b;
  s.light->Project(KvVector3(0, 0, 0), a, b);
  EXPECT_NEAR(a, 0.5, 1e-12);
  const KvDepthMap &map = s.light->GetMaps().Maps()[0];
  float middle = map.depths[size_t(195 * map.size + 195)];
  EXPECT_NEAR(middle, s.light->GetSourceDistance() * (1 + 4 * 0.2 / 256), 1e-4);
  unsigned long long before = KvTracedRayCount();
  KvVector3 under = s.Sample(KvVector3(0, 0, -3));
  KvVector3 beside = s.Sample(KvVector3(1.4, 0, -3));
  KvVector3 above = s.Sample(KvVector3(0, 0, 3));
  EXPECT_EQ(KvTracedRayCount(), before);
  EXPECT_EQ(under, KvVector3(0, 0, 0));
  EXPECT_EQ(beside, KvVector3(1, 1, 1));
  EXPECT_EQ(above, KvVector3(1, 1, 1));
  EXPECT_EQ(opaque.shadows, 0);
  // The scene's shadow switch is not consulted.
  s.Default()->shadowsOn = 0;
  EXPECT_EQ(s.Sample(KvVector3(0, 0, -3)), KvVector3(0, 0, 0));
}

TEST(SoftDirectionalLightTest, PhotonsAreTheDirectionalLights) {
  LightScene s;
  Recorder &walls = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
  s.Default()->photonCount = 100;
  long h = s.Light("soft-directional", List({"zbuffer", 4L}));
  long d = s.Light("directional", List({}));
  s.scene.Initialize();
  std::string soft = Spawn(s.scene, h);
  size_t shot = walls.colors.size();
  std::vector<KvVector3> colors = walls.colors;
  walls.colors.clear();
  std::string plain = Spawn(s.scene, d);
  EXPECT_EQ(soft.rfind("KvSoftDirectionalPatchLight::Spawn()\n", 0), 0u) << soft;
  EXPECT_EQ(soft.substr(soft.find('\n')), plain.substr(plain.find('\n')));
  EXPECT_GT(shot, 0u);
  EXPECT_EQ(walls.colors, colors);
}
