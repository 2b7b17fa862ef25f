// The parallel lights: the directional light's beam geometry, sample and
// shadow step, the window test of the directional patch light, their
// shared photon loop, and both factories.
#include "lights/directional.h"

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/transform.h"
#include "image/imager.h"
#include "image/texture.h"
#include "lights/directional_patch.h"
#include "lights/photon_emission.h"
#include "scene/scene_proxy.h"
#include "tests/lights/lights_fixture.h"
#include "tests/support/colours.h"

using namespace lighttest;

namespace {

// A pane that passes half the light and notes the path depth it is asked at.
class Pane : public Recorder {
 public:
  explicit Pane(KvScene *scene) : Recorder(scene, 0.5) {}
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override {
    depths.push_back(scene->PathDepth(channel));
    return Recorder::Shadow(node, in, out, channel);
  }
  std::vector<long> depths;
};

KvVector3 Sample(KvScene &scene, KvLight *light, KvVector3 p, unsigned char flag) {
  scene.Initialize();
  KvVector3 out(9, 9, 9);
  light->Emit(nullptr, p, out, 0, flag, 0);
  return out;
}

std::string Header() { return "KvDirectionalPatchLight::Spawn()\n"; }

// The unit square in the plane z = 0.
KvArgList Window(KvVector3 direction) {
  return List({"position", KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 1, 0),
               KvVector3(1, 1, 0), "direction", direction});
}

}  // namespace

TEST(DirectionalLightTest, BeamCoversTheEnlargedSceneBox) {
  LightScene s;
  KvDirectionalLight *light = s.Get<KvDirectionalLight>(s.Light("directional", List({})));
  s.scene.Initialize();
  EXPECT_NEAR(light->GetSourceDistance(), 2.598076211353316, 1e-15);
  EXPECT_NEAR(light->GetBeamRadius(), 2.1213203435596424, 1e-15);
  // The square is centred on the line through the origin, upstream.
  KvVector3 p, q;
  light->Interpolate(0.5, 0.5, p);
  EXPECT_NEAR((p - KvVector3(0, -2.598076211353316, 0)).Length(), 0, 1e-15);
  light->Interpolate(0, 0, p);
  light->Interpolate(1, 1, q);
  EXPECT_NEAR((q - p).Length(), 2 * std::sqrt(2.0) * 2.1213203435596424, 1e-12);
  EXPECT_NEAR(p.y, q.y, 1e-15);

  // A flat box of half-size 4/3 across the beam: radius 2.
  LightScene t;
  Recorder &m = *new Recorder(&t.scene, 1.0);
  t.Add(new Floor(&t.scene, 0.0, 4.0 / 3.0, &m));
  KvDirectionalLight *red =
      t.Get<KvDirectionalLight>(t.Light("directional", List({"color", KvVector3(1, 0, 0)})));
  t.scene.Initialize();
  EXPECT_NEAR(red->GetBeamRadius(), 2.0, 1e-15);
  double e = 0, untouched = -3;
  red->GetProperty((char *)"energy", e);
  red->GetProperty((char *)"decay", untouched);
  EXPECT_NEAR(e, 12.566370614359172, 1e-14);
  EXPECT_EQ(untouched, -3);
}

