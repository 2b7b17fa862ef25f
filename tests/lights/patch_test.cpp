// The patch light: corners, normal and wrapping, the light sample with its
// area share, cosine and shadow test, the adaptive subdivision seen through
// a recording integrator, Mesh, the photons per side, and the factory.
#include "lights/patch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "foundation/transform.h"
#include "lights/photon_emission.h"
#include "scene/light_integrator.h"
#include "scene/scene_functions.h"
#include "tests/lights/lights_fixture.h"
#include "scene/scene_proxy.h"
#include "tests/support/colours.h"

using namespace lighttest;

namespace {

const KvVector3 kC0(0, 0, 0), kC1(1, 0, 0), kC2(0, 1, 0), kC3(1, 1, 0);
const KvVector3 kBlack(0, 0, 0);

struct PatchScene : LightScene {
  KvAreaLight *light = nullptr;
  explicit PatchScene(const KvArgList &list = List({"position", kC0, kC1, kC2, kC3})) {
    light = Get<KvAreaLight>(Light("patch", list));
    // Preparing the scene registers the channel TAGs the light loop reads.
    scene.Initialize();
  }
  // The sample of a rectangle at p, drawn from a fixed rand() state.
  KvVector3 Sample(KvVector3 p, unsigned char flag = 0, std::array<double, 4> r = {0, 0, 1, 1}) {
    scene.Initialize();
    std::srand(7);
    KvVector3 out(9, 9, 9);
    light->Emit(r.data(), p, out, 0, flag, 0);
    return out;
  }
};

// Records every rectangle it is asked for; its colour is the light's sample
// or the given function of the rectangle.
class Recording : public KvLightIntegrator {
 public:
  bool hasPosition = false;
  KvVector3 position;
  std::function<KvVector3(const double *)> colour;
  mutable std::vector<std::array<double, 4>> calls;
  void Illumination(KvLight *light, double *s, KvVector3 &out, long channel,
                    unsigned char flag) const override {
    calls.push_back({s[0], s[1], s[2], s[3]});
    if (colour)
      out = colour(s);
    else
      light->Emit(s, position, out, channel, flag, 0);
  }
  bool HasPosition() const override { return hasPosition; }
  void GetPosition(KvVector3 &p) const override { p = position; }
  double Area() const {
    double a = 0;
    for (const auto &c : calls)
      a += (c[2] - c[0]) * (c[3] - c[1]);
    return a;
  }
};

// The light loop's call on the whole domain.
KvVector3 Loop(KvAreaLight *light, Recording &r, long channel = 0, unsigned char flag = 1) {
  double domain[4] = {0, 0, 1, 1};
  KvVector3 out(9, 9, 9);
  light->Emit(domain, &r, out, channel, flag);
  return out;
}

KvArgList Square(double side) {
  return List({"position", KvVector3(0, 0, 0), KvVector3(side, 0, 0), KvVector3(0, side, 0),
               KvVector3(side, side, 0)});
}

bool Finite(const KvVector3 &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

TEST(PatchLightTest, CornersNormalWrapAndShare) {
  PatchScene s;
  KvAreaLight &l = *s.light;
  EXPECT_EQ(l.GetNormal(), KvVector3(0, 0, 1));
  EXPECT_EQ(l.IsNormalValid(), 1);
  KvVector3 p, q;
  l.Interpolate(1.0, 1.0, p);
  EXPECT_EQ(p, kC3);
  l.Interpolate(1.25, -0.5, p);
  l.Interpolate(0.25, 0.5, q);
  EXPECT_EQ(p, q);
  l.Interpolate(2.0, -0.25, p);  // 2 wraps to 0, -0.25 to 0.75
  EXPECT_EQ(p, KvVector3(0, 0.75, 0));
  EXPECT_DOUBLE_EQ(l.AreaShare(0, 0, 0.5, 0.5), 0.25);
  EXPECT_DOUBLE_EQ(l.AreaShare(0, 0, 1, 1), 1.0);
  // A slanted parallelogram shares by area too.
  PatchScene slant(List({"position", KvVector3(0, 0, 0), KvVector3(2, 0, 0), KvVector3(1, 3, 1),
                         KvVector3(3, 3, 1)}));
  EXPECT_NEAR(slant.light->AreaShare(0, 0, 0.5, 0.5), 0.25, 1e-15);
  EXPECT_NEAR(slant.light->AreaShare(0.5, 0, 1, 1), 0.5, 1e-15);

  // Degenerate first triangles fall back to the others; a line has none.
  struct Case {
    KvVector3 c[4];
    KvVector3 normal;
    unsigned char valid;
  } cases[] = {
      {{kC0, kC0, kC2, kC3}, KvVector3(0, 0, -1), 1},     // c1 = c0: (c2 - c0) x (c3 - c0)
      {{kC0, kC1, kC1 * 2, kC3}, KvVector3(0, 0, 1), 1},  // c2 on the first edge
      {{kC0, kC1, kC1 * 2, kC1 * 3}, kBlack, 0},
  };
  for (const Case &c : cases) {
    PatchScene d(List({"position", c.c[0], c.c[1], c.c[2], c.c[3]}));
    EXPECT_EQ(d.light->GetNormal(), c.normal);
    EXPECT_EQ(d.light->IsNormalValid(), c.valid);
  }
}

TEST(PatchLightTest, SampleWeighsShareAndCosine) {
  PatchScene s;
  KvVector3 above = s.Sample(KvVector3(0.5, 0.5, 1));
  EXPECT_GT(above.x, 0.8 / M_PI);
  EXPECT_LE(above.x, 1.0 / M_PI);
  EXPECT_EQ(above.x, above.z);
  // The same point of the patch seen from behind: same magnitude two-sided.
  EXPECT_EQ(s.Sample(KvVector3(0.5, 0.5, -1)), above);
  // A quarter of the patch gives a quarter of the light, up to the cosine.
  KvVector3 quarter = s.Sample(KvVector3(0.5, 0.5, 100), 0, {0.5, 0.5, 1, 1});
  EXPECT_NEAR(quarter.x, 0.25 / M_PI, 1e-5);
  // One-sided: exactly black behind.
  s.light->SetType(1);
  EXPECT_EQ(s.Sample(KvVector3(0.5, 0.5, -1)), kBlack);
  EXPECT_EQ(s.Sample(KvVector3(0.5, 0.5, 1)), above);
  // A grazing point on the patch's own plane gets nothing.
  EXPECT_EQ(s.Sample(KvVector3(3, 0.5, 0)).x, 0.0);

  // Position and direction come from the rectangle's centre, and so does
  // the cosine at the emitter: a point straight over that centre gets the
  // rectangle's full share / pi, whatever rand() holds.
  double cell[4] = {0.5, 0.25, 1, 1};
  KvVector3 p, d;
  s.light->GetPosition(cell, p);
  s.light->GetDirection(cell, KvVector3(1, 1, 1), d);
  EXPECT_EQ(p, KvVector3(0.75, 0.625, 0));
  EXPECT_EQ(d, KvVector3(0.25, 0.375, 1));
  s.light->SetType(0);
  EXPECT_DOUBLE_EQ(s.Sample(KvVector3(0.75, 0.625, 0.01), 0, {0.5, 0.25, 1, 1}).x,
                   0.375 / M_PI);
}

TEST(PatchLightTest, PatchWithoutAreaLightsEveryDirection) {
  // The default light and the one-point form: no area, no normal.  The
  // share falls back to the parameters, so the light is a number.
  for (bool onePoint : {false, true}) {
    PatchScene s(onePoint ? List({"position", KvVector3(1, 2, 3), "color", KvVector3(2, 2, 2)})
                          : List({"color", KvVector3(2, 2, 2)}));
    KvVector3 at = onePoint ? KvVector3(1, 2, 3) : kBlack;
    EXPECT_EQ(s.light->IsNormalValid(), 0);
    for (KvVector3 dir : {KvVector3(0, 0, 1), KvVector3(0, 0, -1), KvVector3(1, -1, 0)}) {
      EXPECT_EQ(s.Sample(at + dir), KvVector3(2, 2, 2) * KV_INV_PI);
      EXPECT_EQ(s.Sample(at + dir, 0, {0, 0, 0.5, 0.5}), KvVector3(2, 2, 2) * (0.25 * KV_INV_PI));
    }
    // Whatever its type, such a light shines all round.
    s.light->SetType(1);
    EXPECT_EQ(s.Sample(at + KvVector3(0, 0, -1)), KvVector3(2, 2, 2) * KV_INV_PI);
    double e = 0;
    s.light->GetProperty((char *)"energy", e);
    EXPECT_DOUBLE_EQ(e, 8 * std::sqrt(3.0));
    // Through the light loop with the default settings.
    Recording r;
    r.hasPosition = true;
    r.position = at + KvVector3(0.3, 0, 2);
    KvVector3 sum = Loop(s.light, r);
    EXPECT_TRUE(Finite(sum));
    EXPECT_NEAR(sum.x, 2 * KV_INV_PI, 1e-12);
  }
}

TEST(PatchLightTest, EnergyDecayAndShadowSwitches) {
  PatchScene s;
  double e = 0, d = 0, other = -3;
  s.light->GetProperty((char *)"energy", e);
  EXPECT_EQ(e, 6.928203230275509);
  s.light->SetType(1);
  s.light->GetProperty((char *)"energy", e);
  EXPECT_EQ(e, 6.928203230275509 / 2);
  s.light->SetType(7);  // every type but 1 is two-sided
  s.light->GetProperty((char *)"energy", e);
  EXPECT_EQ(e, 6.928203230275509);
  s.light->GetProperty((char *)"decay", d);
  s.light->GetProperty((char *)"Energy", other);
  EXPECT_EQ(d, 2.0);
  EXPECT_EQ(other, -3);
  EXPECT_EQ(s.light->GetDimensions(), 2);
  s.light->SetShadowsOff();
  EXPECT_EQ(s.light->HasShadows(), 1);

  // A translucent ball between patch and point: two surfaces at 0.5 each
  // when tested with flag 1; nothing is traced with flag 0, the shadows
  // flag off or shadows off globally; flag 2 asks the media only.
  for (int which = 0; which < 5; ++which) {
    PatchScene p;
    Recorder &m = *new Recorder(&p.scene, 0.5);
    p.Add(new Ball(&p.scene, KvVector3(0.5, 0.5, 3), 1, &m));
    if (which == 1)
      p.light->SetShadowsOff();
    if (which == 2)
      p.Default()->shadowsOn = 0;
    unsigned char flag = which == 3 ? 0 : which == 4 ? 2 : 1;
    KvVector3 unshadowed = p.Sample(KvVector3(0.5, 0.5, 6), 0);
    KvVector3 out = p.Sample(KvVector3(0.5, 0.5, 6), flag);
    EXPECT_NEAR(out.x, unshadowed.x * (which == 0 ? 0.25 : 1.0), 1e-15) << which;
    EXPECT_EQ(m.shadows, which == 0 ? 2 : 0) << which;
    EXPECT_EQ(p.scene.PathDepth(0), -1);
  }
  // A light inside a ball starts its shadow rays in the ball's medium.
  PatchScene inside;
  Recorder &m = *new Recorder(&inside.scene, 0.5);
  inside.Add(new Ball(&inside.scene, KvVector3(0.5, 0.5, 0), 2, &m));
  KvVector3 out = inside.Sample(KvVector3(0.5, 0.5, 5), 1);
  EXPECT_EQ(inside.light->GetOuterMaterials().GetSize(), 1);
  EXPECT_NEAR(out.x, inside.Sample(KvVector3(0.5, 0.5, 5), 0).x * 0.5, 1e-15);
}

TEST(PatchSubdivisionTest, OneCallWhereThePathMayNotSubdivide) {
  for (int which = 0; which < 3; ++which) {
    PatchScene s(Square(2.5));
    long channel = s.scene.ChannelOpen(which == 0 ? 4 : 0, KvVector3(1, 1, 1));
    if (which == 1)
      KvSetRadDepth(&s.scene, channel, 1);
    if (which == 2)
      KvSetRadEvaluation(&s.scene, 1);
    Recording r;
    r.colour = [](const double *) { return KvVector3(1, 2, 3); };
    EXPECT_EQ(Loop(s.light, r, channel), KvVector3(1, 2, 3));
    ASSERT_EQ(r.calls.size(), 1u) << which;
    EXPECT_EQ(r.calls[0], (std::array<double, 4>{0, 0, 1, 1}));
    KvInstanceArray<KvLightElement> elements;
    s.light->Mesh(elements, &r, channel);
    ASSERT_EQ(elements.GetSize(), 1);
    EXPECT_EQ(elements[0].light, s.light);
    EXPECT_EQ(elements[0].domain[2], 1.0);
  }
}

TEST(PatchSubdivisionTest, EdgeBoundsThresholdAndWeight) {
  struct Case {
    double threshold, weight;
    size_t calls;
  } cases[] = {
      // Edges 2.5 against 2 x 1.0: four quarters, each evaluated in quarters.
      {0.02, 1.0, 16},
      // Without a lighting test: halved until every piece is at most 1.0.
      {0.0, 1.0, 16},
      // Half the weight doubles the bounds: one level of quarters.
      {0.02, 0.5, 4},
      {0.0, 0.5, 4},
  };
  for (const Case &c : cases) {
    PatchScene s(Square(2.5));
    s.Default()->lightingThreshold = c.threshold;
    long channel = s.scene.ChannelOpen(0, KvVector3(c.weight, c.weight, c.weight));
    Recording r;
    r.colour = [](const double *q) { return KvVector3(q[0], q[1], 1); };
    KvVector3 sum = Loop(s.light, r, channel);
    EXPECT_EQ(r.calls.size(), c.calls) << c.threshold << " " << c.weight;
    // The pieces tile the square, each evaluated once.
    EXPECT_DOUBLE_EQ(r.Area(), 1.0);
    EXPECT_EQ(sum.z, static_cast<double>(c.calls));
    std::sort(r.calls.begin(), r.calls.end());
    EXPECT_EQ(std::unique(r.calls.begin(), r.calls.end()), r.calls.end());
  }
  // Mesh: a square of side 3 and bounds 1.0: 3 -> 1.5 -> 0.75.
  PatchScene s(Square(3));
  Recording r;
  KvInstanceArray<KvLightElement> elements;
  s.light->Mesh(elements, &r, 0);
  ASSERT_EQ(elements.GetSize(), 16);
  EXPECT_TRUE(r.calls.empty());
  double area = 0;
  for (long i = 0; i < elements.GetSize(); ++i) {
    const double *d = elements[i].domain;
    EXPECT_EQ(d[2] - d[0], 0.25);
    EXPECT_EQ(d[3] - d[1], 0.25);
    area += (d[2] - d[0]) * (d[3] - d[1]);
  }
  EXPECT_EQ(area, 1.0);
}

TEST(PatchSubdivisionTest, AnglesAndLightingDifferences) {
  // A unit patch seen from 6 above: each edge subtends about 9.5 degrees,
  // between 6 and 18: one level of quarters.
  for (unsigned char flag : {0, 1}) {
    PatchScene s;
    Recording r;
    r.hasPosition = true;
    r.position = KvVector3(0.5, 0.5, 6);
    // Dark on one half along u: a shadow boundary the test may follow.
    r.colour = [](const double *q) { return KvVector3(q[0] < 0.5 ? 0.0 : 1.0, 0, 0); };
    Loop(s.light, r, 0, flag);
    if (flag == 0) {
      EXPECT_EQ(r.calls.size(), 4u);
    } else {
      // The halves along u are cut again: 4 + 2 x 4 evaluations.
      EXPECT_EQ(r.calls.size(), 12u);
      EXPECT_DOUBLE_EQ(r.Area(), 2.0);
    }
  }
  // From far away one level of quarters, and their sample sum is the light.
  PatchScene s;
  Recording r;
  r.hasPosition = true;
  r.position = KvVector3(0.5, 0.5, 100);
  std::srand(3);
  KvVector3 sum = Loop(s.light, r);
  EXPECT_EQ(r.calls.size(), 4u);
  EXPECT_NEAR(sum.x, KV_INV_PI, 1e-4);
}

TEST(PatchSubdivisionTest, PointsOnThePatchEnd) {
  const KvVector3 mid(0.5, 0, 0);
  struct Case {
    KvArgList list;
    KvVector3 point;
    bool degenerate;
  } cases[] = {
      // A corner, the centre and an edge of the patch, a point just above
      // the centre.
      {List({"position", kC0, kC1, kC2, kC3}), kC0, false},
      {List({"position", kC0, kC1, kC2, kC3}), kC3, false},
      {List({"position", kC0, kC1, kC2, kC3}), KvVector3(0.5, 0.5, 0), false},
      {List({"position", kC0, kC1, kC2, kC3}), mid, false},
      {List({"position", kC0, kC1, kC2, kC3}), KvVector3(0.5, 0.5, 1e-9), false},
      // Collapsed patches seen from their own points: a point, a line, a
      // triangle from its collapsed edge.
      {List({}), kC0, true},
      {List({"position", kC0, kC1, kC0, kC1}), mid, true},
      {List({"position", kC0, kC1, kC2, kC2}), kC2, true},
  };
  for (double threshold : {0.02, 0.0}) {
    for (const Case &c : cases) {
      PatchScene s(c.list);
      s.Default()->lightingThreshold = threshold;
      Recording r;
      r.hasPosition = true;
      r.position = c.point;
      r.colour = [](const double *) { return KvVector3(0, 0, 1); };
      Loop(s.light, r);
      EXPECT_LT(r.calls.size(), 20000u) << c.point.x << " " << c.point.y;
      // Without the lighting test no evaluation is dropped: the pieces tile.
      if (threshold == 0.0) {
        EXPECT_NEAR(r.Area(), 1.0, 1e-12);
      }
      KvInstanceArray<KvLightElement> elements;
      s.light->Mesh(elements, &r, 0);
      EXPECT_LT(elements.GetSize(), 20000);
      if (!c.degenerate) {
        EXPECT_GT(elements.GetSize(), 16);
      }
    }
  }
  // A patch collapsed onto one point is not cut at all.
  PatchScene s(List({}));
  Recording r;
  r.hasPosition = true;
  Loop(s.light, r);
  EXPECT_EQ(r.calls.size(), 4u);
}

namespace {

// A patch light in the middle of a closed room (a ball of radius 10).
struct Room : PatchScene {
  Recorder *walls;
  explicit Room(const KvArgList &list = List({"position", kC0, kC1, kC2, kC3})) : PatchScene(list) {
    walls = new Recorder(&scene, 1.0);
    Add(new Ball(&scene, KvVector3(0.5, 0.5, 0), 10, walls));
    scene.Initialize();
  }
  KvVector3 Power() const {
    KvVector3 sum;
    for (const KvVector3 &c : walls->colors)
      sum = sum + c;
    return sum;
  }
};

std::string Progress(long count, bool erase) {
  return (erase ? "\r                    \r" : "") + std::string("\rphoton ") +
         std::to_string(count) + " / ";
}

}  // namespace

TEST(PatchPhotonTest, BudgetPerSideInAClosedRoom) {
  Room two;
  std::string err = Spawn(two.scene, 0);
  EXPECT_EQ(err.substr(0, 22), "KvPatchLight::Spawn()\n");
  EXPECT_EQ(err.substr(22, Progress(0, true).size() + 6), Progress(0, true) + "148996");
  // The front side erases before each line, the back side does not; the
  // back side counts on from the front's photons, so that the line ends at
  // the light's count.
  std::string frontEnd = Progress(148996, true) + "148996";
  std::string backEnd = Progress(297992, false) + "297992\n";
  EXPECT_NE(err.find(frontEnd + Progress(148996, true) + "297992" + Progress(149768, false)),
            std::string::npos);
  EXPECT_EQ(err.substr(err.size() - backEnd.size()), backEnd);
  EXPECT_EQ(two.walls->colors.size(), 2u * 148996);
  // Every photon carries colour / (4 g^2); the sides carry the colour each.
  KvVector3 power = two.Power();
  EXPECT_NEAR(power.x, 2.0, 0.01);
  EXPECT_TRUE(reports.empty());

  Room one(List({"position", kC0, kC1, kC2, kC3, "type", "one-sided"}));
  err = Spawn(one.scene, 0);
  EXPECT_EQ(one.walls->colors.size(), 298116u);
  std::string last = Progress(298116, true) + "298116\n";
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  EXPECT_NEAR(one.Power().x, 1.0, 0.01);
}

TEST(PatchPhotonTest, OpenSkySideShootsTheMinimum) {
  // A floor below the patch: the front faces open sky, the back the floor.
  LightScene s;
  Recorder &floor = *new Recorder(&s.scene, 1.0);
  s.Add(new Sheet(&s.scene, -1.0, &floor));
  s.Default()->photonCount = 3000;
  long h = s.Light("patch", List({"position", kC0, kC1, kC2, kC3}));
  s.scene.Initialize();
  std::string err = Spawn(s.scene, h);
  // Front: 4 rows of 16 cells, all missing; back: the whole budget (3000 /
  // 2 per side with f = 1 gives g = 19).
  EXPECT_NE(err.find(Progress(64, true) + "64" + Progress(64, true) + "1508"), std::string::npos);
  EXPECT_EQ(floor.colors.size(), 1444u);
}

TEST(PatchPhotonTest, DecayShareAndPatchesWithoutArea) {
  struct Case {
    double decay;
    double power;  // colour x distance^power is constant
  } cases[] = {{2.0, 0.0}, {1.0, -1.0}, {3.0, 1.0}};
  for (const Case &c : cases) {
    LightScene s;
    Recorder &floor = *new Recorder(&s.scene, 1.0);
    s.Add(new Sheet(&s.scene, -1.0, &floor));
    s.Default()->photonCount = 3000;
    long h = s.Light("patch", List({"position", kC0, kC1, kC2, kC3, "decay", c.decay}));
    Spawn(s.scene, h);
    ASSERT_EQ(floor.colors.size(), 1444u);
    // decay 2: colour x ratio / (4 g^2) whatever the distance.
    double expected = 1.0 / 1444;
    for (size_t i = 0; i < floor.colors.size(); i += 13)
      EXPECT_NEAR(floor.colors[i].x * std::pow(floor.distances[i], c.power), expected,
                  expected / 100);
  }
  // The quarter [0, 0.5]^2 of the patch: its share of the photons and of
  // the power.
  Room quarter;
  long channel = quarter.scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  testing::internal::CaptureStderr();
  quarter.light->Spawn(0, 0, 0.5, 0.5, channel);
  std::string err = testing::internal::GetCapturedStderr();
  quarter.scene.ChannelClose(channel);
  EXPECT_NE(err.find(Progress(0, true) + "36864"), std::string::npos);  // g = 96
  EXPECT_NEAR(quarter.Power().x, 0.5, 0.005);

  // A patch without area shoots all round with the energy of a point
  // light: 4 |colour| in all; every photon is a number.
  for (bool onePoint : {false, true}) {
    Room point(onePoint ? List({"position", KvVector3(0.5, 0.5, 0), "type", "one-sided"})
                        : List({}));
    point.Default()->photonCount = 20400;  // 10200 per side: g = 50
    Spawn(point.scene, 0);
    ASSERT_EQ(point.walls->colors.size(), 2u * 4 * 50 * 50);
    for (const KvVector3 &c : point.walls->colors)
      ASSERT_TRUE(Finite(c));
    EXPECT_NEAR(point.Power().x, 4.0, 0.04);
  }
}

TEST(PatchFactoryTest, FormsAndDefaults) {
  LightScene s;
  KvAreaLight *d = s.Get<KvAreaLight>(s.scene.NewLight("patch", List({})));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetColor(), KvVector3(1, 1, 1));
  EXPECT_EQ(d->GetType(), 0);
  EXPECT_EQ(d->GetDecay(), 2.0);
  EXPECT_EQ(d->GetShadows(), 1);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(d->GetCorner(k), kBlack);
  EXPECT_EQ(d->IsNormalValid(), 0);

  // Corners follow the current transform; unset ones stay at the origin.
  KvTransform up;
  up.Translation(KvVector3(0, 0, 5));
  s.scene.TransformBegin(up);
  KvVector3 p(1, 2, 3), q(4, 5, 6), r(7, 8, 9), z(0, 0, 5);
  KvVector3 p5 = p + z, o = kBlack;
  struct Case {
    KvArgList list;
    std::vector<std::string> messages;
    KvVector3 corners[4];
    unsigned char type;
  } cases[] = {
      {List({"position", kC0, kC1, kC2, kC3, "color", KvVector3(2, 1, 0), "decay", 1.0, "shadows",
             256L}),
       {},
       {kC0 + z, kC1 + z, kC2 + z, kC3 + z},
       0},
      {List({"color", KvVector3(2, 1, 0), "position", p}), {}, {p5, p5, p5, p5}, 0},
      {List({"position", p, "type", "one-sided"}), {}, {p5, p5, p5, p5}, 1},
      {List({"position", p, q, r}),
       {"wrong type for parameter id", "wrong type for parameter id"},
       {p5, p5, p5, p5},
       0},
      {List({"type", "two-sided", "type", 1L}), {}, {o, o, o, o}, 1},
      {List({"type", 7L}), {}, {o, o, o, o}, 7},
      {List({"type", "one-sided", "type", "One-sided", "decay", 3.0}),
       {"wrong string for \"type\" parameter"},
       {o, o, o, o},
       1},
  };
  for (const Case &c : cases) {
    reports.clear();
    KvAreaLight *l = s.Get<KvAreaLight>(s.scene.NewLight("patch", c.list));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Messages(), c.messages);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(l->GetCorner(k), c.corners[k]) << k;
    EXPECT_EQ(l->GetType(), c.type);
  }
  s.scene.TransformEnd();
  KvAreaLight *l = s.Get<KvAreaLight>(s.scene.GetLightCount() - 7);
  EXPECT_EQ(l->GetColor(), KvVector3(2, 1, 0));
  EXPECT_EQ(l->GetDecay(), 1.0);
  EXPECT_EQ(l->GetShadows(), 0);
  EXPECT_EQ(l->GetNormal(), KvVector3(0, 0, 1));
  EXPECT_EQ(s.Get<KvAreaLight>(s.scene.GetLightCount() - 1)->GetDecay(), 3.0);

