// The "standard" material: its integrator, surface shading with
// reflection and refraction, shadows, diffuse rays and photons.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/random.h"
#include "materials/standard.h"
#include "materials/standard_integrator.h"
#include "material_fixture.h"
#include "scene/internal_object.h"
#include "scene/scene_functions.h"

using namespace mattest;

namespace {

class StandardTest : public MaterialScene {
 protected:
  KvStandardMaterial *Make(std::initializer_list<KvArgType> entries) {
    auto *m = dynamic_cast<KvStandardMaterial *>(scene.GetMaterial(Create("standard", entries)));
    m->lightSet = &lights;
    return m;
  }
  // Integrator at the origin, normal -z, seen from -z.
  KvStandardIntegrator Integrator() {
    KvStandardIntegrator in;
    in.scene = &scene;
    in.normal = KvVector3(0, 0, -1);
    in.reflectedRay.direction = KvVector3(0, 0, -1);
    in.refractedRay.direction = KvVector3(0, 0, 1);
    in.kc = KvVector3(1, 0.5, 0.25);
    in.kt = KvVector3(0.25, 0.25, 0.5);
    in.kd = 1;
    in.specularFraction = 0;
    in.litFront = in.litBack = true;
    return in;
  }
  // Target spheres around the origin, each its own colour.
  Target *Checker(KvVector3 at, KvVector3 color) {
    Target *t = new Target(&scene, color);
    AddSphere(at, 1, t);
    return t;
  }
};

}  // namespace

TEST_F(StandardTest, IntegratorSidesAndHighlight) {
  PointLight *l = AddLight(KvVector3(0, 3, -4), KvVector3(2, 2, 2));
  KvStandardIntegrator in = Integrator();
  // kd 1: diffuse only, |cos| 0.8, fall-off 1 / 25.
  ExpectNear(Illuminate(in, l), KvVector3(2, 1, 0.5) * (0.8 / 25));
  // Highlight: s = 0.8, exponent 1 / km = 2, ksg 0.5 keeps p = 0.64;
  // shinyness 1 with km 0.5 makes the highlight fall off as r^(2/3).
  in.kd = 0.25;
  in.specularFraction = 0.75;
  in.highlightExponent = 2;
  in.highlightDecay = 1 - 1 / 1.5;
  in.fresnelReflectance = 0.5;
  double expected = 0.8 * (0.25 / 25 + 0.75 * 0.64 * 0.5 / std::pow(5.0, 2.0 / 3.0));
  ExpectNear(Illuminate(in, l), KvVector3(2, 1, 0.5) * expected, 1e-12);
  // ksg 0: the curve is 0.5 for every p.
  in.ksg = 0;
  expected = 0.8 * (0.25 / 25 + 0.75 * 0.5 * 0.5 / std::pow(5.0, 2.0 / 3.0));
  ExpectNear(Illuminate(in, l), KvVector3(2, 1, 0.5) * expected, 1e-12);
  // A fully shadowed sample gives black.
  l->color = KvVector3();
  EXPECT_EQ(Illuminate(in, l), KvVector3());
  // From behind: kt, about the refracted direction.
  l->color = KvVector3(2, 2, 2);
  l->position = KvVector3(0, 0, 5);
  in.kd = 1;
  in.specularFraction = 0;
  ExpectNear(Illuminate(in, l), KvVector3(0.5, 0.5, 1) * (1.0 / 25));
  // Without a direction: c x (kc + kt).
  l->directed = 0;
  EXPECT_EQ(Illuminate(in, l), KvVector3(2.5, 1.5, 1.5));
  // Tangent plane, or a side without colour: black, no sample asked for.
  l->directed = 1;
  int emits = l->emits;
  l->position = KvVector3(3, 0, 0);
  EXPECT_EQ(Illuminate(in, l), KvVector3());
  l->position = KvVector3(0, 0, 5);
  in.litBack = false;
  EXPECT_EQ(Illuminate(in, l), KvVector3());
  EXPECT_EQ(l->emits, emits);
}

