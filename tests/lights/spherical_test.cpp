// The spherical light: its factory, points and cell weights of the sphere,
// the grid the light loop walks and its whole-domain fallback, the traced
// shadow of a cell, and the photons shot from its centre.
#include "lights/spherical.h"

#include "lights/photon_emission.h"
#include "scene/light_integrator.h"
#include "scene/scene_functions.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

// Asks the light for each cell's sample at a point and records the cells.
class Cells : public KvLightIntegrator {
 public:
  KvVector3 at;
  mutable std::vector<std::vector<double>> cells;
  void Illumination(KvLight *light, double *cell, KvVector3 &color, long channel,
                    unsigned char flag) const override {
    cells.push_back({cell[0], cell[1], cell[2], cell[3]});
    light->Emit(cell, at, color, channel, flag, 0);
  }
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = at; }
};

struct SphereScene : LightScene {
  KvSphericalLight *light = nullptr;
  explicit SphereScene(const KvArgList &list = List({})) {
    light = Get<KvSphericalLight>(Light("spherical", list));
  }
  // The light loop's whole-domain call at `p` on `channel`.
  KvVector3 Whole(KvVector3 p, Cells &cells, unsigned char flag = 1, long channel = 0) {
    scene.Initialize();
    cells.at = p;
    double domain[4] = {0, 0, 1, 1};
    KvVector3 out(9, 9, 9);
    light->Emit(domain, &cells, out, channel, flag);
    return out;
  }
};

double WeightSum(const KvSphericalLight &light) {
  double sum = 0;
  long nu = light.GetUCells(), nv = light.GetVCells();
  for (long i = 0; i < nu; ++i)
    for (long j = 0; j < nv; ++j)
      sum += light.Weight(double(i) / nu, double(j) / nv, double(i + 1) / nu, double(j + 1) / nv);
  return sum;
}

}  // namespace