TEST(DirectionalLightTest, SampleWalksBackToTheStartPlane) {
  LightScene s;
  Pane &pane = *new Pane(&s.scene);
  s.Add(new Floor(&s.scene, 1.0, 5, &pane));
  s.Add(new Floor(&s.scene, 2.0, 5, &pane));
  KvVector3 c(1, 0.5, 2);
  KvDirectionalLight *light = s.Get<KvDirectionalLight>(
      s.Light("directional", List({"color", c, "direction", KvVector3(0, 0, 2)})));
  // Two panes filter twice, the second one path step deeper.
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0, 0, 3), 1), c * 0.25);
  EXPECT_EQ(pane.depths, std::vector<long>({-1, 0}));
  EXPECT_EQ(s.scene.PathDepth(0), -1);
  // Between them, one; without the test, none.
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0, 0, 1.5), 1), c * 0.5);
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0, 0, 3), 0), c);
  // A point on the start plane itself is black.  The plane lies half the
  // enlarged box's diagonal up the light from the box's centre.
  EXPECT_EQ(light->GetBeamCentre(), KvVector3(0, 0, 1.5));
  EXPECT_NEAR(light->GetSourceDistance(), 1.5 * std::sqrt(50.25), 1e-12);
  KvVector3 foot(0.3, 0.2, 1.5 - light->GetSourceDistance());
  EXPECT_EQ(Sample(s.scene, light, foot, 1), KvVector3(0, 0, 0));
  // The light's own switch and the scene's.
  pane.depths.clear();
  light->SetShadowsOff();
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0, 0, 3), 1), c);
  light->SetShadowsOn();
  s.Default()->shadowsOn = 0;
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0, 0, 3), 1), c);
  EXPECT_TRUE(pane.depths.empty());
  KvVector3 d;
  light->GetDirection(nullptr, KvVector3(5, 5, 5), d);
  EXPECT_EQ(d, KvVector3(0, 0, 1));
}

TEST(DirectionalPhotonTest, BudgetsGiveSquareGrids) {
  struct Case {
    long count, photons;
  } cases[] = {{100, 100}, {63, 64}, {120, 100}};
  for (const Case &c : cases) {
    LightScene s;
    Recorder &ground = *new Recorder(&s.scene, 1.0);
    s.Add(new Sheet(&s.scene, 0.0, &ground));
    s.Default()->photonCount = c.count;
    long h = s.Light("directional", List({"direction", KvVector3(0, 0, -1)}));
    s.scene.Initialize();
    // The header and the final line with the photons shot.
    EXPECT_EQ(Spawn(s.scene, h), Header() + FinalLine(c.photons));
    ASSERT_EQ(ground.colors.size(), static_cast<size_t>(c.photons));
    // The beam's square shared among the photons.
    double r = s.Get<KvDirectionalLight>(h)->GetPhotonRadius();
    double power = M_PI * r * r / c.photons;
    EXPECT_NEAR(ground.colors[0].x, power, power / 100);
    EXPECT_TRUE(reports.empty());
  }
}

namespace {

// A surface that passes every light and photon whole: it counts the
// photons that reach it and sends none on.
class Clear : public Recorder {
 public:
  explicit Clear(KvScene *scene) : Recorder(scene, 1.0) {}
  bool IsClear() const override { return true; }
};

// The count on the final progress line of one light's emission, which
// must read "photon N / N"; -1 when there is none.
long FinalCount(const std::string &err) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex("photon (\\d+) / (\\d+)\n$")) || m[1] != m[2])
    return -1;
  return std::stol(m[1]);
}

}  // namespace