TEST_F(StandardTest, PointLightsReadInPlaceShadeAsThroughTheInterface) {
  // Every side, decay, highlight exponent (1 and not), highlight decay and
  // gain: the same bits for a point light read in place as for one asked
  // through the light interface.
  struct Case {
    KvVector3 at;
    double decay, exponent, highlightDecay, ksg;
  } cases[] = {{KvVector3(0.3, 3, -4), 2, 1, 1, 0.5},    {KvVector3(1, -2, -3), 2, 50, 1, 0.5},
               {KvVector3(-0.2, 0.1, -2), 1.5, 50, 0.7, 0.3}, {KvVector3(0.5, 0.5, 4), 2, 1, 0.5, 0.8},
               {KvVector3(0, 0, 1e-4), 2, 1, 1, 0.5},    {KvVector3(2, 0, 0), 2, 3, 1, 0.5}};
  for (const Case &k : cases) {
    PointLightPair pair(&scene, k.at, KvVector3(3, 2, 1), k.decay);
    scene.Initialize();
    KvStandardIntegrator in = Integrator();
    in.reflectedRay.direction = KvVector3(0.1, 0.6, -0.8);
    in.reflectedRay.direction.Normalize();
    in.kd = 0.4;
    in.specularFraction = 0.6;
    in.highlightExponent = k.exponent;
    in.highlightDecay = k.highlightDecay;
    in.ksg = k.ksg;
    for (unsigned char shadow : {0, 1}) {
      KvVector3 a(9, 9, 9), b(9, 9, 9);
      in.Illumination(pair.exact, nullptr, a, 0, shadow);
      in.Illumination(pair.derived, nullptr, b, 0, shadow);
      EXPECT_EQ(a, b) << k.at.x << " " << k.at.y << " " << k.at.z << " " << int(shadow);
    }
  }
}

TEST_F(StandardTest, DefaultsShadeBlackAndTraceNothing) {
  KvStandardMaterial *m = Make({});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *around = Checker(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  static_cast<Sphere *>(scene.GetInternal()->sceneObjects[1])->radius = 20;
  AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  double alpha = 1;
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3());
  EXPECT_EQ(alpha, 0.0);
  EXPECT_EQ(around->lights, 0);
  EXPECT_EQ(lights[0] ? static_cast<PointLight *>(lights[0])->emits : -1, 0);
  // ka alone, and kc lit by the light: 16 / 16 at distance 4.
  m->SetKa(KvVector3(0.125, 0, 0));
  m->SetKc(KvVector3(0.5, 0.5, 0.5));
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.625, 0.5, 0.5));
  EXPECT_EQ(around->lights, 0);
}

