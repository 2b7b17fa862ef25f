// The conic light: the cone fall-off of its sample, the shadow switches and
// filters, "energy", the cone tests of the light grid, the factory walk,
// and the photons over the cone's cap.
#include "lights/conic.h"

#include <cmath>

#include "foundation/transform.h"
#include "lights/light_grid.h"
#include "lights/photon_emission.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

struct ConicScene : LightScene {
  KvConicLight *light = nullptr;
  explicit ConicScene(const KvArgList &list = List({})) {
    light = Get<KvConicLight>(Light("conic", list));
  }
  KvVector3 Sample(KvVector3 p, unsigned char flag = 1) {
    scene.Initialize();
    KvVector3 out(9, 9, 9);
    light->Emit(nullptr, p, out, 0, flag, 0);
    return out;
  }
};

// A point at `angle` from the +y axis, 5 away from the origin.
KvVector3 At(double angle) { return KvVector3(std::sin(angle), std::cos(angle), 0) * 5.0; }

const KvVector3 kBlack(0, 0, 0);

}  // namespace

TEST(ConicLightTest, ConeFallOff) {
  const double third = M_PI / 3;
  struct Case {
    KvArgList list;
    KvVector3 point;
    double expected;  // times 1/pi
  } cases[] = {
      // Defaults: inner 0, outer pi/2, exponent 1.
      {List({}), At(0), 1.0},
      {List({}), At(third), 0.5},
      {List({}), At(M_PI / 2), 0.0},
      {List({}), At(2.0), 0.0},
      {List({}), KvVector3(0, 0.0009, 0), 0.0},  // within 1e-3 of the apex
      // Inner = outer: a hard edge.
      {List({"angle", 0.5, 0.5}), At(0.49), 1.0},
      {List({"angle", 0.5, 0.5}), At(0.51), 0.0},
      // An outer angle of 0 leaves only its own edge, the axis: black.
      {List({"angle", 0.0, 0.0}), At(0), 0.0},
      // Inner wider than outer: dark everywhere.
      {List({"angle", 1.0, 0.5}), At(0), 0.0},
      {List({"angle", 1.0, 0.5}), At(0.3), 0.0},
      // Between the cones: the smoothstep, raised to the exponent.
      {List({"angle", third, M_PI / 2}), At(third / 2), 1.0},
      {List({"exponent", 0.0}), At(third), 1.0},
      {List({"exponent", 2.0}), At(third), 0.25},
  };
  for (const Case &c : cases) {
    ConicScene s(c.list);
    KvVector3 out = s.Sample(c.point, 0);
    EXPECT_NEAR(out.x, c.expected * KV_INV_PI, 1e-15) << c.point.x << " " << c.point.y;
    EXPECT_EQ(out.x, out.z);
  }
  // A zero axis, which only the setter takes, lights nothing.
  ConicScene zero;
  zero.light->SetDirection(KvVector3(0, 0, 0));
  EXPECT_EQ(zero.Sample(At(0), 0).x, 0.0);
  ConicScene s;
  EXPECT_EQ(s.Sample(At(0)), KvVector3(1, 1, 1) * 0.3183098861837907);
  EXPECT_NEAR(s.Sample(At(third)).x, 0.15915494309189535, 1e-15);
}