// The photons' square spans only the objects that may stop the light: a
// sky round the scene that casts no shadow and shows no photon does not
// widen it, whatever its size; the beam's own square (the start plane and
// the depth maps') still spans everything.  One of those materials that
// stops or sends back any light widens it as before.
TEST(DirectionalPhotonTest, AClearSkyDoesNotWidenThePhotonBeam) {
  struct Case {
    const char *type;
    KvArgList list;
    bool clear;
  } cases[] = {
      {"diffuse", List({"ka", KvVector3(0.5, 0.5, 0.55), "shadowing", 0.0, "empty"}), true},
      {"diffuse", List({"shadowing", 0.0, "kr", KvVector3(0.2, 0.2, 0.2)}), false},
      {"diffuse", List({"shadowing", 0.5}), false},
      {"diffuse", List({}), false},
      {"transparent", List({}), true},
      {"transparent", List({"shadowing", 0.3}), false},
      {"matte", List({"shadowing", 0.0}), true},
      {"matte", List({}), false},
      {"standard", List({"shadowing", 0.0, "kd", 0.0}), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.clear ? " clear" : " stopping"));
    LightScene s;
    Recorder &m = *new Recorder(&s.scene, 1.0);
    s.Add(new Floor(&s.scene, 0.0, 4.0 / 3.0, &m));
    long sky = s.scene.NewMaterial(c.type, c.list);
    ASSERT_TRUE(reports.empty()) << reports[0].message;
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 50, s.scene.GetMaterial(sky)));
    KvDirectionalLight *light = s.Get<KvDirectionalLight>(s.Light("directional", List({})));
    s.scene.Initialize();
    EXPECT_NEAR(light->GetBeamRadius(), 75 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(light->GetPhotonRadius(), c.clear ? 2.0 : 75 * std::sqrt(2.0), 1e-12);
    double e = 0;
    light->GetProperty((char *)"energy", e);
    EXPECT_NEAR(e, std::sqrt(3.0) * M_PI * std::pow(light->GetPhotonRadius(), 2), 1e-9);
  }
  // A clear sky with an interior, and a scene of clear objects alone: the
  // box round everything.
  LightScene s;
  long sky = s.scene.NewMaterial("diffuse", List({"shadowing", 0.0}));
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 50, s.scene.GetMaterial(sky)));
  KvDirectionalLight *light = s.Get<KvDirectionalLight>(s.Light("directional", List({})));
  s.scene.Initialize();
  EXPECT_NEAR(light->GetPhotonRadius(), 75 * std::sqrt(2.0), 1e-12);
  s.Add(new Floor(&s.scene, 0.0, 4.0 / 3.0, new Recorder(&s.scene, 1.0)));
  s.scene.Initialize();
  EXPECT_NEAR(light->GetPhotonRadius(), 2.0, 1e-12);
  s.scene.GetMaterial(sky)->SetInterior(s.scene.GetInterior(s.scene.NewInterior("fog", List({}))));
  s.scene.GetInternal()->changed = 1;
  s.scene.Initialize();
  EXPECT_NEAR(light->GetPhotonRadius(), 75 * std::sqrt(2.0), 1e-12);
}

// A point light over a floor and a ball inside a clear sky, with and
// without a faint sun: the sun takes its share of the photons by its
// energy over the floor and the ball, not over the sky, so the point light
// keeps nearly all of its own.  Every light's last progress line names the
// photons it shot, and they add up to those that reached a surface (every
// ray here meets one) and to nearly the scene's count.
TEST(DirectionalPhotonTest, AFaintSunBesideAClearSkyLeavesTheOtherLightsTheirShare) {
  long alone = 0;
  for (bool sun : {false, true}) {
    SCOPED_TRACE(sun ? "with the sun" : "alone");
    LightScene s;
    Clear &sky = *new Clear(&s.scene);
    Recorder &floor = *new Recorder(&s.scene, 1.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 50, &sky));
    s.Add(new Floor(&s.scene, 0.0, 4.0 / 3.0, &floor));
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 0.5), 0.5, &floor));
    s.Default()->photonCount = 20000;
    std::vector<long> lights = {s.Light(List({"color", KvVector3(6, 6, 6), "position",
                                              KvVector3(0, 0, 3)}))};
    if (sun)
      lights.push_back(s.Light("directional", List({"color", KvVector3(0.05, 0.05, 0.05),
                                                    "direction", KvVector3(0.3, 0.4, -1)})));
    s.scene.Initialize();
    std::vector<long> shot;
    for (long h : lights)
      shot.push_back(FinalCount(Spawn(s.scene, h)));
    if (!sun) {
      alone = shot[0];
      EXPECT_EQ(alone, 20000);
    } else {
      // Its energy share is about 95%, less the rounding to a square grid.
      EXPECT_GT(shot[0], alone * 9 / 10);
      EXPECT_GT(shot[1], 0);
    }
    long sum = 0;
    for (long n : shot)
      sum += n;
    EXPECT_EQ(static_cast<size_t>(sum), sky.colors.size() + floor.colors.size());
    EXPECT_GT(sum, 19000);
    EXPECT_LE(sum, 20000);
  }
}