TEST_F(StandardTest, MirrorPicksTheSphereInTheMirrorDirection) {
  Make({"kr", KvVector3(1, 0.5, 0.5)});
  AddSphere(KvVector3(0, 0, 0), 1, scene.GetMaterial(0));
  // The hit at (0.6, 0, -0.8) mirrors the ray into (0.96, 0, -0.28).
  Checker(KvVector3(5.4, 0, -2.2), KvVector3(0.5, 0.25, 1));
  Checker(KvVector3(-5.4, 0, -2.2), KvVector3(1, 0, 0));
  Checker(KvVector3(0, 5.4, -2.2), KvVector3(0, 1, 0));
  ExpectNear(See(KvVector3(0.6, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.5, 0.125, 0.5));
  ExpectNear(See(KvVector3(-0.6, 0, -3), KvVector3(0, 0, 1)), KvVector3(1, 0, 0));
  ExpectNear(See(KvVector3(0, 0.6, -3), KvVector3(0, 0, 1)), KvVector3(0, 0.5, 0));
  // Fresnel with floors (1, 1) weighs the mirror by 1 at every angle.
  static_cast<KvStandardMaterial *>(scene.GetMaterial(0))->SetFresnel(1, 1, 1);
  ExpectNear(See(KvVector3(0.6, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.5, 0.125, 0.5));
}

TEST_F(StandardTest, GlassRefractsAndTotallyReflects) {
  KvStandardMaterial *glass = Make({"kt", KvVector3(1, 1, 0.5), "kd", 0.0, "IOR", 1.5});
  AddSphere(KvVector3(0, 0, 0), 1, glass);
  Checker(KvVector3(0, 0, 10), KvVector3(0.25, 0.5, 1));
  Checker(KvVector3(0, 0, -10), KvVector3(1, 0, 0));
  // Straight through both faces, entering then leaving the glass.
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.25, 0.5, 0.25));

  // Inside a glass slab, leaving at sin i = 0.8 > 1 / 1.5: the refracted
  // ray takes the mirror direction (0.8, 0, -0.6).
  KvStandardMaterial *slab = Make({"kt", KvVector3(1, 1, 1), "kd", 0.0, "IOR", 1.5});
  AddSquare(20, 30, slab);
  Target *mirrored = Checker(KvVector3(16 + 4, 0, 20 - 3), KvVector3(0, 0.75, 0));
  KvRay ray(KvVector3(0, 0, 20 - 12), KvVector3(0.8, 0, 0.6));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  ASSERT_EQ(node.material, slab);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  scene.TransmissionBegin(ch, slab);
  KvVector3 c;
  node.Light(&scene, c, ch);
  EXPECT_EQ(mirrored->lights, 1);
  ExpectNear(c, KvVector3(0, 0.75, 0));
  // A steep exit refracts out of the slab instead.
  KvRay steep(KvVector3(0, 0, 8), KvVector3(0.3, 0, std::sqrt(0.91)));
  scene.Trace(steep, node, 1e-6, 1e10);
  node.Light(&scene, c, ch);
  EXPECT_EQ(mirrored->lights, 1);
  scene.TransmissionEnd(ch);
  scene.ChannelClose(ch);
}

TEST_F(StandardTest, BlurredReflectionRayCounts) {
  KvStandardMaterial *m = Make({"kr", KvVector3(0.5, 0.5, 0.5), "kb", 0.5});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *around = Checker(KvVector3(0, 0, 0), KvVector3(1, 0.5, 0.25));
  static_cast<Sphere *>(scene.GetInternal()->sceneObjects[1])->radius = 20;
  // ADC value 1: 3 x 3 strata; the mean of one colour is that colour.
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.5, 0.25, 0.125), 1e-12);
  EXPECT_EQ(around->lights, 9);

  auto shade = [&](KvVector3 weight, long beam) {
    KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    long ch = scene.ChannelOpen(-1, weight);
    KvSetBeamDepth(&scene, ch, beam);
    around->lights = 0;
    KvVector3 c;
    node.Light(&scene, c, ch);
    EXPECT_EQ(KvGetBeamDepth(&scene, ch), beam);
    scene.ChannelClose(ch);
    return around->lights;
  };
  // ADC value 0.25: trunc(sqrt(2.25)) = 1 ray.
  EXPECT_EQ(shade(KvVector3(0.25, 0.25, 0.25), 0), 1);
  // Below a first blurred reflection: one ray from the sequence.
  long drawn = KvStandardSequenceCount();
  EXPECT_EQ(shade(KvVector3(1, 1, 1), 1), 1);
  EXPECT_EQ(KvStandardSequenceCount(), drawn + 1);
  // kbRayCount 0: one ray.
  m->SetKb(0.5, 0);
  EXPECT_EQ(shade(KvVector3(1, 1, 1), 0), 1);
}

