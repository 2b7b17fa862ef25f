// The soft light: its factory, the depth maps it traces (border, mid-
// distance, bias), the cube faces a shaded point is looked up on, the
// filter window, and the depth-map file with its checks and its safe save.
#include "lights/soft.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/value_forms.h"
#include "lights/photon_emission.h"
#include "scene/scene_functions.h"
#include "scene/scene_path.h"
#include "tests/lights/depth_file.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

// A depth-map file of `faces` faces whose depths are `depth(face)`, with
// `extra` bytes added (or removed when negative) at the end.
void WriteFile(const std::string &path, int32_t resolution, double radius, long faces,
               float (*depth)(long), long extra = 0, long border = -1) {
  WriteDepthFile(
      path, resolution, radius, faces, [depth](long f, long, long) { return depth(f); }, extra,
      border);
}

float DarkFace0(long f) { return f == 0 ? 0.0f : 1e10f; }
float DarkFace2(long f) { return f == 2 ? 0.0f : 1e10f; }

struct SoftScene : OneLightScene<KvSoftLight> {
  explicit SoftScene(const KvArgList &list = List({})) : OneLightScene("soft", list) {}
};

const KvVector3 kLit = KvVector3(1, 1, 1) * KV_INV_PI;

// Within the rounding of a filter's sum.
bool Near(const KvVector3 &a, const KvVector3 &b) { return (a - b).Length() < 1e-12; }

// The half of the plane z = height where x < 0.
class HalfPlane : public Sheet {
 public:
  using Sheet::Sheet;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    KvNode hit;
    if (!Sheet::Intersect(ray, hit, tmin, tmax) || hit.point.x >= 0)
      return 0;
    node = hit;
    return 1;
  }
};

}  // namespace

TEST(SoftLightTest, FactoryReadsEveryParameter) {
  SoftScene s(List({"color", KvVector3(1, 0, 0), "decay", 1.5, "zbuffer", 1L, "mid-distance-maps",
                    5L, "samples", 9L, "radius", 0.25, "bias", 0.5}));
  ASSERT_NE(s.light, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.light->GetColor(), KvVector3(1, 0, 0));
  EXPECT_EQ(s.light->GetDecay(), 1.5);
  EXPECT_EQ(s.light->GetSamples(), 9);
  EXPECT_EQ(s.light->GetMaps().midDistance, 1);
  EXPECT_EQ(s.light->GetMaps().radius, 0.25);
  EXPECT_EQ(s.light->GetMaps().bias, 0.5);
  EXPECT_TRUE(s.light->HasShadows());
  // Resolution 1 is raised to 3 when the maps are made: B = 1 + 1.
  std::string log = s.Prepare();
  EXPECT_EQ(s.light->GetMaps().resolution, 3);
  EXPECT_EQ(s.light->GetMaps().Border(), 2);
  EXPECT_EQ(s.light->GetMaps().Side(), 7);
  EXPECT_EQ(log.rfind("KvSoftLight::Init()\n", 0), 0u) << log;
  EXPECT_NE(log.find(" - cell 294 / 294\n"), std::string::npos) << log;

  SoftScene d;
  EXPECT_EQ(d.light->GetMaps().midDistance, 1);
  EXPECT_EQ(d.light->GetMaps().resolution, 256);
  EXPECT_EQ(d.light->GetSamples(), 6);
  EXPECT_FALSE(d.light->GetMaps().HasFileName());
  double decay = 0, energy = 0, other = 7;
  char n1[] = "decay", n2[] = "energy", n3[] = "shadows";
  d.light->GetProperty(n1, decay);
  d.light->GetProperty(n2, energy);
  d.light->GetProperty(n3, other);
  EXPECT_EQ(decay, 2.0);
  EXPECT_DOUBLE_EQ(energy, 4 * std::sqrt(3.0));
  EXPECT_EQ(other, 7);
}

