// The point light's sample and shadow trace: distance cut, the shadow
// switches, filters of the surfaces and media crossed, the trace depth, the
// full transmission stack, and hard shadows on a plane under a sphere.
#include "lights/point.h"

#include "interiors/interior.h"
#include "lights/photon_emission.h"
#include "scene/light_integrator.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

// Medium that passes 1 / (1 + segment length) of the light.
class Murk : public KvInterior {
 public:
  using KvInterior::KvInterior;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out, long) override {
    out = in * (1.0 / (1.0 + (to - from).Length()));
    return out;
  }
};

// Integrator that asks each light for its shadow-tested sample at a point.
class Shaded : public KvLightIntegrator {
 public:
  KvVector3 at;
  void Illumination(KvLight *light, double *cell, KvVector3 &color, long channel,
                    unsigned char flag) const override {
    light->Emit(cell, at, color, channel, flag, 0);
  }
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = at; }
};

struct PointScene : LightScene {
  KvPointLight *light = nullptr;
  explicit PointScene(const KvArgList &list = List({})) {
    light = static_cast<KvPointLight *>(scene.GetLight(Light(list)));
  }
  KvVector3 Sample(KvVector3 p, unsigned char flag = 1) {
    scene.Initialize();
    KvVector3 out(9, 9, 9);
    light->Emit(nullptr, p, out, 0, flag, 0);
    return out;
  }
};

const KvVector3 kRed(1, 0, 0);

}  // namespace

// Only a point at the light (within 1e-150 of it) gets nothing; one a
// millionth of a unit away, in a scene modelled in small units, is lit.
TEST(PointLightTest, SampleIsBlackOnlyAtTheLight) {
  PointScene s(List({"color", kRed}));
  for (int flag = 0; flag < 2; flag++) {
    EXPECT_EQ(s.Sample(KvVector3(0, 0, 0), flag), KvVector3(0, 0, 0));
    EXPECT_EQ(s.Sample(KvVector3(1e-160, 0, 0), flag), KvVector3(0, 0, 0));
    EXPECT_EQ(s.Sample(KvVector3(1e-6, 0, 0), flag), kRed * KV_INV_PI);
    EXPECT_EQ(s.Sample(KvVector3(0.0009, 0, 0), flag), kRed * KV_INV_PI);
    EXPECT_EQ(s.Sample(KvVector3(0, 0.0011, 0), flag), kRed * KV_INV_PI);
  }
}

TEST(PointLightTest, ShadowSwitchesSkipTheTrace) {
  for (int which = 0; which < 3; ++which) {
    PointScene s(List({"color", kRed}));
    Recorder &m = *new Recorder(&s.scene, 0.0);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 1, &m));
    if (which == 1)
      s.light->SetShadowsOff();
    if (which == 2)
      s.Default()->shadowsOn = 0;
    EXPECT_EQ(s.Sample(KvVector3(0, 0, 10), which == 0 ? 0 : 1), kRed * KV_INV_PI);
    EXPECT_EQ(m.shadows, 0);
  }
}

TEST(PointLightTest, SurfacesFilterUntilTheTraceDepth) {
  // Two concentric balls between light and point: four surfaces at 0.5 each.
  struct Case {
    long depth;
    double expected;
  } cases[] = {{4, 1.0 / 16}, {1, 1.0 / 8}, {-1, 1.0 / 2}};
  for (const Case &c : cases) {
    PointScene s(List({"color", kRed}));
    Recorder &m = *new Recorder(&s.scene, 0.5);
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 1, &m));
    s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 2, &m));
    s.Default()->traceDepth = c.depth;
    KvVector3 out = s.Sample(KvVector3(0, 0, 10));
    EXPECT_NEAR(out.x, c.expected * KV_INV_PI, 1e-15) << c.depth;
    // The caller's channel is left as it was.
    EXPECT_EQ(s.scene.PathDepth(0), -1);
    EXPECT_EQ(s.scene.GetInternal()->Channel(0).transmissionCount, 0);
  }
}

TEST(PointLightTest, AWeakFilterStopsTheWalk) {
  PointScene s(List({"color", kRed}));
  Recorder &m = *new Recorder(&s.scene, 0.003);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 1, &m));
  EXPECT_NEAR(s.Sample(KvVector3(0, 0, 10)).x, 0.003 * KV_INV_PI, 1e-15);
  EXPECT_EQ(m.shadows, 1);
}