  // Xform moves the corners and turns the normal without renormalising.
  KvTransform scale;
  scale.Scaling(KvVector3(2, 2, 2));
  l->Xform(scale);
  EXPECT_EQ(l->GetCorner(3), KvVector3(2, 2, 10));
  EXPECT_EQ(l->GetNormal(), KvVector3(0, 0, 2));
}

TEST(PatchFactoryTest, BadListsReportAndResume) {
  struct Case {
    KvArgList list;
    std::vector<std::string> messages;
  } cases[] = {
      {List({"decay", 2L}), {"wrong type for \"decay\" parameter", "wrong type for parameter id"}},
      {List({"type", 1.0}), {"wrong type for \"type\" parameter", "wrong type for parameter id"}},
      {List({"type", "sideways"}), {"wrong string for \"type\" parameter"}},
      {List({"shadows", 1.0}),
       {"wrong type for \"shadows\" parameter", "wrong type for parameter id"}},
      {List({"color", 1L}), {"wrong type for \"color\" parameter", "wrong type for parameter id"}},
      {List({"position", "color", KvVector3(0, 1, 0)}), {"wrong type for \"position\" parameter"}},
      {List({"position"}), {"wrong type for \"position\" parameter"}},
      {List({"size", 1.0}), {"unknown parameter size\n", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    LightScene s;
    EXPECT_EQ(s.scene.NewLight("patch", c.list), 0);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &r : reports) {
      EXPECT_EQ(r.location, "KvPatchLightFactory::Create()");
      EXPECT_EQ(r.level, 1);
    }
  }
}

namespace {

// Form factor from a point to a rectangle a x b parallel to its surface, at
// height h over one of the rectangle's corners.
double CornerFormFactor(double a, double b, double h) {
  double x = a / h, y = b / h;
  return (x / std::sqrt(1 + x * x) * std::atan(y / std::sqrt(1 + x * x)) +
          y / std::sqrt(1 + y * y) * std::atan(x / std::sqrt(1 + y * y))) /
         (2 * M_PI);
}

// A 2 x 2 "patch" light 1 unit over a white "diffuse" floor (the plane
// y = 0, the lamp at y = -1), seen straight on from y = -3 at n x n, every
// setting at its default: the floor's colours, row by row.
std::vector<KvVector3> LampOverFloor(long n) {
  reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  scene.LightOn(scene.NewLight(
      "patch", List({"position", KvVector3(-1, -1, -1), KvVector3(1, -1, -1),
                     KvVector3(-1, -1, 1), KvVector3(1, -1, 1), "color", KvVector3(4, 4, 4)})));
  scene.MaterialBegin(
      scene.NewMaterial("diffuse", List({"kr", KvVector3(1, 1, 1), "radiosity", 0L})));
  scene.AddObject(scene.NewObject(
      "patch", List({"points", KvVector3(-4, 0, -4), KvVector3(4, 0, -4), KvVector3(-4, 0, 4),
                     KvVector3(4, 0, 4)})));
  scene.MaterialEnd();
  return kvtest::RenderColours(scene, KvVector3(0, -3, 0), KvVector3(0, 0, 0),
                               2 * std::atan(2.0 / 3.0), n, n);
}

}  // namespace

// A square lamp over a floor lights a pool as symmetric as itself: every
// term of a piece's light (distance, the way to the floor, both cosines)
// is taken at one point of the piece, its centre.  Under the centre the
// floor gets the lamp's colour x the rectangle's form factor / its area.
TEST(PatchLightRenderTest, ASymmetricLampLightsASymmetricPool) {
  const long n = 31, c = n / 2;
  const std::vector<KvVector3> floor = LampOverFloor(n);
  ASSERT_TRUE(reports.empty()) << reports[0].message;
  ASSERT_EQ(floor.size(), size_t(n * n));
  auto at = [&](long i, long j) { return floor[size_t(j * n + i)].x; };
  // Four quarter rectangles of 1 x 1, 1 unit up, meet over the centre;
  // the lamp's colour 4 spreads over its area 4.
  const double formFactor = 4 * CornerFormFactor(1, 1, 1);
  const double expected = 4.0 * formFactor / 4.0;
  EXPECT_NEAR(at(c, c), expected, 0.01 * expected);
  // Pixel by pixel up to the camera's jitter (about 1%); the halves of the
  // pool, where the jitter averages out, to 0.5%.
  double worst = 0, left = 0, right = 0, top = 0, bottom = 0;
  for (long j = 0; j < n; ++j)
    for (long i = 0; i < n; ++i) {
      const double a = at(i, j);
      ASSERT_GT(a, 0.0);
      worst = std::fmax(worst, std::fabs(a - at(n - 1 - i, j)) / a);
      worst = std::fmax(worst, std::fabs(a - at(i, n - 1 - j)) / a);
      if (i != c)
        (i < c ? left : right) += a;
      if (j != c)
        (j < c ? top : bottom) += a;
    }
  EXPECT_LT(worst, 0.04);
  EXPECT_NEAR(left / right, 1.0, 0.005);
  EXPECT_NEAR(top / bottom, 1.0, 0.005);
}