TEST(SoftLightTest, FileParameterForms) {
  struct Case {
    KvArgList args;
    unsigned char mode;
    std::vector<std::string> messages;
  } cases[] = {
      {List({"file", "m.z", "save"}), 2, {}},
      {List({"file", "m.z", "load"}), 1, {}},
      {List({"file", "m.z", 2L}), 2, {}},
      {List({"file", "m.z", 258L}), 2, {}},
      // Parsing resumes after the second entry; the mode stays as it was.
      {List({"file", "m.z", "Save", "decay", 1.0}), 0, {"wrong type for \"file\" parameter"}},
      {List({"file", "m.z"}), 0, {"wrong type for \"file\" parameter"}},
      {List({"radius", 1L}),
       0,
       {"wrong type for \"radius\" parameter", "wrong type for parameter id"}},
      {List({"shadows", 0L}), 0, {"unknown parameter shadows\n", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    SoftScene s(c.args);
    EXPECT_EQ(s.light->GetMaps().FileMode(), c.mode);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &r : reports)
      EXPECT_EQ(r.location, "KvSoftLightFactory::Create()");
  }
}

TEST(SoftLightTest, PositionFollowsTheCurrentTransform) {
  LightScene s;
  KvTransform t;
  t.Translation(KvVector3(10, 0, 0));
  s.scene.TransformBegin(t);
  long h = s.Light("soft", List({"position", KvVector3(1, 2, 3)}));
  s.scene.TransformEnd();
  KvVector3 p;
  s.scene.GetLight(h)->GetPosition(nullptr, p);
  EXPECT_EQ(p, KvVector3(11, 2, 3));
  KvVector3 d;
  s.scene.GetLight(h)->GetDirection(nullptr, KvVector3(14, 2, 7), d);
  EXPECT_EQ(d, KvVector3(3, 0, 4));
}

TEST(SoftLightTest, SampleIsColourOverPiWhenNothingIsInTheWay) {
  SoftScene s(List({"zbuffer", 8L}));
  s.Prepare();
  EXPECT_EQ(s.Sample(KvVector3(0, 0, 5)), kLit);
  EXPECT_EQ(s.Sample(KvVector3(0, 0, 5), 0), kLit);
  // Black only at the light (within 1e-150 of it).
  EXPECT_EQ(s.Sample(KvVector3(0, 1e-160, 0)), KvVector3(0, 0, 0));
}

TEST(SoftLightTest, DefaultMapsSavedAndLoadedAgain) {
  std::string path = TempDir() + "/default.z";
  SoftScene s(List({"file", path.c_str(), "save"}));
  Recorder &opaque = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 4), 1, &opaque));
  std::string log = s.Prepare();
  EXPECT_EQ(s.light->GetMaps().Border(), 4);
  EXPECT_EQ(s.light->GetMaps().Side(), 264);
  EXPECT_NE(log.find(" - cell 418176 / 418176\n"), std::string::npos);
  std::string bytes = Bytes(path);
  ASSERT_EQ(bytes.size(), 1672724u);
  const unsigned char head[] = {0x00, 0x01, 0x00, 0x00, 0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A,
                                0x84, 0x3F, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xC9, 0x3F};
  EXPECT_EQ(bytes.substr(0, 20), std::string(reinterpret_cast<const char *>(head), 20));
  // No temporary file is left beside it.
  EXPECT_EQ(Bytes(path + ".XXXXXX"), "");

  SoftScene t(List({"file", path.c_str(), "load", "zbuffer", 16L, "radius", 0.5}));
  EXPECT_EQ(t.Prepare(), "");
  EXPECT_EQ(t.light->GetMaps().resolution, 256);
  EXPECT_EQ(t.light->GetMaps().radius, 0.01);
  ASSERT_EQ(t.light->GetMaps().Maps().size(), 6u);
  for (long f = 0; f < 6; ++f)
    EXPECT_EQ(t.light->GetMaps().Maps()[f].depths, s.light->GetMaps().Maps()[f].depths) << f;
  // The ball in front of the light shadows (0, 0, 10) in both.
  EXPECT_EQ(s.Sample(KvVector3(0, 0, 10)), KvVector3(0, 0, 0));
  EXPECT_EQ(t.Sample(KvVector3(0, 0, 10)), KvVector3(0, 0, 0));
  EXPECT_TRUE(Near(t.Sample(KvVector3(0, 0, -10)), kLit));
  unlink(path.c_str());
}

