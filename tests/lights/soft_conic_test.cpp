// The soft conic light: its factory, the spot sample with and without the
// maps, the five faces in the light frame (none behind the light), points
// behind the apex plane of a wide cone, its photons, and a shadow cast
// through the maps without a shadow ray.
#include "lights/soft_conic.h"

#include <unistd.h>

#include "lights/photon_emission.h"
#include "scene/scene_functions.h"
#include "tests/lights/depth_file.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

struct ConicScene : OneLightScene<KvSoftConicLight> {
  explicit ConicScene(const KvArgList &list = List({})) : OneLightScene("soft-conic", list) {}
};

const KvVector3 kLit = KvVector3(1, 1, 1) * KV_INV_PI;
const KvVector3 kDark(0, 0, 0);

// The point at `angle` from the +z axis, at distance 5, turned by `turn`
// about the axis.
KvVector3 AtAngle(double angle, double turn) {
  return KvVector3(std::sin(angle) * std::cos(turn), std::sin(angle) * std::sin(turn),
                   std::cos(angle)) *
         5.0;
}

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

}  // namespace

TEST(SoftConicLightTest, FactoryReadsEveryParameter) {
  ConicScene s(List({"color",     KvVector3(1, 0, 0),
                     "position",  KvVector3(1, 2, 3),
                     "direction", KvVector3(0, 0, 2),
                     "angle",     0.25,
                     0.5,         "exponent",
                     3.0,         "decay",
                     1.5,         "zbuffer",
                     1L,          "mid-distance-maps",
                     0L,          "mid-distance-maps",
                     -3L,         "samples",
                     9L,          "radius",
                     0.25,        "bias",
                     0.5,         "file",
                     "m.z",       5L}));
  ASSERT_NE(s.light, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.light->GetColor(), KvVector3(1, 0, 0));
  EXPECT_EQ(s.light->GetPositionValue(), KvVector3(1, 2, 3));
  EXPECT_EQ(s.light->GetDirectionValue(), KvVector3(0, 0, 1));
  EXPECT_EQ(s.light->GetInnerCosine(), std::cos(0.25));
  EXPECT_EQ(s.light->GetOuterCosine(), std::cos(0.5));
  EXPECT_EQ(s.light->GetExponent(), 3.0);
  EXPECT_EQ(s.light->GetDecay(), 1.5);
  EXPECT_EQ(s.light->GetSamples(), 9);
  EXPECT_EQ(s.light->GetMaps().midDistance, 1);
  EXPECT_EQ(s.light->GetMaps().radius, 0.25);
  EXPECT_EQ(s.light->GetMaps().bias, 0.5);
  EXPECT_EQ(s.light->GetMaps().FileMode(), 5);
  EXPECT_TRUE(s.light->HasShadows());
  // Resolution 1 is raised to 3 and mode 5 builds without a file action.
  std::string log = s.Prepare();
  EXPECT_EQ(s.light->GetMaps().resolution, 3);
  EXPECT_EQ(log.rfind("KvSoftConicLight::Init()\n", 0), 0u) << log;
  EXPECT_NE(log.find(" - cell 245 / 245\n"), std::string::npos) << log;
  EXPECT_EQ(Bytes("m.z"), "");

  ConicScene d;
  EXPECT_EQ(d.light->GetSamples(), 6);
  EXPECT_EQ(d.light->GetMaps().resolution, 256);
  EXPECT_EQ(d.light->GetOuterCosine(), 0.0);
  double energy = 0;
  char name[] = "energy";
  d.light->GetProperty(name, energy);
  EXPECT_DOUBLE_EQ(energy, 2 * std::sqrt(3.0));
}