TEST(ConicLightTest, ShadowsFilterThroughTheSharedTrace) {
  // A translucent ball on the axis: two surfaces at 0.5 each.
  for (int which = 0; which < 4; ++which) {
    ConicScene s(List({"color", KvVector3(1, 0, 0)}));
    Recorder &m = *new Recorder(&s.scene, 0.5);
    s.Add(new Ball(&s.scene, KvVector3(0, 5, 0), 1, &m));
    if (which == 1)
      s.light->SetShadowsOff();
    if (which == 2)
      s.Default()->shadowsOn = 0;
    KvVector3 out = s.Sample(KvVector3(0, 10, 0), which == 3 ? 0 : 1);
    EXPECT_NEAR(out.x, (which == 0 ? 0.25 : 1.0) * KV_INV_PI, 1e-15) << which;
    EXPECT_EQ(m.shadows, which == 0 ? 2 : 0);
    EXPECT_EQ(s.scene.PathDepth(0), -1);
  }
  // Inside the ball the shadow ray starts in the ball's medium: one
  // crossing on the way out.
  ConicScene s;
  Recorder &m = *new Recorder(&s.scene, 0.5);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &m));
  EXPECT_NEAR(s.Sample(KvVector3(0, 4, 0)).y, 0.5 * KV_INV_PI, 1e-15);
  EXPECT_EQ(s.light->GetOuterMaterials().GetSize(), 1);
}

TEST(ConicLightTest, EnergyAndProperties) {
  struct Case {
    double outer, energy;
  } cases[] = {{M_PI / 2, 3.4641016151377544}, {M_PI / 3, std::sqrt(3.0)}, {0.0, 0.0}};
  for (const Case &c : cases) {
    ConicScene s(List({"angle", 0.0, c.outer}));
    double e = -1;
    s.light->GetProperty((char *)"energy", e);
    EXPECT_NEAR(e, c.energy, 1e-15) << c.outer;
  }
  ConicScene s(List({"decay", 1.5}));
  double d = 0, other = -7;
  s.light->GetProperty((char *)"decay", d);
  s.light->GetProperty((char *)"energy\n", other);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(other, -7);
  KvVector3 dir;
  s.light->GetDirection(nullptr, KvVector3(1, 2, 3), dir);
  EXPECT_EQ(dir, KvVector3(1, 2, 3));
}

TEST(ConicLightTest, ConeTests) {
  // Apex at the origin, axis +y.
  struct Case {
    double outer;
    KvVector3 center;
    double radius;
    bool meets;
  } cases[] = {
      {M_PI / 2, KvVector3(0, 0, 0), 0.5, true},      // around the apex
      {M_PI / 2, KvVector3(0, -0.5, 0), 2.0, true},   // apex inside, centre behind
      {M_PI / 2, KvVector3(0, -3, 0), 1.0, false},    // wholly behind
      {M_PI / 2, KvVector3(100, 0.5, 0), 1.0, true},  // just in front, far aside
      {0.2, KvVector3(0, 50, 0), 1.0, true},
      {0.2, KvVector3(30, 50, 0), 1.0, false},
      {0.2, KvVector3(10.5, 50, 0), 1.0, true},  // the side widened by the radius
      // Wider than a half-space: everything in front is lit, so kept.
      {2.0, KvVector3(0, 100, 0), 1.0, true},
      {2.0, KvVector3(80, 5, -40), 1.0, true},
      {2.0, KvVector3(0, -3, 0), 1.0, false},
  };
  for (const Case &c : cases) {
    ConicScene s(List({"angle", 0.0, c.outer}));
    EXPECT_EQ(s.light->IntersectSphere(c.center, c.radius), c.meets)
        << c.outer << " " << c.center.x << " " << c.center.y;
    // The box test asks the sphere around the box.
    double h = c.radius / std::sqrt(3.0);
    KvVector3 half(h, h, h);
    EXPECT_EQ(s.light->IntersectBox(c.center - half, c.center + half), c.meets);
  }
}

TEST(ConicLightTest, WideConesAreListedInTheCellsInFront) {
  for (double outer : {2.0, 0.3}) {
    LightScene s;
    Recorder &m = *new Recorder(&s.scene, 1.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &m));
    s.Add(new Ball(&s.scene, KvVector3(40, 40, 40), 1, &m));
    long h = s.Light("conic", List({"position", KvVector3(0, 20, 0), "angle", 0.0, outer}));
    s.scene.Initialize();
    KvLightGrid grid(&s.scene);
    KvPointerArray<KvLight *> *lights;
    KvTHashTable<long> *set;
    // A cell far in front of the apex and off the axis.
    grid.Get(KvVector3(40, 35, 5), &lights, &set);
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->GetSize(), outer > 1 ? 1 : 0) << outer;
    if (outer > 1) {
      EXPECT_EQ((*lights)[0], s.scene.GetLight(h));
    }
    // Wholly behind the apex plane: never.
    grid.Get(KvVector3(40, -1, 40), &lights, &set);
    ASSERT_NE(lights, nullptr);
    EXPECT_EQ(lights->GetSize(), 0);
  }
}