TEST(SoftLightTest, BadFilesWarnAndLeaveTheLightLit) {
  std::string path = TempDir() + "/bad.z";
  struct Case {
    const char *what;
    int32_t resolution;
    double radius;
    long faces, extra, border;
  } cases[] = {{"good", 5, 0.25, 6, 0, -1},
               {"truncated", 5, 0.25, 6, -1, -1},
               {"padded", 5, 0.25, 6, 4, -1},
               {"five faces", 5, 0.25, 5, 0, -1},
               {"huge header", 1 << 30, 0, 0, 0, -1},
               {"negative radius", 5, -0.5, 6, 0, -1},
               {"resolution 2", 2, 0.0, 6, 0, -1},
               // Maps whose border is ceil(radius x resolution) + 1 beyond
               // the bounded one, as they were once traced, load; a border
               // of neither kind does not.
               {"good unbounded border", 40, 1.0, 6, 0, 41},
               {"other border", 40, 1.0, 6, 0, 30}};
  for (const Case &c : cases) {
    WriteFile(path, c.resolution, c.radius, c.faces, DarkFace0, c.extra, c.border);
    SoftScene s(List({"file", path.c_str(), 1L}));
    std::string log = s.Prepare();
    bool good = std::string(c.what).rfind("good", 0) == 0;
    EXPECT_EQ(log.find("unable to load zbuffer") != std::string::npos, !good) << c.what;
    EXPECT_EQ(log.find("cell"), std::string::npos) << c.what;
    // Face 0 holds depth 0 everywhere in a good file.
    EXPECT_TRUE(Near(s.Sample(KvVector3(5, 1, 1)), good ? KvVector3(0, 0, 0) : kLit)) << c.what;
    for (const KvDepthMap &m : s.light->GetMaps().Maps())
      EXPECT_EQ(m.size == 0, !good) << c.what;
    if (good) {
      EXPECT_EQ(s.light->GetMaps().Border(),
                c.border < 0 ? KvDepthBorder(c.radius, c.resolution) : c.border)
          << c.what;
    }
  }
  unlink(path.c_str());
  SoftScene missing(List({"file", path.c_str(), "load"}));
  EXPECT_NE(missing.Prepare().find("KvSoftLight\nunable to load zbuffer"), std::string::npos);
  EXPECT_TRUE(Near(missing.Sample(KvVector3(5, 1, 1)), kLit));
}

TEST(SoftLightTest, PointsAreLookedUpOnTheFaceOfTheirLargestComponent) {
  std::string path = TempDir() + "/faces.z";
  struct Case {
    float (*depth)(long);
    KvVector3 point;
    bool lit;
  } cases[] = {
      {DarkFace0, KvVector3(5, 5, 1), false}, {DarkFace0, KvVector3(5, -5, -1), false},
      {DarkFace0, KvVector3(-5, 5, 1), true}, {DarkFace0, KvVector3(4, 5, 1), true},
      {DarkFace2, KvVector3(1, 5, 5), false}, {DarkFace2, KvVector3(1, 5, -5), false},
      {DarkFace2, KvVector3(5, 5, 5), true},  {DarkFace2, KvVector3(0, 0, 5), true},
      {DarkFace2, KvVector3(0, 5, 0), false},
  };
  for (const Case &c : cases) {
    WriteFile(path, 8, 0.0, 6, c.depth);
    SoftScene s(List({"file", path.c_str(), "load"}));
    s.Prepare();
    EXPECT_TRUE(Near(s.Sample(c.point), c.lit ? kLit : KvVector3(0, 0, 0)))
        << c.point.x << " " << c.point.y << " " << c.point.z;
  }
}

TEST(SoftLightTest, FilterWindowNarrowsWithThePathWeight) {
  SoftScene s(List({"zbuffer", 8L}));
  s.Prepare();
  // The default radius 0.01 at resolution 256: 2.56 texels.
  s.light->SetZBuffer(256);
  struct Case {
    double adc, width;
  } cases[] = {{1.0, 2.56},       {0.5, 2.56},      {0.125, 1.28}, {0.1, 1.1448668044798924},
               {0.0078125, 0.32}, {1.0 / 512, 0.0}, {0.001, 0.0}};
  for (const Case &c : cases) {
    long channel = s.scene.ChannelOpen(-1, KvVector3(c.adc, c.adc, c.adc));
    EXPECT_NEAR(s.light->GetMaps().FilterHalfWidth(&s.scene, channel), c.width, 1e-15) << c.adc;
    s.scene.ChannelClose(channel);
  }
  s.light->SetRadius(0.0);
  EXPECT_EQ(s.light->GetMaps().FilterHalfWidth(&s.scene, 0), 0.0);
}