TEST_F(StandardTest, BlurredRefractionIsAlwaysStratified) {
  KvStandardMaterial *m = Make({"kt", KvVector3(1, 0.5, 0.5), "kd", 0.0, "kb", 0.5, 2L});
  AddSquare(0, 1, m);
  Target *around = Checker(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  static_cast<Sphere *>(scene.GetInternal()->sceneObjects[1])->radius = 20;
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  // The beam depth is not consulted: 2 x 2 strata below a blurred path too.
  KvSetBeamDepth(&scene, ch, 1);
  KvVector3 c;
  node.Light(&scene, c, ch);
  EXPECT_EQ(around->lights, 4);
  ExpectNear(c, KvVector3(1, 0.5, 0.5), 1e-12);
  scene.ChannelClose(ch);
}

TEST_F(StandardTest, VisibilityWindowPassesTheRayOn) {
  KvStandardMaterial *m = Make({"ka", KvVector3(1, 1, 1), "visibility", 1L, 3L});
  AddSquare(0, 1, m);
  Checker(KvVector3(0, 0, 10), KvVector3(0.25, 0.5, 0.75));
  double alpha = 1;
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3(0.25, 0.5, 0.75));
  EXPECT_EQ(alpha, 0.0);
  di->traceDepth = 0;
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3());
}

TEST_F(StandardTest, InvisibleToDiffuseRaysShowsTheFullShadingBehind) {
  KvStandardMaterial *m = Make({"ka", KvVector3(1, 1, 1), "visibility", 1L});
  AddSquare(0, 1, m);
  Target *behind = Checker(KvVector3(0, 0, 10), KvVector3(0.25, 0.5, 0.75));
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 c;
  node.Diffuse(&scene, c, ch);
  EXPECT_EQ(c, behind->color);
  EXPECT_EQ(behind->lights, 1);
  EXPECT_EQ(behind->diffuses, 0);
  EXPECT_EQ(scene.GetTransmissionOut(ch), nullptr);
  scene.ChannelClose(ch);
}

TEST_F(StandardTest, ShadowFilter) {
  KvStandardMaterial *m = Make({"kt", KvVector3(1, 0.5, 0.25)});
  KvNode node;
  node.origin = KvVector3(0, 0, -2);
  node.geometricPoint = KvVector3(0, 0, 0);
  node.normal = KvVector3(0, 0, -3);
  KvNode grazing = node;
  grazing.normal = KvVector3(1, 0, 0);
  const KvVector3 in(2, 2, 2);
  struct {
    double shadowing;
    unsigned char transmission;
    double ior;
    const KvNode *hit;
    KvVector3 out;
    // Whether the filter claims never to strengthen a component.
    bool attenuates;
  } cases[] = {
      {0.0, 1, 1.5, &node, in, true},
      {0.25, 0, 1.5, &node, in * 0.75, true},
      {1.0, 1, 1.0, &node, KvVector3(2, 1, 0.5), false},
      {1.0, 1, 1.5, &node, KvVector3(2, 1, 0.5) * 1.5, false},
      {1.0, 1, 1.5, &grazing, KvVector3(2, 1, 0.5) * std::exp(-0.5), false},
      {0.5, 1, 1.0, &node, in * 0.5 + KvVector3(1, 0.5, 0.25), false},
      {-0.5, 0, 1.0, &node, in * 1.5, false},
  };
  for (const auto &k : cases) {
    m->SetShadow(k.shadowing);
    m->SetTransmission(k.transmission);
    m->SetIOR(k.ior);
    KvVector3 out;
    ExpectNear(m->Shadow(*k.hit, in, out, 0), k.out, 1e-12);
    EXPECT_EQ(m->ShadowAttenuates(), k.attenuates) << k.shadowing;
  }
  m->SetShadow(NAN);
  m->SetTransmission(0);
  EXPECT_FALSE(m->ShadowAttenuates());
  // Transmission on and kt black: blocked.
  m->SetShadow(1.0);
  m->SetTransmission(1);
  m->SetKt(KvVector3());
  KvVector3 out;
  EXPECT_EQ(m->Shadow(node, in, out, 0), KvVector3());
  EXPECT_TRUE(m->ShadowAttenuates());
}

