// The worked values of the "standard", "fog" and "halo" media, and the media
// met through the shading dispatch of a hit inside a refracting material.
#include <cmath>

#include "interiors/fog.h"
#include "interiors/halo.h"
#include "interiors/standard.h"
#include "interiors_fixture.h"
#include "materials/material.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"

using namespace interiortest;

namespace {

const KvVector3 origin(0, 0, 0);

KvVector3 At(double length) { return KvVector3(0, 0, length); }

void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

class MediaTest : public ::testing::Test {
 protected:
  KvScene scene{1024};
};

TEST_F(MediaTest, StandardAbsorbsByBeerLambert) {
  KvStandardInterior &st = *new KvStandardInterior(&scene);  // the scene owns it
  long ch = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  KvVector3 in(1, 0.5, 0.25), out;
  st.Volume(origin, origin, in, out, ch);
  EXPECT_EQ(out, in);
  st.Shadow(origin, origin, in, out, ch);
  EXPECT_EQ(out, in);
  ExpectNear(st.Volume(origin, At(100), in, out, ch), in * std::exp(-1.0));
  ExpectNear(st.Shadow(At(100), origin, in, out, ch), in * std::exp(-1.0));

  st.SetKaf(KvVector3(0.5, 0, 0));
  ExpectNear(st.Volume(origin, At(2), in, out, ch), KvVector3(std::exp(-1.0), 0.5, 0.25));
  // Nothing is clamped: a negative coefficient amplifies.
  st.SetKaf(KvVector3(-0.5, 0, 0));
  ExpectNear(st.Volume(origin, At(2), in, out, ch), KvVector3(std::exp(1.0), 0.5, 0.25));
}

TEST_F(MediaTest, StandardShadowingAndVisibility) {
  KvStandardInterior &st = *new KvStandardInterior(&scene);  // the scene owns it
  long ch0 = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  long ch1 = scene.ChannelOpen(1, KvVector3(1, 1, 1));
  KvVector3 in(1, 1, 1), out;
  st.SetKaf(KvVector3(1e6, 1e6, 1e6));
  st.SetShadow(0.0);
  EXPECT_EQ(st.Shadow(origin, At(1), in, out, ch0), in);
  EXPECT_EQ(st.Volume(origin, At(1), in, out, ch0), KvVector3(0, 0, 0));
  st.SetShadow(0.5);
  EXPECT_EQ(st.Shadow(origin, At(1), in, out, ch0), KvVector3(0.5, 0.5, 0.5));
  st.SetShadow(1.5);
  EXPECT_EQ(st.Shadow(origin, At(1), in, out, ch0), KvVector3(-0.5, -0.5, -0.5));

  st.SetShadow(1.0);
  st.SetVisibility(1);
  EXPECT_EQ(st.Volume(origin, At(1), in, out, ch0), in);
  EXPECT_EQ(st.Volume(origin, At(1), in, out, ch1), KvVector3(0, 0, 0));
  EXPECT_EQ(st.Shadow(origin, At(1), in, out, ch0), KvVector3(0, 0, 0));
}

TEST_F(MediaTest, FogFadesTowardsItsColour) {
  KvFogInterior &fog = *new KvFogInterior(&scene);
  fog.SetKc(KvVector3(1, 1, 1));
  KvVector3 black(0, 0, 0), in(0.5, 0.5, 0.5), out;
  double fade = 1.0 - std::exp(-1.0);
  ExpectNear(fog.Volume(origin, At(100), black, out, 0), KvVector3(fade, fade, fade));
  EXPECT_EQ(fog.Volume(origin, origin, in, out, 0), in);
  // A ray that leaves the scene crosses 1e10 units and sees the fog colour.
  fog.SetKc(KvVector3(0.1, 0.2, 0.3));
  EXPECT_EQ(fog.Volume(origin, At(1e10), in, out, 0), KvVector3(0.1, 0.2, 0.3));
  // Shadows keep in * t; the colour plays no part.
  ExpectNear(fog.Shadow(origin, At(100), in, out, 0), in * std::exp(-1.0));

  fog.SetDensity(0.0);
  EXPECT_EQ(fog.Volume(origin, At(100), in, out, 0), in);
  EXPECT_EQ(fog.Shadow(origin, At(100), in, out, 0), in);
  fog.SetDensity(2.0);
  fog.SetKaf(0.0);
  EXPECT_EQ(fog.Volume(origin, At(100), in, out, 0), in);
  fog.SetKaf(KvVector3(0.01, 0, 0));
  ExpectNear(fog.Shadow(origin, At(50), in, out, 0), KvVector3(0.5 * std::exp(-1.0), 0.5, 0.5));
}

TEST_F(MediaTest, FogPatternsAreTakenAtTheFarEnd) {
  KvFogInterior &fog = *new KvFogInterior(&scene);
  ProbePattern &kcPattern = *new ProbePattern(&scene);
  ProbePattern &densityPattern = *new ProbePattern(&scene);
  fog.SetKc(KvVector3(0.7, 0.7, 0.7));
  fog.SetKc(&kcPattern);
  fog.SetDensity(&densityPattern);
  KvVector3 from(1, 2, 3), to(1, 2, 53), in(0, 0, 0), out;
  fog.Volume(from, to, in, out, 5);
  // Density 2 over 50 units with kaf 0.01: t = exp(-1).
  double fade = 1.0 - std::exp(-1.0);
  ExpectNear(out, KvVector3(0.2, 0.4, 0.6) * fade);
  EXPECT_EQ(kcPattern.colorIn, KvVector3(0.7, 0.7, 0.7));
  EXPECT_EQ(densityPattern.scalarIn, 1.0);
  const KvNode &n = densityPattern.seen;
  EXPECT_EQ(n.flag, 1);
  EXPECT_EQ(n.object, nullptr);
  EXPECT_EQ(n.material, nullptr);
  EXPECT_EQ(n.origin, from);
  EXPECT_EQ(n.point, to);
  EXPECT_EQ(n.geometricPoint, to);
  EXPECT_EQ(n.normal, KvVector3(0, 0, 0));
  EXPECT_EQ(n.channel, 0);
  EXPECT_EQ(n.du, 1e-6);
  EXPECT_EQ(kcPattern.seen.flag, 1);

  KvVector3 light(1, 1, 1);
  fog.Shadow(from, to, light, out, 5);
  ExpectNear(out, light * std::exp(-1.0));
  EXPECT_EQ(kcPattern.colorCalls, 1);
  EXPECT_EQ(densityPattern.scalarCalls, 2);
}

TEST_F(MediaTest, HaloAddsAPowerOfTheLength) {
  KvHaloInterior &halo = *new KvHaloInterior(&scene);
  KvVector3 in(0.1, 0.2, 0.3), out;
  ExpectNear(halo.Volume(origin, At(0.5), in, out, 0), in + KvVector3(0.25, 0.25, 0.25));
  ExpectNear(halo.Volume(origin, At(2), in, out, 0), in + KvVector3(4, 4, 4));
  EXPECT_EQ(halo.Shadow(origin, At(2), in, out, 0), in);
  halo.SetKe(0.0);
  EXPECT_EQ(halo.Volume(origin, origin, in, out, 0), in + KvVector3(1, 1, 1));
  halo.SetKe(1.0);
  halo.SetDistance(10.0);
  halo.SetKc(KvVector3(1, 0, 2));
  ExpectNear(halo.Volume(origin, At(5), in, out, 0), in + KvVector3(0.5, 0, 1));
  halo.SetKe(2.0);
  halo.SetDistance(1.0);
  EXPECT_EQ(halo.Volume(origin, At(1e10), KvVector3(0, 0, 0), out, 0), KvVector3(1e20, 0, 2e20));
  // A zero distance adds nothing rather than an infinite glow.
  halo.SetDistance(0.0);
  EXPECT_EQ(halo.Volume(origin, At(3), in, out, 0), in);
  halo.SetKe(0.0);
  EXPECT_EQ(halo.Volume(origin, At(3), in, out, 0), in + KvVector3(1, 0, 2));
}

// A surface of one colour whose shadow filter halves the light.
class Surface : public KvMaterial {
 public:
  Surface(KvScene *scene, KvVector3 c) : KvMaterial(scene), color(c) {}
  KvVector3 &Light(const KvNode &, KvVector3 &c, double &alpha, long) override {
    c = color;
    alpha = 1.0;
    return c;
  }
  KvVector3 &Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) override {
    shadowCalls++;
    out = in * 0.5;
    return out;
  }
  KvVector3 color;
  int shadowCalls = 0;
};