TEST(SphericalLightTest, FactoryParametersAndTheirReports) {
  struct Case {
    KvArgList args;
    long u, v;
    double radius;
    std::vector<std::string> messages;
  } cases[] = {
      {List({}), 4, 2, 1.0, {}},
      {List({"samples", 1L, "radius", 2.5}), 4, 2, 2.5, {}},
      {List({"samples", 0L}), 2, 1, 1.0, {}},
      {List({"samples", 3L}), 8, 4, 1.0, {}},
      // Below 0 and above 31: the nearer end, with the warning.
      {List({"samples", -1L}), 2, 1, 1.0, {"value -1 of \"samples\" parameter clamped to 0"}},
      {List({"samples", -2147483647L}),
       2,
       1,
       1.0,
       {"value -2147483647 of \"samples\" parameter clamped to 0"}},
      {List({"samples", 31L}), 64, 32, 1.0, {}},
      {List({"samples", 32L}), 64, 32, 1.0, {"value 32 of \"samples\" parameter clamped to 31"}},
      {List({"radius", 0.0}), 4, 2, 1.0, {"wrong type for \"radius\" parameter"}},
      {List({"radius", 1L}),
       4,
       2,
       1.0,
       {"wrong type for \"radius\" parameter", "wrong type for parameter id"}},
      {List({"samples", 1.0}),
       4,
       2,
       1.0,
       {"wrong type for \"samples\" parameter", "wrong type for parameter id"}},
      {List({"size", 1.0}), 4, 2, 1.0, {"unknown parameter size\n", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    SphereScene s(c.args);
    ASSERT_NE(s.light, nullptr);
    EXPECT_EQ(s.light->GetUCells(), c.u);
    EXPECT_EQ(s.light->GetVCells(), c.v);
    double r;
    s.light->GetRadius(r);
    EXPECT_EQ(r, c.radius);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &rep : reports)
      EXPECT_EQ(rep.location, "KvSphericalLightFactory::Create()");
  }
  SphereScene s(List({"shadows", 256L, "decay", 3.0, "color", KvVector3(1, 2, 3)}));
  EXPECT_EQ(s.light->GetShadows(), 0);
  EXPECT_TRUE(s.light->HasShadows());
  EXPECT_EQ(s.light->GetDimensions(), 2);
  // The light answers neither "energy" nor "decay".
  double v = 7;
  char energy[] = "energy", decay[] = "decay";
  s.light->GetProperty(energy, v);
  s.light->GetProperty(decay, v);
  EXPECT_EQ(v, 7);
}

TEST(SphericalLightTest, PointsOfTheSphere) {
  LightScene ls;
  KvTransform t;
  t.Translation(KvVector3(0, 10, 0));
  ls.scene.TransformBegin(t);
  long h = ls.Light("spherical", List({"position", KvVector3(1, 0, 0), "radius", 2.0}));
  ls.scene.TransformEnd();
  KvSphericalLight &light = *ls.Get<KvSphericalLight>(h);
  struct Case {
    double u, v;
    KvVector3 p;
  } cases[] = {{0, 0, {1, 10, -2}},     {0.3, 1, {1, 10, 2}},    {0, 0.5, {3, 10, 0}},
               {0.25, 0.5, {1, 12, 0}}, {1.25, 0.5, {1, 12, 0}}, {-0.75, 0.5, {1, 12, 0}},
               {1.0, 0.5, {3, 10, 0}}};
  for (const Case &c : cases) {
    KvVector3 p;
    light.Interpolate(c.u, c.v, p);
    EXPECT_NEAR((p - c.p).Length(), 0.0, 1e-12) << c.u << " " << c.v;
  }
  EXPECT_EQ(light.WorldCentre(), KvVector3(1, 10, 0));
  // A cell lights from the middle of its area: over z in [0, 1] and the
  // azimuths pi/2 .. pi, the mean of sqrt(1 - z^2) is pi/4, that of (cos,
  // sin) (-1, 1) 2 / pi, so the middle lies at (-1, 1, 1) / 2 of the radius
  // from the centre.  The whole sphere's is the centre.
  double cell[4] = {0.25, 0.5, 0.5, 1};
  KvVector3 p, d;
  light.GetPosition(cell, p);
  light.GetDirection(cell, KvVector3(1, 12, 5), d);
  EXPECT_NEAR((p - KvVector3(0, 11, 1)).Length(), 0.0, 1e-12);
  EXPECT_NEAR((d - KvVector3(1, 1, 4)).Length(), 0.0, 1e-12);
  double whole[4] = {0, 0, 1, 1};
  for (double *c : {whole, static_cast<double *>(nullptr)}) {
    light.GetPosition(c, p);
    EXPECT_NEAR((p - KvVector3(1, 10, 0)).Length(), 0.0, 1e-12);
  }
  // A cell on the grid of "samples" 31 (64 x 32) lies within a thousandth
  // of the radius under the surface point at its centre.
  double small[4] = {3.0 / 64, 5.0 / 32, 4.0 / 64, 6.0 / 32};
  KvVector3 on;
  light.GetPosition(small, p);
  light.Interpolate(3.5 / 64, 5.5 / 32, on);
  EXPECT_LT((p - on).Length(), 2e-3);
  EXPECT_GT((p - on).Length(), 0.0);
}

TEST(SphericalLightTest, CellWeights) {
  SphereScene s(List({"radius", 3.0}));
  // The flat quadrilaterals under the sphere: less than the whole, more
  // with a finer grid.
  EXPECT_NEAR(WeightSum(*s.light), 0.5513288954217921, 1e-15);
  s.light->SetSamples(16);
  double fine = WeightSum(*s.light);
  EXPECT_GT(fine, 0.99);
  EXPECT_LT(fine, 1.0);
  // Cells from pole to pole have no quadrilateral: they get their share.
  EXPECT_EQ(s.light->Weight(0, 0, 0.5, 1), 0.5);
  EXPECT_EQ(s.light->Weight(0, 0, 1, 1), 1.0);
  // A cell at one pole keeps its one triangle.
  EXPECT_NEAR(s.light->Weight(0, 0, 0.25, 0.5), 0.5 * 0.5513288954217921 / 4, 1e-15);
}

TEST(SphericalLightTest, GridCellsAndTheWholeDomainFallback) {
  KvVector3 white = KvVector3(1, 1, 1) * KV_INV_PI;
  {
    SphereScene s;
    Cells cells;
    KvVector3 out = s.Whole(KvVector3(0, 0, 5), cells);
    ASSERT_EQ(cells.cells.size(), 8u);
    EXPECT_EQ(cells.cells[1], (std::vector<double>{0, 0.5, 0.25, 1}));
    EXPECT_NEAR(out.x, 0.5513288954217921 * KV_INV_PI, 1e-15);
  }
  {
    // "samples" 0: two cells from pole to pole, each half of the light.
    SphereScene s(List({"samples", 0L}));
    Cells cells;
    KvVector3 out = s.Whole(KvVector3(0, 0, 5), cells);
    EXPECT_EQ(cells.cells.size(), 2u);
    EXPECT_NEAR((out - white).Length(), 0.0, 1e-15);
  }
  {
    // A negative count is clamped to 0 and lights the scene as 0 does.
    SphereScene s(List({"samples", -1L}));
    Cells cells;
    KvVector3 out = s.Whole(KvVector3(0, 0, 5), cells);
    EXPECT_EQ(cells.cells.size(), 2u);
    EXPECT_NEAR((out - white).Length(), 0.0, 1e-15);
  }
  {
    // Deep paths take the whole domain as one cell, with the whole light.
    SphereScene s;
    Cells cells;
    s.scene.Initialize();
    long deep = s.scene.ChannelOpen(KvGetLightingDepth(&s.scene), KvVector3(1, 1, 1));
    KvVector3 out = s.Whole(KvVector3(0, 0, 5), cells, 1, deep);
    ASSERT_EQ(cells.cells.size(), 1u);
    EXPECT_NEAR((out - white).Length(), 0.0, 1e-15);
  }
}

TEST(SphericalLightTest, CellShadowIsTraced) {
  SphereScene s(List({"position", KvVector3(0, 0, 10), "radius", 0.5}));
  Recorder &opaque = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 2, &opaque));
  s.scene.Initialize();
  double cell[4] = {0, 0, 1, 1};
  KvVector3 out;
  s.light->Emit(cell, KvVector3(0, 0, 0), out, 0, 1, 0);
  EXPECT_EQ(out, KvVector3(0, 0, 0));
  s.light->Emit(cell, KvVector3(0, 0, 0), out, 0, 0, 0);
  EXPECT_NEAR(out.x, KV_INV_PI, 1e-15);
  s.light->SetShadowsOff();
  s.light->Emit(cell, KvVector3(0, 0, 0), out, 0, 1, 0);
  EXPECT_NEAR(out.x, KV_INV_PI, 1e-15);
  // Beside the blocker the light gets through.
  s.light->SetShadowsOn();
  s.light->Emit(cell, KvVector3(20, 0, 10), out, 0, 1, 0);
  EXPECT_NEAR(out.x, KV_INV_PI, 1e-15);
}