TEST(ConicFactoryTest, ParametersAndDefaults) {
  LightScene s;
  KvConicLight *d = s.Get<KvConicLight>(s.scene.NewLight("conic", List({})));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetColor(), KvVector3(1, 1, 1));
  EXPECT_EQ(d->GetPositionValue(), KvVector3(0, 0, 0));
  EXPECT_EQ(d->GetDirectionValue(), KvVector3(0, 1, 0));
  EXPECT_EQ(d->GetInnerCosine(), 1.0);
  EXPECT_EQ(d->GetOuterCosine(), 0.0);
  EXPECT_EQ(d->GetExponent(), 1.0);
  EXPECT_EQ(d->GetDecay(), 2.0);
  EXPECT_EQ(d->HasShadows(), 1);
  EXPECT_EQ(d->GetDimensions(), 0);

  // In a rotated, moved frame: +y of the frame is world +z.
  KvTransform t, r, m;
  r.RotationAroundX(M_PI / 2);
  m.Translation(KvVector3(0, 0, 5));
  t = m * r;
  s.scene.TransformBegin(t);
  KvConicLight *l = s.Get<KvConicLight>(
      s.scene.NewLight("conic", List({"color", KvVector3(2, 1, 0), "position", KvVector3(1, 0, 0),
                                      "direction", KvVector3(0, 3, 0), "angle", 0.2, 0.5,
                                      "exponent", 3.0, "decay", 1.0, "shadows", 256L})));
  KvConicLight *framed = s.Get<KvConicLight>(s.scene.NewLight("conic", List({})));
  s.scene.TransformEnd();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(l->GetColor(), KvVector3(2, 1, 0));
  EXPECT_NEAR((l->GetPositionValue() - KvVector3(1, 0, 5)).Length(), 0, 1e-15);
  EXPECT_NEAR((l->GetDirectionValue() - KvVector3(0, 0, 1)).Length(), 0, 1e-15);
  EXPECT_EQ(l->GetInnerCosine(), std::cos(0.2));
  EXPECT_EQ(l->GetOuterCosine(), std::cos(0.5));
  EXPECT_EQ(l->GetExponent(), 3.0);
  EXPECT_EQ(l->GetDecay(), 1.0);
  EXPECT_EQ(l->HasShadows(), 0);
  EXPECT_NEAR((framed->GetDirectionValue() - KvVector3(0, 0, 1)).Length(), 0, 1e-15);
  EXPECT_NEAR((framed->GetPositionValue() - KvVector3(0, 0, 5)).Length(), 0, 1e-15);

  // Xform moves the apex and turns the axis without renormalising.
  KvTransform scale;
  scale.Scaling(KvVector3(2, 2, 2));
  d->Xform(scale);
  EXPECT_EQ(d->GetDirectionValue(), KvVector3(0, 2, 0));
}