TEST_F(MediaTest, MediaOfTheMaterialTheRayTravelsIn) {
  // A glass filled with fog, and one filled with an opaque standard medium.
  scene.InteriorBegin(scene.NewInterior("fog", List({"kc", KvVector3(1, 1, 1)})));
  Surface *foggy = new Surface(&scene, KvVector3(0, 0, 0));
  scene.InteriorEnd();
  scene.InteriorBegin(scene.NewInterior("standard", List({"kaf", KvVector3(1e3, 1e3, 1e3)})));
  Surface *dark = new Surface(&scene, KvVector3(0, 0, 0));
  scene.InteriorEnd();
  Surface *wall = new Surface(&scene, KvVector3(0, 0, 0));
  ASSERT_NE(foggy->interior, nullptr);
  ASSERT_EQ(wall->interior, nullptr);

  KvNode hit;
  hit.material = wall;
  hit.origin = origin;
  hit.point = hit.geometricPoint = At(100);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  scene.TransmissionBegin(ch, foggy);
  KvVector3 c;
  hit.Light(&scene, c, ch);
  double fade = 1.0 - std::exp(-1.0);
  ExpectNear(c, KvVector3(fade, fade, fade));

  // Light through the opaque medium stops before the wall's filter.
  scene.TransmissionEnd(ch);
  scene.TransmissionBegin(ch, dark);
  hit.Shadow(&scene, KvVector3(1, 1, 1), c, ch);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  EXPECT_EQ(wall->shadowCalls, 0);
}

}  // namespace