TEST(DirectionalFactoryTest, ParametersAndReports) {
  LightScene s;
  KvDirectionalLight *d = s.Get<KvDirectionalLight>(s.scene.NewLight("directional", List({})));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetColor(), KvVector3(1, 1, 1));
  EXPECT_EQ(d->GetDirectionValue(), KvVector3(0, 1, 0));
  EXPECT_EQ(d->HasShadows(), 1);
  EXPECT_EQ(d->HasPosition(), 0);
  KvDirectionalLight *l = s.Get<KvDirectionalLight>(s.scene.NewLight(
      "directional",
      List({"color", KvVector3(3, 0, 0), "direction", KvVector3(0, 0, 0), "shadows", 2L})));
  // A zero direction is refused; the default stays.
  EXPECT_EQ(Messages(), std::vector<std::string>({"bad value for \"direction\" parameter"}));
  reports.clear();
  EXPECT_EQ(l->GetColor(), KvVector3(3, 0, 0));
  EXPECT_EQ(l->GetDirectionValue(), KvVector3(0, 1, 0));
  EXPECT_EQ(l->HasShadows(), 2);
  s.scene.NewLight("directional", List({"color", 1.0, "direction", KvVector3(0, 0, 3)}));
  EXPECT_EQ(Messages(), std::vector<std::string>(
                            {"wrong type for \"color\" parameter", "wrong type for parameter id"}));
  EXPECT_EQ(reports[0].location, "KvDirectionalLightFactory::Create()");
  EXPECT_EQ(s.Get<KvDirectionalLight>(2)->GetDirectionValue(), KvVector3(0, 0, 1));
}

TEST(DirectionalPatchLightTest, WindowTest) {
  struct Case {
    KvVector3 p0, p1, p2, p3, direction, point;
    bool lit;
  } cases[] = {
      // The unit square in y = 0, light going down -y.
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, -1, 0}, {0.5, -3, 0.5}, true},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, -1, 0}, {0.5, 5, 0.5}, true},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, -1, 0}, {2, -3, 0.5}, false},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, -1, 0}, {0.5, -3, -0.01}, false},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, -1, 0}, {0.99, -3, 0.99}, true},
      // Along the diagonal (1, 1, 1), and close to it.
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1.7, 1.2, 1.7}, true},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {4, 2, 4}, false},
      {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1.000001}, {1.7, 1.2, 1.7}, true},
      // A tiny window and a huge one.
      {{0, 0, 0}, {1e-5, 0, 0}, {0, 0, 1e-5}, {1e-5, 0, 1e-5}, {0, -1, 0}, {5e-6, -1, 5e-6}, true},
      {{0, 0, 0}, {1e-5, 0, 0}, {0, 0, 1e-5}, {1e-5, 0, 1e-5}, {0, -1, 0}, {2e-5, -1, 5e-6}, false},
      {{0, 0, 0}, {1e6, 0, 0}, {0, 0, 1e6}, {1e6, 0, 1e6}, {0, -1, 0}, {5e5, -1, 1}, true},
      // A skewed, non-planar window.
      {{0, 0, 0}, {2, 0, 0}, {0, 1, 2}, {3, -1, 3}, {0, -1, 0}, {1.5, -4, 1.5}, true},
      {{0, 0, 0}, {2, 0, 0}, {0, 1, 2}, {3, -1, 3}, {0, -1, 0}, {3.2, -4, 1}, false},
      // Four corners in one point: nothing is lit.
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, -1, 0}, {0, -1, 0}, false},
  };
  for (const Case &c : cases) {
    LightScene s;
    KvVector3 color(0.5, 1, 2);
    KvLight *light = s.scene.GetLight(s.Light(
        "directional-patch",
        List({"color", color, "position", c.p0, c.p1, c.p2, c.p3, "direction", c.direction})));
    EXPECT_EQ(Sample(s.scene, light, c.point, 0), c.lit ? color : KvVector3(0, 0, 0))
        << c.point.x << " " << c.point.y << " " << c.point.z;
  }
  LightScene s;
  KvDirectionalAreaLight *light = s.Get<KvDirectionalAreaLight>(
      s.Light("directional-patch", List({"position", KvVector3(0, 0, 0), KvVector3(1, 0, 0),
                                         KvVector3(0, 0, 1), KvVector3(1, 0, 1)})));
  double e = 0;
  light->GetProperty((char *)"energy", e);
  EXPECT_NEAR(e, std::sqrt(3.0), 1e-15);
  KvVector3 mid;
  light->Interpolate(0.5, 0.25, mid);
  EXPECT_EQ(mid, KvVector3(0.5, 0, 0.25));
}