TEST(ConicFactoryTest, BadListsReportAndResume) {
  struct Case {
    KvArgList list;
    std::vector<std::string> messages;
  } cases[] = {
      {List({"angle", 0.2, 1L}),
       {"wrong types for \"angle\" parameter", "wrong type for parameter id",
        "wrong type for parameter id"}},
      {List({"angle", 0.2}),
       {"wrong types for \"angle\" parameter", "wrong type for parameter id"}},
      {List({"shadows", 1.0}),
       {"wrong type for \"shadows\" parameter", "wrong type for parameter id"}},
      {List({"exponent", 2L}),
       {"wrong type for \"exponent\" parameter", "wrong type for parameter id"}},
      {List({"direction", "color", KvVector3(0, 1, 0)}),
       {"wrong type for \"direction\" parameter"}},
      {List({"spread", 1.0}), {"unknown parameter spread\n", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    LightScene s;
    EXPECT_EQ(s.scene.NewLight("conic", c.list), 0);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &r : reports) {
      EXPECT_EQ(r.location, "KvConicLightFactory::Create()");
      EXPECT_EQ(r.level, 1);
    }
  }
}

TEST(ConicPhotonTest, CoveredConeShootsTheBudget) {
  struct Case {
    long count, photons;
  } cases[] = {{1000, 60 * 15}, {0, 64}};
  for (const Case &c : cases) {
    LightScene s;
    Recorder &walls = *new Recorder(&s.scene, 1.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
    s.Default()->photonCount = c.count;
    long h = s.Light("conic", List({"color", KvVector3(1, 0.5, 0.25)}));
    s.scene.Initialize();
    EXPECT_EQ(Spawn(s.scene, h), "KvConicLight::Spawn()\n" + FinalLine(c.photons));
    ASSERT_EQ(walls.colors.size(), static_cast<size_t>(c.photons));
    EXPECT_TRUE(reports.empty());
  }
  // Photon power: the fall-off at the photon's direction x the cell's solid
  // angle / pi; the photons stay in the front hemisphere.
  LightScene s;
  Recorder &walls = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
  s.Default()->photonCount = 1000;
  long h = s.Light("conic", List({"angle", 0.0, M_PI / 2}));
  Spawn(s.scene, h);
  double cell = 2 * M_PI / 900;
  double brightest = 0;
  for (size_t i = 0; i < walls.colors.size(); ++i) {
    EXPECT_LE(walls.colors[i].x, cell / M_PI * 1.01);
    brightest = std::max(brightest, walls.colors[i].x);
  }
  EXPECT_GT(brightest, cell / M_PI * 0.98);
  // The same scene shoots the same photons.
  std::vector<KvVector3> first = walls.colors;
  walls.colors.clear();
  Spawn(s.scene, h);
  EXPECT_EQ(walls.colors, first);
}

TEST(ConicPhotonTest, FallOffAndDecayShapeThePhotons) {
  // A floor 1 below a light looking down: the hit distance grows with the
  // angle from the axis.
  struct Case {
    KvArgList list;
    double power;  // colour x distance^power x fall-off^-1 is constant
  } cases[] = {{List({"decay", 1.0}), -1.0}, {List({"decay", 3.0}), 1.0}, {List({}), 0.0}};
  for (const Case &c : cases) {
    LightScene s;
    Recorder &floor = *new Recorder(&s.scene, 1.0);
    s.Add(new Sheet(&s.scene, -1.0, &floor));
    s.Default()->photonCount = 2000;
    long h = s.Light("conic", c.list);
    s.Get<KvConicLight>(h)->SetDirection(KvVector3(0, 0, -1));
    s.Get<KvConicLight>(h)->SetInnerAngle(M_PI / 2);  // no fall-off inside the cone
    Spawn(s.scene, h);
    ASSERT_GT(floor.colors.size(), 100u);
    double first = floor.colors[0].x * std::pow(floor.distances[0], c.power);
    for (size_t i = 0; i < floor.colors.size(); i += 7)
      EXPECT_NEAR(floor.colors[i].x * std::pow(floor.distances[i], c.power), first, first / 60);
  }
  // Inner wider than outer: every photon is shot, and black.
  LightScene s;
  Recorder &walls = *new Recorder(&s.scene, 1.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 10, &walls));
  s.Default()->photonCount = 1000;
  long h = s.Light("conic", List({"angle", 1.0, 0.5}));
  Spawn(s.scene, h);
  ASSERT_EQ(walls.colors.size(), 900u);
  for (const KvVector3 &c : walls.colors)
    EXPECT_EQ(c, kBlack);
}