TEST(SoftConicLightTest, FactoryReports) {
  struct Case {
    KvArgList args;
    std::vector<std::string> messages;
  } cases[] = {
      {List({"angle", 0.5, "decay", 1.0}),
       {"wrong types for \"angle\" parameter", "wrong type for parameter id"}},
      {List({"zbuffer", 512.0}),
       {"wrong type for \"zbuffer\" parameter", "wrong type for parameter id"}},
      {List({"file"}), {"wrong type for \"file\" parameter"}},
      {List({"file", "m.z"}), {"wrong type for \"file\" parameter"}},
      {List({"file", "m.z", "Save"}), {"wrong type for \"file\" parameter"}},
      {List({"shadows", 0L}), {"unknown parameter shadows\n", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    ConicScene s(c.args);
    ASSERT_NE(s.light, nullptr);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &r : reports)
      EXPECT_EQ(r.location, "KvSoftConicLightFactory::Create()");
    EXPECT_EQ(s.light->GetMaps().resolution, 256);
    EXPECT_EQ(s.light->GetMaps().FileMode(), 0);
  }
  // The "decay" after the reported angle is read.
  ConicScene s(List({"angle", 0.5, "decay", 1.0}));
  EXPECT_EQ(s.light->GetDecay(), 1.0);
}

TEST(SoftConicLightTest, SampleFollowsTheCone) {
  const double w60 = 0.25 * KV_INV_PI;
  struct Case {
    const char *what;
    KvArgList args;
    KvVector3 point;
    KvVector3 expected;
  } cases[] = {
      {"on the axis", List({}), KvVector3(0, 5, 0), kLit},
      {"apex plane", List({}), KvVector3(5, 0, 0), kDark},
      {"at the apex", List({}), KvVector3(0, 0.0009, 0), kDark},
      {"exponent 2 at 60 degrees", List({"exponent", 2.0}), KvVector3(std::sqrt(3.0), 1, 0),
       KvVector3(w60, w60, w60)},
      {"inner wider than outer", List({"angle", 1.0, 0.5}), KvVector3(0, 5, 0), kDark},
      {"hard edge inside", List({"angle", 0.5, 0.5}), KvVector3(0.1, 5, 0), kLit},
      {"hard edge outside", List({"angle", 0.5, 0.5}), KvVector3(5, 5, 0), kDark},
  };
  for (const Case &c : cases) {
    // Before any Init, without the test and at the lighting depth, the
    // maps are not read; after it an empty scene shadows nothing.
    ConicScene s(c.args);
    EXPECT_TRUE((s.Sample(c.point, 0) - c.expected).Length() < 1e-15) << c.what;
    long deep = s.scene.ChannelOpen(KvGetLightingDepth(&s.scene), KvVector3(1, 1, 1));
    EXPECT_TRUE((s.Sample(c.point, 1, deep) - c.expected).Length() < 1e-15) << c.what;
    s.scene.ChannelClose(deep);
    s.light->SetZBuffer(8);
    s.Prepare();
    EXPECT_TRUE((s.Sample(c.point) - c.expected).Length() < 1e-15) << c.what;
  }
}

TEST(SoftConicLightTest, DefaultMapsFillTheFiveFaceFile) {
  std::string path = TempDir() + "/conic.z";
  ConicScene s(List({"file", path.c_str(), "save"}));
  std::string log = s.Prepare();
  EXPECT_NE(log.find(" - cell 348480 / 348480\n"), std::string::npos);
  EXPECT_EQ(Bytes(path).size(), 1393940u);
  ConicScene t(List({"file", path.c_str(), "load"}));
  EXPECT_EQ(t.Prepare(), "");
  ASSERT_EQ(t.light->GetMaps().Maps().size(), 5u);
  EXPECT_EQ(t.light->GetMaps().Maps()[4].size, 264);
  unlink(path.c_str());
}

TEST(SoftConicLightTest, FacesAreTurnedOntoTheConeAxis) {
  std::string path = TempDir() + "/faces.z";
  struct Case {
    long darkFace;
    KvVector3 direction, point;
    bool lit;
  } cases[] = {
      // Light frame = world frame: |x| = |z| > |y| goes to face 0.
      {0, KvVector3(0, 0, 1), KvVector3(5, 1, 5), false},
      {4, KvVector3(0, 0, 1), KvVector3(5, 1, 5), true},
      {4, KvVector3(0, 0, 1), KvVector3(5, 1, 6), false},
      {2, KvVector3(0, 0, 1), KvVector3(1, 5, 1), false},
      {3, KvVector3(0, 0, 1), KvVector3(1, -5, 1), false},
      // A light looking along -x: its frame's +z is world -x.
      {4, KvVector3(-1, 0, 0), KvVector3(-5, 1, 1), false},
      {4, KvVector3(-1, 0, 0), KvVector3(-1, 1, 5), true},
  };
  for (const Case &c : cases) {
    WriteDepthFile(path, 8, 0.0, 5,
                   [&](long f, long, long) { return f == c.darkFace ? 0.0f : 1e10f; });
    ConicScene s(List({"direction", c.direction, "file", path.c_str(), "load"}));
    s.Prepare();
    EXPECT_EQ(s.Sample(c.point).x > 0, c.lit)
        << c.darkFace << " " << c.point.x << " " << c.point.y << " " << c.point.z;
  }
  unlink(path.c_str());
}

TEST(SoftConicLightTest, WideConesLightBehindTheApexPlane) {
  std::string path = TempDir() + "/dark.z";
  WriteDepthFile(path, 8, 0.0, 5, [](long, long, long) { return 0.0f; });
  // Outer angle 2: lit behind the apex plane up to 115 degrees, all on the
  // side faces, and the light grid keeps the cells there.
  ConicScene s(List({"direction", KvVector3(0, 0, 1), "angle", 0.0, 2.0, "zbuffer", 8L}));
  std::string log = s.Prepare();
  EXPECT_EQ(log.find("reaches directions"), std::string::npos);
  testing::internal::CaptureStderr();
  for (double turn = 0; turn < 2 * M_PI; turn += 0.3) {
    EXPECT_GT(s.Sample(AtAngle(1.95, turn)).x, 0.0) << turn;
    EXPECT_EQ(s.Sample(AtAngle(2.05, turn)), kDark) << turn;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(s.light->IntersectSphere(KvVector3(0, 0, -10), 1));
  EXPECT_TRUE(s.light->IntersectBox(KvVector3(-1, -1, -11), KvVector3(1, 1, -9)));
  ConicScene narrow(List({"direction", KvVector3(0, 0, 1), "angle", 0.0, 1.0}));
  EXPECT_FALSE(narrow.light->IntersectSphere(KvVector3(0, 0, -10), 1));

  // Outer angle 2.5: directions of a dominant -z have no face; they are lit
  // without a lookup, and Init warns once.
  ConicScene w(
      List({"direction", KvVector3(0, 0, 1), "angle", 0.0, 2.5, "file", path.c_str(), "load"}));
  log = w.Prepare();
  EXPECT_EQ(Count(log, "reaches directions no depth map covers"), 1u) << log;
  EXPECT_NE(log.find("KvSoftConicLight\n"), std::string::npos) << log;
  double angle = 130 * M_PI / 180;
  testing::internal::CaptureStderr();
  KvVector3 diagonal = w.Sample(AtAngle(angle, M_PI / 4));
  KvVector3 side = w.Sample(AtAngle(angle, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  double f = KvConeFalloff(std::cos(angle), 1, std::cos(2.5));
  EXPECT_NEAR(diagonal.x, f * KV_INV_PI, 1e-15);
  EXPECT_GT(diagonal.x, 0.0);
  // In the x-z plane the point is on face 0, which is dark here.
  EXPECT_EQ(side, kDark);
  unlink(path.c_str());
}

TEST(SoftConicLightTest, ShadowsComeFromTheMapsWithoutShadowRays) {
  // A light above an opaque ball, looking down on a floor below it.
  ConicScene s(List({"position", KvVector3(0, 0, 10), "direction", KvVector3(0, 0, -1), "zbuffer",
                     64L, "mid-distance-maps", 0L}));
  Recorder &opaque = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 1, &opaque));
  s.Prepare();
  unsigned long long before = KvTracedRayCount();
  KvVector3 under = s.Sample(KvVector3(0, 0, 0));
  KvVector3 beside = s.Sample(KvVector3(4, 0, 0));
  EXPECT_EQ(KvTracedRayCount(), before);
  EXPECT_EQ(under, kDark);
  EXPECT_GT(beside.x, 0.0);
  EXPECT_EQ(opaque.shadows, 0);
  // The scene's shadow switch is not consulted.
  s.Default()->shadowsOn = 0;
  EXPECT_EQ(s.Sample(KvVector3(0, 0, 0)), kDark);
  // The maps play no part in the photons: the conic light's emission.
  LightScene p;
  Recorder &sphere = *new Recorder(&p.scene, 1.0);
  p.Add(new Ball(&p.scene, KvVector3(0, 0, 0), 10, &sphere));
  p.Default()->photonCount = 1000;
  long h = p.Light("soft-conic", List({"color", KvVector3(1, 0.5, 0.25)}));
  p.scene.Initialize();
  EXPECT_EQ(Spawn(p.scene, h), "KvSoftConicLight::Spawn()\n" + FinalLine(900));
  EXPECT_EQ(sphere.colors.size(), 900u);
}
