// The "maya-phong" material: parameters and defaults, its light integrator,
// surface shading and the photon response.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/random.h"
#include "materials/maya_phong.h"
#include "materials/maya_phong_integrator.h"
#include "material_fixture.h"
#include "scene/internal_object.h"

using namespace mattest;

namespace {

const char *kWhere = "KvMayaPhongMaterialFactory::Create(): ";

class MayaPhongTest : public MaterialScene {
 protected:
  KvMayaPhongMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("maya-phong", entries);
    EXPECT_GE(h, 0);
    auto *m = dynamic_cast<KvMayaPhongMaterial *>(scene.GetMaterial(h));
    m->lightSet = &lights;
    m->Init();
    return m;
  }
  Target *Checker(KvVector3 at, KvVector3 color, double radius = 1) {
    Target *t = new Target(&scene, color);
    AddSphere(at, radius, t);
    return t;
  }
  // The material's Light at the hit of a ray, on a channel of the weight.
  KvVector3 Shade(KvVector3 from, KvVector3 dir, KvVector3 weight = KvVector3(1, 1, 1)) {
    KvRay ray(from, dir);
    KvNode node;
    EXPECT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
    // Path depth 0, as for a camera hit.
    long ch = scene.ChannelOpen(0, weight);
    KvVector3 c;
    double alpha = -1;
    node.material->Light(node, c, alpha, ch);
    EXPECT_EQ(alpha, 0.0);
    EXPECT_EQ(scene.GetTransmissionOut(ch), nullptr);
    scene.ChannelClose(ch);
    return c;
  }
  // A photon from `from` along dir, reacted to on a channel of the depth.
  void Photon(KvVector3 from, KvVector3 dir, KvVector3 c, long flag = 0, long depth = -1) {
    KvRay ray(from, dir);
    KvNode node;
    ASSERT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
    KvPhoton p{};
    p.object = node.object;
    p.flag = flag;
    p.SetPosition(node.u, node.v);
    p.SetDirection(ray.direction);
    p.SetColor(c);
    long ch = scene.ChannelOpen(depth, KvVector3(1, 1, 1));
    node.React(&scene, p, ch);
    EXPECT_EQ(scene.GetTransmissionOut(ch), nullptr);
    scene.ChannelClose(ch);
  }
};

}  // namespace