TEST(DirectionalPatchLightTest, ShadowsOnTheCallersChannel) {
  LightScene s;
  Pane &pane = *new Pane(&s.scene);
  s.Add(new Floor(&s.scene, -1.0, 5, &pane));
  KvLight *light = s.scene.GetLight(s.Light("directional-patch", Window(KvVector3(0, 0, -1))));
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0.5, 0.5, -3), 1), KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(pane.depths, std::vector<long>({-1}));
  EXPECT_EQ(s.scene.PathDepth(0), -1);
  EXPECT_EQ(s.scene.GetInternal()->Channel(0).transmissionCount, 0);
  // Above the pane, and outside the beam behind it.
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0.5, 0.5, -0.5), 1), KvVector3(1, 1, 1));
  EXPECT_EQ(Sample(s.scene, light, KvVector3(1.5, 0.5, -3), 1), KvVector3(0, 0, 0));
  static_cast<KvDirectionalAreaLight *>(light)->SetShadowsOff();
  EXPECT_EQ(Sample(s.scene, light, KvVector3(0.5, 0.5, -3), 1), KvVector3(1, 1, 1));
}

TEST(DirectionalPatchLightTest, ShadowWalkMeetsEverySurfaceInTheBeam) {
  // The unit-square window at z = 0 lights the floor z = -4 straight down;
  // what lies between is set up per case.  Points on the floor in and
  // round the beam, on a grid that keeps clear of the edges.
  const KvVector3 color(0.5, 1, 2);
  struct Case {
    const char *what;
    std::function<void(LightScene &, Recorder &)> build;
    // The share of the colour a point (x, y) of the beam receives.
    std::function<double(double, double)> share;
  } cases[] = {
      {"nothing", [](LightScene &, Recorder &) {}, [](double, double) { return 1.0; }},
      {"two half-transparent panes",
       [](LightScene &s, Recorder &) {
         Pane &pane = *new Pane(&s.scene);
         s.Add(new Floor(&s.scene, -1.0, 5, &pane));
         s.Add(new Floor(&s.scene, -2.0, 5, &pane));
       },
       [](double, double) { return 0.25; }},
      {"a pane in front of an opaque wall",
       [](LightScene &s, Recorder &wall) {
         s.Add(new Floor(&s.scene, -1.0, 5, new Pane(&s.scene)));
         s.Add(new Floor(&s.scene, -2.0, 5, &wall));
       },
       [](double, double) { return 0.0; }},
      {"an opaque ball beside the beam",
       [](LightScene &s, Recorder &wall) {
         KvTransform at;
         at.Translation(KvVector3(3, 0.5, -2));
         s.scene.TransformBegin(at);
         long h = s.scene.NewObject("sphere", List({"radius", 0.5}));
         s.scene.TransformEnd();
         s.scene.GetObject(h)->SetMaterial(&wall);
         s.scene.AddObject(h);
       },
       [](double, double) { return 1.0; }},
      {"an opaque ball in the beam",
       [](LightScene &s, Recorder &wall) {
         KvTransform at;
         at.Translation(KvVector3(0.5, 0.5, -2));
         s.scene.TransformBegin(at);
         long h = s.scene.NewObject("sphere", List({"radius", 0.3}));
         s.scene.TransformEnd();
         s.scene.GetObject(h)->SetMaterial(&wall);
         s.scene.AddObject(h);
       },
       [](double x, double y) {
         return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) < 0.09 ? 0.0 : 1.0;
       }},
  };
  for (const Case &c : cases) {
    LightScene s;
    Recorder &ground = *new Recorder(&s.scene, 1.0);
    Recorder &wall = *new Recorder(&s.scene, 0.0);
    s.Add(new Floor(&s.scene, -4.0, 5, &ground));
    c.build(s, wall);
    ASSERT_TRUE(reports.empty()) << c.what;
    KvLight *light = s.scene.GetLight(
        s.Light("directional-patch",
                List({"color", color, "position", KvVector3(0, 0, 0), KvVector3(1, 0, 0),
                      KvVector3(0, 1, 0), KvVector3(1, 1, 0), "direction", KvVector3(0, 0, -1)})));
    s.scene.Initialize();
    int wrong = 0;
    for (int j = -3; j < 13; ++j) {
      for (int i = -3; i < 13; ++i) {
        double x = 0.05 + 0.1 * i, y = 0.05 + 0.1 * j;
        bool beam = x > 0 && x < 1 && y > 0 && y < 1;
        KvVector3 out(9, 9, 9);
        light->Emit(nullptr, KvVector3(x, y, -4), out, 0, 1, 0);
        KvVector3 want = beam ? color * c.share(x, y) : KvVector3(0, 0, 0);
        if ((out - want).Length() > 1e-12 && ++wrong <= 3)
          ADD_FAILURE() << c.what << " at (" << x << ", " << y << "): " << out.x << " " << out.y
                        << " " << out.z;
      }
    }
    EXPECT_EQ(wrong, 0) << c.what;
    EXPECT_EQ(s.scene.PathDepth(0), -1) << c.what;
  }
}