TEST(PointLightTest, ShadowRaysStartInTheMediaAroundTheLight) {
  PointScene s(List({"color", kRed}));
  Recorder &glass = *new Recorder(&s.scene, 1.0);
  Murk &murk = *new Murk(&s.scene);
  glass.SetInterior(&murk);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &glass));
  // Inside: one unit of medium (1/2); the four units outside are clear.
  KvVector3 out = s.Sample(KvVector3(0, 0, 5));
  EXPECT_EQ(s.light->GetOuterMaterials().GetSize(), 1);
  EXPECT_NEAR(out.x, 0.5 * KV_INV_PI, 1e-12);
  // Moved out of the ball, the light sees the medium only on the way in.
  s.light->SetPosition(KvVector3(0, 0, -5));
  s.scene.GetInternal()->changed = 1;
  out = s.Sample(KvVector3(0, 0, 0.5));
  EXPECT_EQ(s.light->GetOuterMaterials().GetSize(), 0);
  EXPECT_NEAR(out.x, KV_INV_PI / 2.5, 1e-12);
}

TEST(PointLightTest, FullTransmissionStackEndsTheWalk) {
  PointScene s(List({"color", kRed}));
  Recorder &m = *new Recorder(&s.scene, 0.5);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 5), 1, &m));
  s.scene.Initialize();
  long ch = s.scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  for (int i = 0; i < 256; ++i)
    s.scene.TransmissionBegin(ch, nullptr);
  KvVector3 out;
  s.light->Emit(KvVector3(0, 0, 0), kRed, KvVector3(0, 0, 10), out, ch, 0);
  EXPECT_EQ(out, kRed * 0.5);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(s.scene.GetInternal()->Channel(ch).transmissionCount, 256);
}

TEST(PointLightTest, AClearSampleOnAWeakPathIsHalved) {
  // A shadow ray that meets nothing passes the light whole, or half of it
  // when the path's weight is below the ADC threshold; with the light in a
  // medium the medium filters too.  The caller's channel and the scene's
  // free channels are left as they were.
  struct Case {
    bool enclosed;
    double weight;
    double expected;
  } cases[] = {{false, 1.0, 1.0}, {false, 0.001, 0.5}, {true, 1.0, 1.0 / 1.5}, {true, 0.001, 0.5}};
  for (const Case &c : cases) {
    PointScene s(List({"color", kRed}));
    if (c.enclosed) {
      Recorder &glass = *new Recorder(&s.scene, 1.0);
      glass.SetInterior(new Murk(&s.scene));
      s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &glass));
    }
    s.scene.SetADC(0.01);
    s.scene.Initialize();
    long ch = s.scene.ChannelOpen(0, KvVector3(c.weight, -c.weight, 0));
    long next = s.scene.ChannelOpen(0, KvVector3(1, 1, 1));
    s.scene.ChannelClose(next);
    KvVector3 out;
    s.light->Emit(nullptr, KvVector3(0, 0, 0.5), out, ch, 1, 0);
    EXPECT_NEAR(out.x, c.expected * KV_INV_PI, 1e-15) << c.enclosed << " " << c.weight;
    EXPECT_EQ(s.scene.PathDepth(ch), 0);
    EXPECT_EQ(s.scene.GetInternal()->Channel(ch).transmissionCount, 0);
    EXPECT_EQ(s.scene.ChannelOpen(0, KvVector3(1, 1, 1)), next);
  }
}

TEST(PointLightTest, HardShadowOfASphereOnAPlane) {
  PointScene s(List({"position", KvVector3(0, 0, 10), "color", KvVector3(1, 1, 1)}));
  Recorder &opaque = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 3), 1, &opaque));
  s.Add(new Floor(&s.scene, 0.0, 20, &opaque));
  Shaded shade;
  // Along x on the floor: the umbra ends where the tangent from the light
  // meets the plane, at 10 tan(asin(1/7)) = 1.443.
  struct Case {
    double x;
    bool lit;
  } cases[] = {{0, false}, {1.4, false}, {1.5, true}, {5, true}, {-1.4, false}, {-15, true}};
  for (const Case &c : cases) {
    shade.at = KvVector3(c.x, 0, 0);
    KvVector3 sum;
    KvIntegrateLight(&s.scene, s.scene.GetLightSet(), shade, sum, 0);
    EXPECT_EQ(sum, c.lit ? KvVector3(1, 1, 1) * KV_INV_PI : KvVector3(0, 0, 0)) << c.x;
  }
}

TEST(PointLightTest, XformMovesThePosition) {
  PointScene s(List({"position", KvVector3(1, 2, 3)}));
  KvTransform t;
  t.Translation(KvVector3(0, 0, -3));
  s.light->Xform(t);
  KvVector3 p;
  s.light->GetPosition(nullptr, p);
  EXPECT_EQ(p, KvVector3(1, 2, 0));
}