TEST_F(MayaPhongTest, DefaultsFlagsAndSmallOperations) {
  KvMayaPhongMaterial *m = Make({});
  EXPECT_EQ(m->AmbientColor, KvVector3());
  EXPECT_EQ(m->Color, KvVector3(0.75, 0.75, 0.75));
  EXPECT_EQ(m->Transparency, KvVector3());
  EXPECT_EQ(m->Incandescence, KvVector3());
  EXPECT_EQ(m->Translucence, 0.0);
  EXPECT_EQ(m->diffusion, 0.8);
  EXPECT_EQ(m->CosinePower, 20.0);
  EXPECT_EQ(m->SpecularColor, KvVector3(1, 1, 1));
  EXPECT_EQ(m->ReflectedColor, KvVector3());
  EXPECT_EQ(m->Reflectivity, 0.0);
  EXPECT_EQ(m->IOR, 1.0);
  EXPECT_EQ(m->ReflectionLimit, 4);
  EXPECT_EQ(m->RefractionLimit, 6);
  EXPECT_EQ(m->IsEmpty(), 0);
  const unsigned char after[5] = {0, 1, 0, 1, 0};
  for (int k = 0; k < 5; k++)
    EXPECT_EQ(m->presence[k], after[k]) << k;
  // A setter does not update the flags; Init does.
  m->SetTransparency(KvVector3(0.5, 0, 1));
  EXPECT_EQ(m->presence[KvMayaPhongMaterial::kHasTransparency], 0);
  m->Init();
  EXPECT_EQ(m->presence[KvMayaPhongMaterial::kHasTransparency], 1);

  KvNode node;
  node.point = KvVector3(1, 2, 3);
  node.normal = KvVector3(0, 1, 0);
  KvVector3 out;
  EXPECT_EQ(m->Shadow(node, KvVector3(1, 1, 1), out, 0), KvVector3(0.5, 0, 1));
  EXPECT_EQ(m->Displace(node, out), node.point);
  EXPECT_EQ(m->Bump(node, out), node.normal);
  EXPECT_EQ(m->IsDisplaced(), 0);
  EXPECT_EQ(m->IsDisplaced(node), 0);
  double v = 0;
  m->GetProperty((char *)"opaqueness", node, v);
  EXPECT_EQ(v, 1.0);
  m->SetIOR(1.33);
  m->GetProperty((char *)"IOR", v);
  EXPECT_EQ(v, 1.33);
  m->GetProperty((char *)"ior", v = 7);
  m->GetProperty((char *)"IOR", node, v);
  EXPECT_EQ(v, 7.0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MayaPhongTest, EveryParameterTakesItsOneKind) {
  KvMayaPhongMaterial *m = Make({"AmbientColor",
                                 KvVector3(0.1, 0, 0),
                                 "Color",
                                 KvVector3(0.2, 0, 0),
                                 "Transparency",
                                 KvVector3(0.3, 0, 0),
                                 "Incandescence",
                                 KvVector3(0.4, 0, 0),
                                 "Diffuse",
                                 0.5,
                                 "Translucence",
                                 0.6,
                                 "CosinePower",
                                 7.0,
                                 "SpecularColor",
                                 KvVector3(0.7, 0, 0),
                                 "ReflectedColor",
                                 KvVector3(0.8, 0, 0),
                                 "Reflectivity",
                                 0.9,
                                 "IOR",
                                 1.5,
                                 "ReflectionLimit",
                                 2L,
                                 "RefractionLimit",
                                 3L,
                                 "empty"});
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(m->AmbientColor.x, 0.1);
  EXPECT_EQ(m->Color.x, 0.2);
  EXPECT_EQ(m->Transparency.x, 0.3);
  EXPECT_EQ(m->Incandescence.x, 0.4);
  EXPECT_EQ(m->diffusion, 0.5);
  EXPECT_EQ(m->Translucence, 0.6);
  EXPECT_EQ(m->CosinePower, 7.0);
  EXPECT_EQ(m->SpecularColor.x, 0.7);
  EXPECT_EQ(m->ReflectedColor.x, 0.8);
  EXPECT_EQ(m->Reflectivity, 0.9);
  EXPECT_EQ(m->IOR, 1.5);
  EXPECT_EQ(m->ReflectionLimit, 2);
  EXPECT_EQ(m->RefractionLimit, 3);
  EXPECT_EQ(m->IsEmpty(), 1);
  for (int k = 0; k < 5; k++)
    EXPECT_EQ(m->presence[k], 1) << k;

  // No pattern handles, no int for a real, no real for a limit; the
  // rejected value is read next as a name.
  m = Make({"Color", 3L, "ReflectionLimit", 2.0, "Diffuse", 1L, "AmbientColor", 0.5, "color",
            KvVector3(1, 1, 1), "IOR"});
  EXPECT_EQ(reports, (std::vector<std::string>{
                         std::string(kWhere) + "wrong type for \"Color\" parameter",
                         std::string(kWhere) + "wrong type for parameter id",
                         std::string(kWhere) + "wrong type for \"ReflectionLimit\" parameter",
                         std::string(kWhere) + "wrong type for parameter id",
                         std::string(kWhere) + "wrong type for \"Diffuse\" parameter",
                         std::string(kWhere) + "wrong type for parameter id",
                         std::string(kWhere) + "wrong type for \"AmbientColor\" parameter",
                         std::string(kWhere) + "wrong type for parameter id",
                         std::string(kWhere) + "unknown parameter color\n",
                         std::string(kWhere) + "wrong type for parameter id",
                         std::string(kWhere) + "wrong type for \"IOR\" parameter"}));
  EXPECT_EQ(m->Color, KvVector3(0.75, 0.75, 0.75));
  EXPECT_EQ(m->ReflectionLimit, 4);
  EXPECT_EQ(m->diffusion, 0.8);
  EXPECT_EQ(m->IOR, 1.0);
}

TEST_F(MayaPhongTest, IntegratorSidesAndFallOff) {
  PointLight *light = AddLight(KvVector3(0, 0, -2), KvVector3(1, 1, 1));
  const unsigned char specular[5] = {0, 1, 0, 1, 0}, dull[5] = {0, 1, 0, 0, 0};
  KvMayaPhongIntegrator in;
  in.scene = &scene;
  in.normal = KvVector3(0, 0, -1);
  in.reflectedRay.direction = KvVector3(0, 0, -1);
  in.refractedRay.direction = KvVector3(0, 0, 1);
  in.diffuseColor = KvVector3(0.6, 0.6, 0.6);
  in.specularColor = KvVector3(1, 1, 1);
  in.cosinePower = 20;
  struct Case {
    KvVector3 at;
    double decay;  // below 0: the light does not answer
    unsigned char positioned, directed;
    double translucence;
    bool direct;
    const unsigned char *flags;
    double expected;
    bool emits;
  } cases[] = {
      // In front, on the normal, viewer in the mirror direction: 0.6 / 4
      // diffuse and 1 / 4 highlight; no "decay" answer means 2.
      {{0, 0, -2}, 2, 1, 1, 0, true, specular, 0.15 + 0.25, true},
      {{0, 0, -2}, -1, 1, 1, 0, true, specular, 0.15 + 0.25, true},
      {{0, 0, -2}, 1, 1, 1, 0, true, specular, 0.3 + 0.5, true},
      {{0, 0, -2}, 2, 1, 1, 0, true, dull, 0.15, true},
      {{0, 0, -2}, 2, 1, 1, 0, false, specular, 0.25, true},
      {{0, 0, -2}, 2, 0, 1, 0, true, dull, 0.6, true},
      // Off the axis: cos 0.8 at distance 5, s = 0.8 about the mirror.
      {{0, 3, -4}, 2, 1, 1, 0, true, specular, 0.8 * (0.6 + std::pow(0.8, 20)) / 25, true},
      // Behind: nothing without translucence, and no sample asked for; with
      // 0.5, half of c cos D k, and the highlight about the refraction.
      {{0, 0, 2}, 2, 1, 1, 0, true, specular, 0, false},
      {{0, 0, 2}, 2, 1, 1, 0.5, true, dull, 0.5 * 0.6 / 4, true},
      {{0, 0, 2}, 2, 1, 1, 0.5, true, specular, 0.5 * (0.6 + 1) / 4, true},
      {{0, 4, 3}, 2, 1, 1, 0.5, true, dull, 0.5 * 0.6 * 0.6 / 25, true},
      // In the tangent plane: black, no sample.
      {{3, 0, 0}, 2, 1, 1, 0.5, true, specular, 0, false},
      // An ambient light: c D whatever the side.
      {{0, 0, 2}, 2, 1, 0, 0, true, specular, 0.6, true},
  };
  for (const Case &k : cases) {
    light->position = k.at;
    light->decay = k.decay;
    light->positioned = k.positioned;
    light->directed = k.directed;
    in.translucence = k.translucence;
    in.directLightOn = k.direct;
    in.flags = k.flags;
    int emits = light->emits;
    KvVector3 out(9, 9, 9);
    in.Illumination(light, nullptr, out, 0, 1);
    ExpectNear(out, KvVector3(1, 1, 1) * k.expected, 1e-12);
    EXPECT_EQ(light->emits - emits, k.emits ? 1 : 0) << k.at.x << " " << k.at.y << " " << k.at.z;
  }
}

TEST_F(MayaPhongTest, DirectLightAndTheAmbientFill) {
  KvMayaPhongMaterial *m = Make({"AmbientColor", KvVector3(1, 0.5, 0)});
  AddSquare(0, 1, m);
  // Nothing lit: the ambient colour in full.
  ExpectNear(Shade(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(1, 0.5, 0));
  // D = 0.6; the light at distance 2 on the normal and the viewer on the
  // mirror direction give 0.15 + 0.25, whose length leaves the ambient
  // colour a weight of 1 - 0.4 sqrt(3).
  PointLight *light = AddLight(KvVector3(0, 0, -2), KvVector3(1, 1, 1));
  light->decay = 2;
  const double a = 0.3071796769724491;
  EXPECT_NEAR(1 - 0.4 * std::sqrt(3.0), a, 1e-15);
  ExpectNear(Shade(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.4 + a, 0.4 + 0.5 * a, 0.4),
             1e-12);
  // Direct light of length 1 or more leaves no ambient; incandescence is
  // added as it is.
  light->color = KvVector3(4, 4, 4);
  m->SetIncandescence(KvVector3(0, 0, 0.25));
  ExpectNear(Shade(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(1.6, 1.6, 1.85), 1e-12);
  // On a path of small weight the diffuse part of every light goes; the
  // highlight stays.
  light->color = KvVector3(1, 1, 1);
  m->SetAmbientColor(KvVector3());
  m->SetIncandescence(KvVector3());
  ExpectNear(Shade(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(0.015, 0.015, 0.015)),
             KvVector3(0.25, 0.25, 0.25), 1e-12);
  // Seen from behind without translucence: the light is on the far side.
  ExpectNear(Shade(KvVector3(0, 0, 3), KvVector3(0, 0, -1)), KvVector3());
  // From behind with translucence the light shines through.
  m->SetTranslucence(0.5);
  ExpectNear(Shade(KvVector3(0, 0, 3), KvVector3(0, 0, -1)), KvVector3(0.2, 0.2, 0.2), 1e-12);
}

TEST_F(MayaPhongTest, MirrorAndRefractionRays) {
  KvMayaPhongMaterial *m = Make({"SpecularColor", KvVector3()});
  m->SetColor(KvVector3());
  m->Init();
  AddSquare(0, 1, m);
  Target *front = Checker(KvVector3(0, 0, -10), KvVector3(1, 0.5, 0.25));
  Target *behind = Checker(KvVector3(0, 0, 10), KvVector3(0.25, 0.5, 1));
  auto see = [&]() { return Shade(KvVector3(0, 0, -3), KvVector3(0, 0, 1)); };
  // Reflectivity without a reflected colour, or the reverse: no ray.
  m->SetReflectivity(0.5);
  EXPECT_EQ(see(), KvVector3());
  m->SetReflectivity(0);
  m->SetReflectedColor(KvVector3(1, 1, 0.5));
  m->Init();
  EXPECT_EQ(see(), KvVector3());
  EXPECT_EQ(front->lights, 0);
  m->SetReflectivity(0.5);
  ExpectNear(see(), KvVector3(0.5, 0.25, 0.0625));
  EXPECT_EQ(front->lights, 1);
  // The limit counts path depths: 0 traces nothing from a camera hit.
  m->SetReflectionLimit(0);
  EXPECT_EQ(see(), KvVector3());
  EXPECT_EQ(front->lights, 1);

  // Transparency: D is zero, the refracted ray sees what is behind.
  m->SetReflectivity(0);
  m->SetTransparency(KvVector3(1, 0.5, 1));
  m->Init();
  ExpectNear(see(), KvVector3(0.25, 0.25, 1));
  EXPECT_EQ(behind->lights, 1);
  m->SetRefractionLimit(0);
  EXPECT_EQ(see(), KvVector3());
  EXPECT_EQ(behind->lights, 1);
}

TEST_F(MayaPhongTest, InsideADenserMediumAGrazingViewTotallyReflects) {
  KvMayaPhongMaterial *m = Make({"Transparency", KvVector3(1, 1, 1)});
  m->SetSpecularColor(KvVector3());
  m->Init();
  AddSquare(20, 30, m);
  Target *medium = new Target(&scene, KvVector3());
  medium->ior = 1.5;
  // Leaving at sin i = 0.8 > 1 / 1.5: the refraction ray takes the mirror
  // direction (0.8, 0, -0.6) and finds the sphere there.
  Target *mirrored = Checker(KvVector3(16 + 4, 0, 20 - 3), KvVector3(0, 0.75, 0));
  KvRay ray(KvVector3(0, 0, 8), KvVector3(0.8, 0, 0.6));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  ASSERT_EQ(node.material, m);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  scene.TransmissionBegin(ch, medium);
  KvVector3 c;
  node.Light(&scene, c, ch);
  EXPECT_EQ(mirrored->lights, 1);
  ExpectNear(c, KvVector3(0, 0.75, 0));
  scene.TransmissionEnd(ch);
  scene.ChannelClose(ch);
}

TEST_F(MayaPhongTest, IndirectLightFromStoredPhotonsBySide) {
  KvMayaPhongMaterial *m = Make({"SpecularColor", KvVector3()});
  AddSquare(0, 1, m);
  SprinkleCaustics();
  KvVector3 front = Shade(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1));
  EXPECT_GT(front.x, 0.0);
  // From behind the stored side is the far one: it counts only through
  // the translucence.
  EXPECT_EQ(Shade(KvVector3(0.1, 0.1, 3), KvVector3(0, 0, -1)), KvVector3());
  m->SetTranslucence(0.5);
  ExpectNear(Shade(KvVector3(0.1, 0.1, 3), KvVector3(0, 0, -1)), front * 0.5, 1e-12);
  // The interpolated irradiance map at the hit.
  KvRay ray(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 map;
  node.object->FwdIrradiance(0, node.u, node.v, ch, map);
  EXPECT_NE(front, map * 0.6);
  // A path of small weight takes the map only, not the nearest photons.
  ExpectNear(Shade(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1), KvVector3(0.015, 0.015, 0.015)),
             map * 0.6, 1e-12);
  // Diffuse rays take the map and the incandescence only.
  m->SetIncandescence(KvVector3(0.125, 0, 0));
  KvVector3 c;
  m->Diffuse(node, c, ch);
  scene.ChannelClose(ch);
  ExpectNear(c, KvVector3(0.125, 0, 0) + map * 0.6, 1e-12);
}

TEST_F(MayaPhongTest, PhotonsStoredAndScatteredByFourRoulettes) {
  KvMayaPhongMaterial *m = Make({});
  Square *sq = AddSquare(0, 1, m);
  Target *around = Checker(KvVector3(0, 0, 0), KvVector3(), 20);
  auto stored = [&]() {
    return sq->photons && sq->photons->front ? sq->photons->front->GetSize() : 0;
  };
  const KvVector3 c(0.5, 0.5, 0.5);
  auto shoot = [&](long flag = 0, long depth = -1) {
    Photon(KvVector3(0, 0, -5), KvVector3(0, 0, 1), c, flag, depth);
  };
  di->radiosityDepth = 1;
  di->radiosityTraceDepth = 1;

  // A black photon is neither stored nor scattered; at a depth at or above
  // both limits a photon is stored only.
  Photon(KvVector3(0, 0, -5), KvVector3(0, 0, 1), KvVector3());
  EXPECT_EQ(stored(), 0);
  long state = KvMayaPhongDrawState;
  shoot(0, 0);
  EXPECT_EQ(stored(), 1);
  EXPECT_EQ(KvMayaPhongDrawState, state);
  EXPECT_TRUE(around->photons.empty());

  // Defaults: the specular part draws twice and sends nothing; the diffuse
  // reflection goes back to the photon's side with p = 0.9 x 0.75 x 0.8.
  long replay = KvMayaPhongDrawState;
  shoot();
  KvMinStdRandom(replay);
  KvMinStdRandom(replay);
  if (KvMinStdRandom(replay) < 0.54) {
    KvMinStdRandom(replay);
    KvMinStdRandom(replay);
  }
  KvMinStdRandom(replay);
  EXPECT_EQ(KvMayaPhongDrawState, replay);
  const int n = 2000;
  for (int i = 1; i < n; i++)
    shoot();
  EXPECT_NEAR(around->photons.size() / double(n), 0.54, 0.03);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 0);
    EXPECT_LT(KvDecodeDirection(p.azimuth, p.elevation).z, 0.0);
    ExpectNear(Decoded(p), c * (0.6 / 0.54), 0.005);
  }

  // White transparency: refracted straight on with p 0.95 and c / 0.95,
  // flag 1; translucence adds the diffuse transmission through.
  around->photons.clear();
  m->SetTransparency(KvVector3(1, 1, 1));
  m->SetColor(KvVector3());
  for (int i = 0; i < n; i++)
    shoot();
  EXPECT_NEAR(around->photons.size() / double(n), 0.95, 0.015);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 1);
    EXPECT_NEAR(KvDecodeDirection(p.azimuth, p.elevation).z, 1.0, 1e-6);
    ExpectNear(Decoded(p), c * (1 / 0.95), 0.005);
  }
  // After a diffuse bounce (flag 0, depth 1) no specular part; after a
  // specular one it may go on while below the radiosity trace depth.
  around->photons.clear();
  di->radiosityDepth = 2;
  di->radiosityTraceDepth = 2;
  for (int i = 0; i < 100; i++)
    shoot(0, 0);
  EXPECT_TRUE(around->photons.empty());
  for (int i = 0; i < 100; i++)
    shoot(1, 0);
  EXPECT_GT(around->photons.size(), 80u);

  // A mirror colour sends flag-1 photons along the mirror direction;
  // Reflectivity plays no part.
  around->photons.clear();
  m->SetTransparency(KvVector3());
  m->SetReflectedColor(KvVector3(0.5, 0.5, 0.5));
  for (int i = 0; i < n; i++)
    shoot();
  EXPECT_NEAR(around->photons.size() / double(n), 0.475, 0.03);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 1);
    EXPECT_NEAR(KvDecodeDirection(p.azimuth, p.elevation).z, -1.0, 1e-6);
    ExpectNear(Decoded(p), c * (0.5 / 0.475), 0.005);
  }

  // Translucence: diffuse transmission through the surface.
  around->photons.clear();
  m->SetReflectedColor(KvVector3());
  m->SetColor(KvVector3(1, 1, 1));
  m->SetDiffusion(0.5);
  m->SetTranslucence(1);
  for (int i = 0; i < n; i++)
    shoot();
  int through = 0;
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 0);
    ExpectNear(Decoded(p), c * (0.5 / 0.45), 0.005);
    through += KvDecodeDirection(p.azimuth, p.elevation).z > 0;
  }
  EXPECT_NEAR(through / double(n), 0.45, 0.03);
  EXPECT_NEAR((around->photons.size() - through) / double(n), 0.45, 0.03);
}

TEST_F(MayaPhongTest, PhotonsFromInsideAClosedSphereStayInside) {
  KvMayaPhongMaterial *m = Make({});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *outside = Checker(KvVector3(0, 0, 0), KvVector3(), 20);
  di->radiosityDepth = 4;
  const KvVector3 c(1, 1, 1);
  auto burst = [&]() {
    for (int i = 0; i < 200; i++) {
      double a = 0.1 * i, z = std::cos(0.37 * i);
      double s = std::sqrt(1 - z * z);
      Photon(KvVector3(0, 0, 0), KvVector3(s * std::cos(a), s * std::sin(a), z), c);
    }
  };
  // Diffusely reflected photons turn back into the sphere, bounce after
  // bounce.
  burst();
  EXPECT_TRUE(outside->photons.empty());
  // Only the diffuse transmission (translucence) takes them out.
  m->SetTranslucence(1);
  burst();
  EXPECT_FALSE(outside->photons.empty());
}