TEST(SoftLightTest, MapsHoldBiasedDepthsAndMidDistances) {
  // A sphere of radius 1 at distance 5 on +z: near side 4, far side 6.
  struct Case {
    long midDistance;
    double depth;
  } cases[] = {{0, 4.0}, {1, 5.0}};
  for (const Case &c : cases) {
    SoftScene s(List({"zbuffer", 9L, "radius", 0.0, "mid-distance-maps", c.midDistance}));
    Recorder &opaque = *new Recorder(&s.scene, 0.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 1, &opaque));
    s.Prepare();
    const KvDepthMapSet &maps = s.light->GetMaps();
    ASSERT_EQ(maps.Side(), 11);
    // The middle texel of face 4 looks straight along +z.
    const KvDepthMap &top = maps.Maps()[4];
    float stored = top.depths[5 * 11 + 5];
    EXPECT_FLOAT_EQ(stored, c.depth * (1 + 3 * 0.2 / 9));
    // A point exactly at the stored depth is lit; one beyond it is not.
    EXPECT_EQ(maps.Bilinear(4, double(stored), 5, 5), 1.0);
    EXPECT_EQ(maps.Bilinear(4, std::nextafter(double(stored), 1e9), 5, 5), 0.0);
    // Only the middle texel sees the sphere.  The window's mean of the
    // tents: 1 - (1 - mean |x - 5|)^2.
    EXPECT_DOUBLE_EQ(maps.Integrate(4, 1e9, 4.5, 4.5, 5.5, 5.5), 1 - 0.75 * 0.75);
    EXPECT_DOUBLE_EQ(maps.Integrate(4, 1e9, 4.75, 4.75, 5.25, 5.25), 1 - 0.875 * 0.875);
    // A window collapsed to a point is the bilinear test there; one past
    // the map is clipped to it.
    EXPECT_EQ(maps.Integrate(4, 1e9, 5, 5, 5, 6), 0.0);
    EXPECT_EQ(maps.Integrate(4, 1.0, -3, -3, 20, 20), 1.0);
    EXPECT_EQ(maps.Integrate(4, 1e11, -3, -3, 20, 20), 0.0);
    // Texels past the sphere's edge see nothing.
    EXPECT_EQ(top.depths[0], KV_DEPTH_NONE);
    EXPECT_EQ(maps.Maps()[5].depths[5 * 11 + 5], KV_DEPTH_NONE);
  }
}

TEST(SoftLightTest, ALonePlaneCastsNoShadowWithMidDistances) {
  for (long mid : {1L, 0L}) {
    SoftScene s(List({"zbuffer", 32L, "mid-distance-maps", mid}));
    Recorder &opaque = *new Recorder(&s.scene, 0.0);
    s.Add(new Floor(&s.scene, 5.0, 100, &opaque));
    s.Prepare();
    EXPECT_TRUE(Near(s.Sample(KvVector3(0.3, 0.2, 8)), mid ? kLit : KvVector3(0, 0, 0))) << mid;
    // On the near side the plane shadows nothing in either mode.
    EXPECT_TRUE(Near(s.Sample(KvVector3(0.3, 0.2, 3)), kLit)) << mid;
    // Without the test, or past the lighting depth, the maps are not read.
    EXPECT_TRUE(Near(s.Sample(KvVector3(0.3, 0.2, 8), 0), kLit));
    long deep = s.scene.ChannelOpen(KvGetLightingDepth(&s.scene), KvVector3(1, 1, 1));
    EXPECT_TRUE(Near(s.Sample(KvVector3(0.3, 0.2, 8), 1, deep), kLit));
    s.scene.ChannelClose(deep);
  }
}

TEST(SoftLightTest, FilteredShadowEdgeIsSoft) {
  // A half-plane x < 0 at z = 5 in front of a closed box behind it: along
  // x at z = 10 the lit fraction rises from 0 to 1 across the filter.
  SoftScene s(List({"zbuffer", 64L, "radius", 0.05, "mid-distance-maps", 0L}));
  Recorder &opaque = *new Recorder(&s.scene, 0.0);
  s.Add(new HalfPlane(&s.scene, 5.0, &opaque));
  s.Prepare();
  double last = -1;
  bool partial = false;
  for (double x = -2; x <= 2; x += 0.125) {
    double lit = s.Sample(KvVector3(x, 0, 10)).x / KV_INV_PI;
    EXPECT_GE(lit, last - 1e-12) << x;
    partial = partial || (lit > 0.01 && lit < 0.99);
    last = lit;
  }
  EXPECT_TRUE(partial);
  EXPECT_NEAR(s.Sample(KvVector3(-2, 0, 10)).x, 0.0, 1e-12);
  EXPECT_NEAR(s.Sample(KvVector3(2, 0, 10)).x, KV_INV_PI, 1e-12);
}