TEST(SphericalLightTest, AdaptiveFormCoversTheCell) {
  SphereScene s;
  s.scene.Initialize();
  Cells cells;
  cells.at = KvVector3(0, 0, 3);
  KvVector3 out;
  s.light->Emit(0.0, 0.0, 1.0, 1.0, &cells, out, 0, 0);
  ASSERT_GE(cells.cells.size(), 4u);
  double area = 0;
  for (const auto &c : cells.cells)
    area += (c[2] - c[0]) * (c[3] - c[1]);
  // The pieces evaluated tile the domain (the quarters of the threshold
  // test included, which count their cell once more).
  EXPECT_GE(area, 1.0 - 1e-12);
  EXPECT_GT(out.x, 0.0);
  EXPECT_LT(out.x, KV_INV_PI * 1.000001);
}

TEST(SphericalLightTest, PhotonsFromTheCentre) {
  {
    // Only spherical lights: no energy in the scene, the minimum budget.
    SphereScene s(List({"position", KvVector3(1, 0, 0)}));
    Recorder &m = *new Recorder(&s.scene, 0.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &m));
    s.scene.Initialize();
    std::string log = Spawn(s.scene, 0);
    EXPECT_EQ(log.rfind("KvSphericalLight::Spawn()\n", 0), 0u);
    EXPECT_NE(log.find(FinalLine(128)), std::string::npos) << log;
    EXPECT_EQ(m.colors.size(), 128u);
    // From the centre: 9 to 11 away inside the ball of radius 10 about the origin.
    for (double d : m.distances) {
      EXPECT_GE(d, 9.0 - 1e-9);
      EXPECT_LE(d, 11.0 + 1e-9);
    }
  }
  {
    // Beside a light of almost no energy the share would near 2^31: the
    // budget's cap holds it, with a warning.
    SphereScene s;
    s.Light("point", List({"color", KvVector3(2e-7, 0, 0)}));
    Recorder &m = *new Recorder(&s.scene, 0.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &m));
    s.Default()->photonCount = 100;
    s.scene.Initialize();
    Spawn(s.scene, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message.rfind("photon budget ", 0), 0u) << reports[0].message;
    EXPECT_NE(reports[0].message.find(" lowered to 3200"), std::string::npos);
    // g = floor(sqrt(3200) / 2) = 28: 8 g^2 rays.
    EXPECT_EQ(m.colors.size(), 8u * 28 * 28);
  }
}