TEST(DirectionalPatchPhotonTest, TiltedBeamHalvesThePower) {
  const double tilt = M_PI / 3;
  std::vector<KvVector3> first;
  for (KvVector3 direction : {KvVector3(0, 0, -1), KvVector3(std::sin(tilt), 0, -std::cos(tilt))}) {
    LightScene s;
    Recorder &ground = *new Recorder(&s.scene, 1.0);
    s.Add(new Sheet(&s.scene, -1.0, &ground));
    s.Default()->photonCount = 400;
    long h = s.Light("directional-patch", Window(direction));
    EXPECT_EQ(Spawn(s.scene, h), Header() + FinalLine(400));
    ASSERT_EQ(ground.colors.size(), 400u);
    if (first.empty()) {
      first = ground.colors;
      EXPECT_NEAR(first[0].x, 1.0 / 400, 1.0 / 400 / 100);
    } else {
      EXPECT_NEAR(ground.colors[0].x / first[0].x, 0.5, 1e-3);
    }
  }
  // The default window shoots its 64 photons from one point, with no power.
  LightScene s;
  Recorder &ground = *new Recorder(&s.scene, 1.0);
  s.Add(new Sheet(&s.scene, -1.0, &ground));
  long h = s.Light("directional-patch", List({"direction", KvVector3(0, 0, -1)}));
  EXPECT_EQ(Spawn(s.scene, h), Header() + FinalLine(64));
  ASSERT_EQ(ground.colors.size(), 64u);
  EXPECT_EQ(ground.colors[0], KvVector3(0, 0, 0));
}

TEST(DirectionalPatchFactoryTest, PositionNeedsFourVectors) {
  LightScene s;
  KvVector3 a(0, 0, 0), b(1, 0, 0), c(0, 0, 1), d(1, 0, 1);
  KvDirectionalAreaLight *light = s.Get<KvDirectionalAreaLight>(
      s.scene.NewLight("directional-patch",
                       List({"position", a, b, c, d, "position", b, c, d, 1.0, "shadows", 0L})));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>(
                            {"wrong type for \"position\" parameter", "wrong type for parameter id",
                             "wrong type for parameter id", "wrong type for parameter id",
                             "wrong type for parameter id"}));
  for (const Report &r : reports)
    EXPECT_EQ(r.location, "KvDirectionalPatchLightFactory::Create()");
  EXPECT_EQ(light->GetCorner(0), a);
  EXPECT_EQ(light->GetCorner(3), d);
  EXPECT_EQ(light->HasShadows(), 0);
  // In the light's frame, and moved by Xform.
  reports.clear();
  KvTransform t;
  t.Translation(KvVector3(0, 0, 5));
  s.scene.TransformBegin(t);
  KvDirectionalAreaLight *moved = s.Get<KvDirectionalAreaLight>(s.scene.NewLight(
      "directional-patch", List({"position", a, b, c, d, "direction", KvVector3(0, -2, 0)})));
  s.scene.TransformEnd();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(moved->GetCorner(1), KvVector3(1, 0, 5));
  EXPECT_EQ(moved->GetDirectionValue(), KvVector3(0, -1, 0));
  moved->Xform(t);
  EXPECT_EQ(moved->GetCorner(2), KvVector3(0, 0, 11));
}