TEST_F(StandardTest, DiffuseRays) {
  KvStandardMaterial *m = Make({});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *around = Checker(KvVector3(0, 0, 0), KvVector3(1, 0.5, 0.25));
  static_cast<Sphere *>(scene.GetInternal()->sceneObjects[1])->radius = 20;
  auto diffuse = [&]() {
    KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    KvVector3 c;
    node.Diffuse(&scene, c, ch);
    scene.ChannelClose(ch);
    return c;
  };
  std::srand(11);
  int r = std::rand();
  std::srand(11);
  // Defaults: black, nothing traced, nothing drawn.
  EXPECT_EQ(diffuse(), KvVector3());
  EXPECT_EQ(std::rand(), r);
  m->SetKa(KvVector3(0.25, 0, 0));
  EXPECT_EQ(diffuse(), KvVector3(0.25, 0, 0));
  // Caustic code 1 with a mirror colour: no traced ray.
  m->SetKr(KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(diffuse(), KvVector3(0.25, 0, 0));
  EXPECT_EQ(around->diffuses, 0);
  // Code 2: traced about half the time and counted double (kd 1 too).
  m->SetCaustic(2, 1);
  KvVector3 sum;
  const int n = 400;
  for (int i = 0; i < n; i++)
    sum += diffuse() - KvVector3(0.25, 0, 0);
  EXPECT_NEAR(around->diffuses / double(n), 0.5, 0.07);
  ExpectNear(sum * (1.0 / n), KvVector3(0.5, 0.25, 0.125), 0.07);
  // Blur draws one point per traced term.
  long drawn = KvStandardSequenceCount();
  around->diffuses = 0;
  m->SetKb(0.5, 3);
  for (int i = 0; i < 20; i++)
    diffuse();
  EXPECT_EQ(KvStandardSequenceCount() - drawn, around->diffuses);
}

TEST_F(StandardTest, PhotonsStoredPassedAndScattered) {
  KvStandardMaterial *m = Make({});
  Square *sq = AddSquare(0, 1, m);
  Target *around = Checker(KvVector3(0, 0, 0), KvVector3());
  static_cast<Sphere *>(scene.GetInternal()->sceneObjects[1])->radius = 20;
  auto stored = [&]() {
    return sq->photons && sq->photons->front ? sq->photons->front->GetSize() : 0;
  };
  auto shoot = [&](KvVector3 c, long flag = 0, long depth = -1) {
    KvRay ray(KvVector3(0, 0, -5), KvVector3(0, 0, 1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    KvPhoton p{};
    p.object = node.object;
    p.flag = flag;
    p.SetPosition(node.u, node.v);
    p.SetDirection(ray.direction);
    p.SetColor(c);
    long ch = scene.ChannelOpen(depth, KvVector3(1, 1, 1));
    node.React(&scene, p, ch);
    scene.ChannelClose(ch);
  };
  const KvVector3 c(0.5, 0.5, 0.5);
  // Defaults: stored, nothing scattered; a black photon does nothing.
  shoot(c);
  shoot(KvVector3());
  EXPECT_EQ(stored(), 1);
  EXPECT_TRUE(around->photons.empty());

  // shadowing 0.25: three quarters go straight on with flag 0.
  m->SetShadow(0.25);
  m->SetRadiosityOff();
  shoot(c, 1);
  EXPECT_EQ(stored(), 1);
  ASSERT_EQ(around->photons.size(), 1u);
  ExpectNear(Decoded(around->photons[0]), c * 0.75, 0.005);
  EXPECT_EQ(around->photons[0].flag, 0);
  m->SetShadow(1.0);

  // A mirror (kd 0, kc white): p = 0.95, flag 1, mirror direction.
  around->photons.clear();
  m->SetKd(0.0);
  m->SetKc(KvVector3(1, 1, 1));
  std::srand(3);
  const int n = 400;
  for (int i = 0; i < n; i++)
    shoot(c);
  EXPECT_NEAR(around->photons.size() / double(n), 0.95, 0.04);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 1);
    EXPECT_EQ(p.elevation, 0);
    ExpectNear(Decoded(p), c * (1 / 0.95), 0.01);
  }
  // Caustic code 1: a flag-0 photon one level down is not scattered;
  // code 3 scatters it; the radiosity trace depth stops it.
  around->photons.clear();
  for (int i = 0; i < 50; i++)
    shoot(c, 0, 0);
  EXPECT_TRUE(around->photons.empty());
  m->SetCaustic(3, 1);
  for (int i = 0; i < 50; i++)
    shoot(c, 0, 0);
  EXPECT_FALSE(around->photons.empty());
  around->photons.clear();
  di->radiosityTraceDepth = 1;
  for (int i = 0; i < 50; i++)
    shoot(c, 0, 0);
  EXPECT_TRUE(around->photons.empty());

  // Diffuse (kd 1): only below the radiosity depth, p = 0.9 mean(kc) x kd.
  m->SetKd(1.0);
  m->SetKc(KvVector3(0.5, 0.5, 0.5));
  m->SetKt(KvVector3(1, 1, 1));
  for (int i = 0; i < 50; i++)
    shoot(c);
  EXPECT_TRUE(around->photons.empty());
  di->radiosityDepth = 1;
  for (int i = 0; i < n; i++)
    shoot(c);
  int back = 0, front = 0;
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 0);
    bool behind = KvDecodeDirection(p.azimuth, p.elevation).z > 0;
    behind ? back++ : front++;
    // Reflected: c kc kd / 0.45; transmitted: c kt kd / 0.9; together they
    // would carry on 1.5 times what arrived, so both are weighed by 1 / 1.5.
    ExpectNear(Decoded(p), (behind ? c * (1 / 0.9) : c * (0.5 / 0.45)) * (1 / 1.5), 0.01);
  }
  EXPECT_NEAR(front / double(n), 0.45, 0.06);
  EXPECT_NEAR(back / double(n), 0.9, 0.05);
}