TEST(SoftLightTest, WideFilterWindowsReadABoundedNumberOfTexels) {
  // One face at the ceilings ("zbuffer" 1024, "radius" 1) whose columns
  // left of the face's middle are in shadow: the lit fraction of a window
  // is the part of it right of the middle.
  std::string path = TempDir() + "/wide.z";
  WriteDepthFile(path, 1024, 1.0, 1, [](long, long i, long) {
    long n = 1024 + 2 * KvDepthBorder(1.0, 1024);
    return i < n / 2 ? 0.0f : KV_DEPTH_NONE;
  });
  KvDepthMapSet maps("KvSoftLight");
  ASSERT_TRUE(maps.Load(path, 1));
  unlink(path.c_str());
  double middle = static_cast<double>(maps.Border()) + 511.5;
  struct Case {
    double offset, halfWidth, lit, tolerance;
  } cases[] = {
      // A window 64 texels wide is read texel by texel, hence exactly.
      {0, 32, 0.5, 0},
      {-16, 32, 0.25, 0},
      // Wider ones, the widest reaching past the map on every side.
      {0, 1024, 0.5, 0.02},
      {150, 300, 0.75, 0.02},
      {-200, 300, 1.0 / 6.0, 0.02},
      {0, 100, 0.5, 0.02},
  };
  for (const Case &c : cases) {
    double u = middle + c.offset;
    long long before = maps.TexelReads();
    double lit = maps.Integrate(0, 1.0, u - c.halfWidth, middle - c.halfWidth, u + c.halfWidth,
                                middle + c.halfWidth);
    long long reads = maps.TexelReads() - before;
    EXPECT_NEAR(lit, c.lit, c.tolerance) << c.offset << " " << c.halfWidth;
    EXPECT_GT(reads, 0) << c.halfWidth;
    EXPECT_LE(reads, 66 * 66) << c.halfWidth;
  }
}

TEST(SoftLightTest, SettingsOutOfRangeAreBroughtBack) {
  SoftScene s(List({"zbuffer", 9L, "radius", -0.5}));
  std::string log = s.Prepare();
  EXPECT_NE(log.find("radius -0.5 brought to 0"), std::string::npos) << log;
  EXPECT_EQ(s.light->GetMaps().radius, 0.0);
  EXPECT_EQ(s.light->GetMaps().Border(), 1);
  s.light->SetRadius(3.0);
  s.light->SetZBuffer(100000);
  // Only the clamping is looked at: the maps are not wanted here.
  s.light->SetFile("/nonexistent/dir/x.z", 1);
  log = s.Prepare();
  EXPECT_NE(log.find("zbuffer resolution 100000 lowered to 1024"), std::string::npos) << log;
  EXPECT_NE(log.find("radius 3 lowered to 1"), std::string::npos) << log;
  EXPECT_EQ(s.light->GetMaps().resolution, 1024);
  // The border stops at half the widest window read texel by texel.
  EXPECT_EQ(s.light->GetMaps().Border(), 33);
  EXPECT_EQ(s.light->GetMaps().Side(), 1090);
}

TEST(SoftLightTest, FailedSaveKeepsTheOldFile) {
  std::string dir = TempDir() + "/ro";
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/old.z";
  std::ofstream(path) << "old";
  SoftScene s(List({"zbuffer", 4L, "file", path.c_str(), "save"}));
  // A directory in the file's place cannot be replaced by a file.
  std::string blocked = dir + "/blocked.z";
  mkdir(blocked.c_str(), 0755);
  s.light->SetFile(blocked.c_str(), 2);
  std::string log = s.Prepare();
  EXPECT_NE(log.find("KvSoftLight\nunable to save zbuffer"), std::string::npos) << log;
  struct stat st;
  ASSERT_EQ(stat(blocked.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The maps built stay in use.
  EXPECT_EQ(s.light->GetMaps().Maps()[0].size, 8);
  // A save that succeeds replaces the old file whole.
  s.light->SetFile(path.c_str(), 2);
  s.Prepare();
  EXPECT_EQ(Bytes(path).size(), 20u + 4 * 6 * 64);
}

TEST(SoftLightTest, ConfinedScenesKeepTheFileInsideTheirRoot) {
  SoftScene s(List({"zbuffer", 4L, "file", "../escape.z", "save"}));
  ASSERT_TRUE(KvSetSceneDataRoot(&s.scene, TempDir().c_str()));
  std::string log = s.Prepare();
  EXPECT_NE(log.find("unable to save zbuffer"), std::string::npos);
  EXPECT_FALSE(reports.empty());
  s.light->SetFile("inside.z", 2);
  reports.clear();
  s.Prepare();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Bytes(TempDir() + "/inside.z").size(), 20u + 4 * 6 * 64);
}

TEST(SoftLightTest, PhotonsAreThePointLightsUnderItsOwnName) {
  SoftScene s(List({"zbuffer", 4L}));
  Recorder &m = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &m));
  s.Prepare();
  std::string log = Spawn(s.scene, 0);
  EXPECT_EQ(log.rfind("KvSoftLight::Spawn()\n", 0), 0u) << log;
  long n = static_cast<long>(m.colors.size());
  EXPECT_GT(n, 0);
  EXPECT_NE(log.find(FinalLine(n)), std::string::npos) << log;
}