namespace {

// What the sky around the scene is: none, the README's sky sphere of
// radius 50 ("ka", "empty"), the same with "shadowing" 0.0, or the README's
// sky with a second ball outside it, so that it encloses only part of the
// scene.
enum class Sky { kNone, kCasting, kClear, kPart };

// A parallel light from above on a black unit ball at the origin inside
// `sky`, seen from the front at 8 x 8: the top middle pixel of the ball and
// the reports.
struct SkyPicture {
  double top;
  std::vector<Report> reports;
};

SkyPicture RenderUnderSky(const char *type, const KvArgList &light, Sky sky) {
  reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  long sun = scene.NewLight(type, light);
  scene.LightOn(sun);
  if (sky != Sky::kNone) {
    KvArgList skyList = sky == Sky::kClear
                            ? List({"ka", KvVector3(0.5, 0.5, 0.55), "shadowing", 0.0, "empty"})
                            : List({"ka", KvVector3(0.5, 0.5, 0.55), "empty"});
    scene.MaterialBegin(scene.NewMaterial("diffuse", skyList));
    scene.AddObject(scene.NewObject("sphere", List({"radius", 50.0})));
    scene.MaterialEnd();
  }
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  if (sky == Sky::kPart) {
    KvTransform far;
    far.Translation(KvVector3(0, 80, 0));
    scene.TransformBegin(far);
    scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    scene.TransformEnd();
  }
  scene.MaterialEnd();
  std::vector<KvVector3> pixels =
      kvtest::RenderColours(scene, KvVector3(0, -6, 0), KvVector3(0, 0, 0), 0.4, 8, 8);
  return SkyPicture{pixels.size() == 64 ? pixels[2 * 8 + 4].x : -1.0, reports};
}

}  // namespace

// The README's sky, a large sphere whose material casts shadows, lies
// between a parallel light's start plane and everything inside it: the
// ball goes black, and the render says so once, naming the light.  With
// "shadowing" 0.0 the sky lets the light through as if it were not there.
// A sky that holds only part of the scene is not reported (the check is of
// an object round all the others).
TEST(ParallelLightUnderSkyTest, ACastingSkyIsReportedOnceAndAClearOneLetsTheLightIn) {
  const KvArgList directional = List({"direction", KvVector3(0, 0.5, -1)});
  const KvArgList patch =
      List({"position", KvVector3(-6, -6, 5), KvVector3(6, -6, 5), KvVector3(-6, 6, 5),
            KvVector3(6, 6, 5), "direction", KvVector3(0, 0.5, -1)});
  struct Case {
    const char *type;
    const KvArgList *light;
    const char *location;
  } cases[] = {{"directional", &directional, "KvDirectionalLight::Emit()"},
               {"directional-patch", &patch, "KvDirectionalPatchLight::Emit()"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.type);
    const SkyPicture open = RenderUnderSky(k.type, *k.light, Sky::kNone);
    ASSERT_TRUE(open.reports.empty()) << open.reports[0].message;
    ASSERT_GT(open.top, 0.05);

    const SkyPicture casting = RenderUnderSky(k.type, *k.light, Sky::kCasting);
    EXPECT_EQ(casting.top, 0.0);
    ASSERT_EQ(casting.reports.size(), 1u);
    EXPECT_EQ(casting.reports[0].level, 0);
    EXPECT_EQ(casting.reports[0].location, k.location);
    EXPECT_EQ(casting.reports[0].message,
              std::string("every shadow ray of \"") + k.type +
                  "\" light 0 crosses object 0 (\"sphere\"), which encloses the rest of the "
                  "scene and casts shadows; give a sky \"shadowing\" 0.0");

    const SkyPicture clear = RenderUnderSky(k.type, *k.light, Sky::kClear);
    EXPECT_TRUE(clear.reports.empty()) << clear.reports[0].message;
    EXPECT_NEAR(clear.top, open.top, 1e-6);

    const SkyPicture part = RenderUnderSky(k.type, *k.light, Sky::kPart);
    EXPECT_EQ(part.top, 0.0);
    EXPECT_TRUE(part.reports.empty()) << part.reports[0].message;
  }
}