TEST_F(StandardTest, GlitterTakesAmbientAndDirectLightOnly) {
  KvStandardMaterial *m = Make({"ka", KvVector3(0.25, 0, 0), "kc", KvVector3(0.5, 0.5, 0.5), "kr",
                                KvVector3(1, 1, 1), "glitter", 1L});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Checker(KvVector3(0, 0, -10), KvVector3(0, 0, 1));
  AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 c;
  node.Light(&scene, c, ch);
  ExpectNear(c, KvVector3(0.75, 0.5, 1.5));
  double r = 0, g = 0, b = 0;
  scene.GetTAG(ch, di->glitterRTag, r);
  scene.GetTAG(ch, di->glitterGTag, g);
  scene.GetTAG(ch, di->glitterBTag, b);
  ExpectNear(KvVector3(r, g, b), KvVector3(0.75, 0.5, 0.5));
  scene.ChannelClose(ch);
}

TEST_F(StandardTest, IndirectLightFromStoredPhotonsBySide) {
  KvStandardMaterial *m = Make({});
  AddSquare(0, 1, m);
  SprinkleCaustics();
  auto see = [&](KvVector3 from, KvVector3 dir) { return See(from, dir); };
  // Seen from the front, kc weighs the front irradiance; kt the back one.
  m->SetKc(KvVector3(1, 0, 0));
  m->SetKt(KvVector3(0, 0, 1));
  KvVector3 front = see(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1));
  EXPECT_GT(front.x, 0.0);
  EXPECT_EQ(front.z, 0.0);
  // Seen from behind the sides swap.
  KvVector3 back = see(KvVector3(0.1, 0.1, 3), KvVector3(0, 0, -1));
  EXPECT_EQ(back.x, 0.0);
  EXPECT_NEAR(back.z, front.x, 1e-12);
  // kd scales it; radiosity 0 or kd 0 turn it off.
  m->SetKd(0.5);
  EXPECT_NEAR(see(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1)).x, front.x * 0.5, 1e-12);
  m->SetKd(0.0);
  EXPECT_EQ(see(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1)), KvVector3());
  m->SetKd(1.0);
  m->SetRadiosityOff();
  EXPECT_EQ(see(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1)), KvVector3());
}
