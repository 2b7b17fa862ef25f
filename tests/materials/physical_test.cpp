// The "physical" material: its data model and beam tree, integrator,
// surface shading with kd splitting kr, shadows, diffuse rays, photons and
// factory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "gi/beam_tree.h"
#include "foundation/random.h"
#include "materials/physical.h"
#include "materials/sampling.h"
#include "materials/standard.h"
#include "materials/standard_integrator.h"
#include "material_fixture.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_object.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

using namespace mattest;

namespace {

const std::string kWhere = "KvPhysicalMaterialFactory::Create(): ";

// An object that is only a box.
class Box : public KvObject {
 public:
  Box(KvScene *scene, KvVector3 l, KvVector3 h) : KvObject(scene), lo(l), hi(h) {}
  unsigned char Intersect(const KvRay &, KvNode &, double, double) override { return 0; }
  void BoundingBox(KvVector3 &a, KvVector3 &b) override {
    a = lo;
    b = hi;
  }
  KvVector3 lo, hi;
};

class PhysicalTest : public MaterialScene {
 protected:
  KvPhysicalMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("physical", entries);
    EXPECT_GE(h, 0);
    auto *m = dynamic_cast<KvPhysicalMaterial *>(scene.GetMaterial(h));
    if (m)
      m->lightSet = &lights;
    return m;
  }
  // A target sphere of radius 20 around the origin.
  Target *Around(KvVector3 color) {
    Target *t = new Target(&scene, color);
    AddSphere(KvVector3(0, 0, 0), 20, t);
    return t;
  }
  // Shades the hit of the ray from (0, 0, -3) along +z on a channel of path
  // depth `depth` (before the hit's own level) and weight w; the channel's
  // stacks must be as they were afterwards.
  KvVector3 Shade(long depth = -1, bool diffuse = false, KvVector3 w = KvVector3(1, 1, 1)) {
    KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    long ch = scene.ChannelOpen(depth, w);
    KvVector3 c;
    if (diffuse)
      node.Diffuse(&scene, c, ch);
    else
      node.Light(&scene, c, ch);
    EXPECT_EQ(scene.PathDepth(ch), depth);
    EXPECT_EQ(scene.GetTransmissionOut(ch), nullptr);
    EXPECT_EQ(KvGetBeamDepth(&scene, ch), 0);
    EXPECT_NEAR(scene.GetADCValue(ch), KvMeanComponent(w), 1e-12);
    scene.ChannelClose(ch);
    return c;
  }
  // A photon of colour c from (0, 0, -5) along +z onto the hit, on a channel
  // of path depth `depth`; the stacks must be balanced afterwards.
  void Photon(KvVector3 c, long flag = 0, long depth = -1) {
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
    EXPECT_EQ(scene.PathDepth(ch), depth);
    EXPECT_EQ(scene.GetTransmissionIn(ch), nullptr);
    EXPECT_EQ(scene.GetTransmissionOut(ch), nullptr);
    scene.ChannelClose(ch);
  }
  // Integrator at the origin, normal -z, mirror -z, seen from -z.
  KvPhysicalIntegrator Integrator() {
    KvPhysicalIntegrator in;
    in.scene = &scene;
    in.normal = KvVector3(0, 0, -1);
    in.reflectedRay.direction = KvVector3(0, 0, -1);
    in.refractedRay.direction = KvVector3(0, 0, 1);
    in.kr = KvVector3(1, 0.5, 0.25);
    in.kt = KvVector3(0.25, 0.25, 0.5);
    in.litFront = in.litBack = true;
    return in;
  }
};

}  // namespace

TEST_F(PhysicalTest, DefaultsAndProperties) {
  KvPhysicalMaterial *m = Make({});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kr, KvVector3());
  EXPECT_EQ(m->kd, 1.0);
  EXPECT_EQ(m->km, 1.0);
  EXPECT_EQ(m->kb, 0.0);
  EXPECT_EQ(m->kbRayCount, 3);
  EXPECT_EQ(m->GetVisibility(), 0);
  EXPECT_EQ(m->radiosity, 1);
  EXPECT_EQ(m->causticReflection, 1);
  EXPECT_EQ(m->causticTransmission, 1);
  EXPECT_EQ(m->IsDisplaced(), 0);
  EXPECT_EQ(m->GetBeamTree(), nullptr);
  double v = 0;
  m->GetProperty((char *)"IOR", v);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"opaqueness", KvNode(), v = 0);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"ior", v = 7);
  m->GetProperty((char *)"IOR ", v);
  EXPECT_EQ(v, 7.0);
  // Without patterns Bump and Displace give the hit's normal and point.
  KvNode node;
  node.point = KvVector3(1, 2, 3);
  node.normal = KvVector3(0, 1, 0);
  KvVector3 out;
  EXPECT_EQ(m->Bump(node, out), node.normal);
  EXPECT_EQ(m->Displace(node, out), node.point);
  EXPECT_TRUE(reports.empty());
}

TEST_F(PhysicalTest, BeamTreeBoxes) {
  KvPhysicalMaterial *m = Make({});
  m->MakeBeamTree();
  ASSERT_NE(m->GetBeamTree(), nullptr);
  EXPECT_EQ(m->GetBeamTree()->capacity, 20);
  EXPECT_EQ(m->GetBeamTree()->boxMin, KvVector3(-1 - 1e-6, -1 - 1e-6, -1 - 1e-6));
  EXPECT_EQ(m->GetBeamTree()->boxMax, KvVector3(1 + 1e-6, 1 + 1e-6, 1 + 1e-6));

  KvPhysicalMaterial *one = Make({});
  scene.GetInternal()->sceneObjects.Add(new Box(&scene, KvVector3(0, 0, 0), KvVector3(2, 3, 4)));
  one->MakeBeamTree();
  const KvBeamTree *tree = one->GetBeamTree();
  EXPECT_EQ(tree->boxMin, KvVector3(-1e-6, -1e-6, -1e-6));
  EXPECT_EQ(tree->boxMax, KvVector3(2 + 1e-6, 3 + 1e-6, 4 + 1e-6));
  // A second call keeps the first tree, though the scene grew.
  scene.GetInternal()->sceneObjects.Add(new Box(&scene, KvVector3(-5, 1, 1), KvVector3(1, 9, 1)));
  one->MakeBeamTree();
  EXPECT_EQ(one->GetBeamTree(), tree);
  EXPECT_EQ(tree->boxMax, KvVector3(2 + 1e-6, 3 + 1e-6, 4 + 1e-6));
  // Widened per axis over every object.
  KvPhysicalMaterial *two = Make({});
  two->MakeBeamTree();
  EXPECT_EQ(two->GetBeamTree()->boxMin, KvVector3(-5 - 1e-6, -1e-6, -1e-6));
  EXPECT_EQ(two->GetBeamTree()->boxMax, KvVector3(2 + 1e-6, 9 + 1e-6, 4 + 1e-6));
}

// On a site whose ground is 2e4 wide, moved 1e6 to 5e6 from the origin, the
// tree keeps a place by the site's small objects as finely as at the
// origin: relative to the site's middle, not as world floats 1/16 to 1/2
// coarse there.
TEST_F(PhysicalTest, BeamTreeOnAWideSiteKeepsItsPlacesFine) {
  for (double offset : {1e6, 2e6, 5e6}) {
    SCOPED_TRACE(offset);
    const KvVector3 at(offset, -offset, 0.5 * offset);
    KvScene site(1024);
    auto &objects = site.GetInternal()->sceneObjects;
    objects.Add(new Box(&site, at + KvVector3(-2e4, -2e4, -1), at + KvVector3(2e4, 2e4, 0)));
    objects.Add(new Box(&site, at + KvVector3(-0.5, -0.5, 0), at + KvVector3(0.5, 0.5, 1)));
    // The scene owns the material.
    KvPhysicalMaterial *m = new KvPhysicalMaterial(&site);
    m->MakeBeamTree();
    const KvBeamTree *tree = m->GetBeamTree();
    ASSERT_NE(tree, nullptr);
    const KvVector3 world = at + KvVector3(0.123456, -0.3141592, 0.7071067);
    float place[3];
    tree->Place(place, world);
    const KvVector3 back = KvVector3(place[0], place[1], place[2]) + tree->anchor;
    EXPECT_LT((back - world).Length(), 1e-6);
  }
}

TEST_F(PhysicalTest, OnlyABlurredReflectionBelowKdOneMakesTheTree) {
  KvPhysicalMaterial *m = Make({"kr", KvVector3(0.5, 0.5, 0.5), "kb", 0.5});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *around = Around(KvVector3(1, 0.5, 0.25));
  // kd 1: no reflection, no tree.
  Shade();
  EXPECT_EQ(m->GetBeamTree(), nullptr);
  EXPECT_EQ(around->lights, 0);
  // Sharp: no tree.
  m->SetKd(0.5);
  m->SetKb(0.0, 3);
  Shade();
  EXPECT_EQ(m->GetBeamTree(), nullptr);
  EXPECT_EQ(around->lights, 1);
  // Blurred: 3 x 3 strata at ADC value 1, and the tree.
  m->SetKb(0.5, 3);
  around->lights = 0;
  ExpectNear(Shade(), KvVector3(1, 0.5, 0.25) * 0.25, 1e-12);
  EXPECT_EQ(around->lights, 9);
  ASSERT_NE(m->GetBeamTree(), nullptr);
  // Further down a blurred path: one ray from the physical sequence only.
  long physical = KvPhysicalSequenceCount(), standard = KvStandardSequenceCount();
  around->lights = 0;
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvSetBeamDepth(&scene, ch, 1);
  KvVector3 c;
  node.Light(&scene, c, ch);
  EXPECT_EQ(KvGetBeamDepth(&scene, ch), 1);
  scene.ChannelClose(ch);
  EXPECT_EQ(around->lights, 1);
  EXPECT_EQ(KvPhysicalSequenceCount(), physical + 1);
  EXPECT_EQ(KvStandardSequenceCount(), standard);
}

TEST_F(PhysicalTest, IntegratorUsesKrInFrontAndNoGain) {
  PointLight *l = AddLight(KvVector3(0, 0, -4), KvVector3(2, 2, 2));
  KvPhysicalIntegrator in = Integrator();
  // km 1, kd 0.5, light head-on (cos -1) from the mirror direction (s = 1):
  // c kr (0.5 fd + 0.5 Wr fs), fd = 1 / 16 and fs = 1 / 4^(2 x 0.75).
  in.kd = 0.5;
  in.specularFraction = 0.5;
  in.fresnelReflectance = 0.5;
  in.highlightDecay = 0.75;
  ExpectNear(Illuminate(in, l), KvVector3(2, 1, 0.5) * (0.5 / 16 + 0.5 * 0.5 / 8), 1e-12);
  // The exponent enters without the gain curve: s = 0.8, exponent 2.
  l->position = KvVector3(0, 3, -4);
  in.highlightExponent = 2;
  in.highlightDecay = 1;
  in.ksg = 0.1;
  ExpectNear(Illuminate(in, l), KvVector3(2, 1, 0.5) * (0.8 * (0.5 / 25 + 0.5 * 0.5 * 0.64 / 25)),
             1e-12);
  // The standard integrator with kr as kc and ksg 0.5 agrees.
  KvStandardIntegrator standard = in;
  standard.krInFront = false;
  standard.gainCurve = true;
  standard.kc = in.kr;
  standard.kr = KvVector3();
  standard.ksg = 0.5;
  ExpectNear(Illuminate(standard, l), Illuminate(in, l), 1e-12);
  // Ambient light: c (kr + kt); from behind with kt black: black.
  l->directed = 0;
  EXPECT_EQ(Illuminate(in, l), KvVector3(2.5, 1.5, 1.5));
  l->directed = 1;
  l->position = KvVector3(0, 0, 5);
  in.kt = KvVector3();
  in.litBack = false;
  EXPECT_EQ(Illuminate(in, l), KvVector3());
}

TEST_F(PhysicalTest, KdSplitsKrIntoMirrorAndDiffuse) {
  KvPhysicalMaterial *m = Make({"kr", KvVector3(0.8, 0.8, 0.8), "kd", 0.25});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Around(KvVector3(1, 0.5, 0.25));
  // Mirror weight kr (1 - kd) Fr = 0.6.
  ExpectNear(Shade(), KvVector3(0.6, 0.3, 0.15), 1e-12);
  // A light head-on at distance 4: diffuse 0.2 / 16 and highlight 0.6 / 16
  // of its colour.
  AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  ExpectNear(Shade(), KvVector3(0.6, 0.3, 0.15) + KvVector3(0.8, 0.8, 0.8), 1e-12);
  // kr black: neither reflection nor front light, even with kd below 1.
  m->SetKr(KvVector3());
  EXPECT_EQ(Shade(), KvVector3());
}

TEST_F(PhysicalTest, KdOneTracesNothingAndAddsNoHighlight) {
  KvPhysicalMaterial *m = Make({"ka", KvVector3(0.125, 0, 0), "kr", KvVector3(0.5, 0.5, 0.5), "kt",
                                KvVector3(1, 1, 1), "kb", 0.3, "IOR", 1.5, "fresnel", 1L});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *around = Around(KvVector3(1, 1, 1));
  PointLight *l = AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  // ka plus diffuse light kr / 16 x 16 only.
  ExpectNear(Shade(), KvVector3(0.625, 0.5, 0.5), 1e-12);
  EXPECT_EQ(around->lights, 0);
  EXPECT_EQ(m->GetBeamTree(), nullptr);
  // kd 0 with Fresnel off: the mirror at weight 1, the highlight at 1 - kd.
  m->SetKd(0.0);
  m->SetFresnel(0, 0, 0);
  m->SetKt(KvVector3());
  m->SetKb(0.0, 3);
  l->color = KvVector3();
  ExpectNear(Shade(), KvVector3(0.625, 0.5, 0.5), 1e-12);
  EXPECT_EQ(around->lights, 1);
}

TEST_F(PhysicalTest, VisibilityFromOneDepthOn) {
  KvPhysicalMaterial *m = Make({"ka", KvVector3(1, 1, 1), "visibility", 2L, 5L});
  EXPECT_EQ(m->GetVisibility(), 2);
  AddSquare(0, 1, m);
  Target *around = Around(KvVector3(0.25, 0.5, 0.75));
  di->traceDepth = 1000;
  // Path depths 0 and 1 pass through; 2 and far beyond 255 see the surface.
  EXPECT_EQ(Shade(-1), around->color);
  EXPECT_EQ(Shade(0), around->color);
  EXPECT_EQ(Shade(1), KvVector3(1, 1, 1));
  EXPECT_EQ(Shade(400), KvVector3(1, 1, 1));
  // Diffuse rays too, shading the hit behind as a diffuse ray without
  // entering the material.
  around->lights = around->diffuses = 0;
  EXPECT_EQ(Shade(0, true), around->color);
  EXPECT_EQ(around->diffuses, 1);
  EXPECT_EQ(around->lights, 0);
  EXPECT_EQ(Shade(1, true), KvVector3(1, 1, 1));
}

TEST_F(PhysicalTest, ShadowFilter) {
  KvPhysicalMaterial *m = Make({"kt", KvVector3(1, 0.5, 0.25), "transmission", 1L, "IOR", 1.5});
  KvNode node;
  node.origin = KvVector3(0, 0, -2);
  node.geometricPoint = KvVector3(0, 0, 0);
  node.normal = KvVector3(0, 0, -3);
  KvNode grazing = node;
  grazing.normal = KvVector3(1, 0, 0);
  const KvVector3 in(2, 2, 2);
  KvVector3 out;
  ExpectNear(m->Shadow(node, in, out, 0), KvVector3(2, 1, 0.5) * 1.5, 1e-12);
  ExpectNear(m->Shadow(grazing, in, out, 0), KvVector3(2, 1, 0.5) * 0.6065306597126334, 1e-12);
  m->SetShadow(0.25);
  m->SetTransmission(0);
  ExpectNear(m->Shadow(node, in, out, 0), in * 0.75, 1e-12);
}

TEST_F(PhysicalTest, DiffuseRaysTraceByCausticCode) {
  KvPhysicalMaterial *m = Make({"ka", KvVector3(0.25, 0, 0), "kr", KvVector3(0.5, 0.5, 0.5)});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Target *around = Around(KvVector3(1, 0.5, 0.25));
  // Codes 1 and 3 draw nothing and trace nothing.
  for (unsigned char code : {1, 3}) {
    m->SetCaustic(code, code);
    m->SetKd(0.5);
    std::srand(11);
    int r = std::rand();
    std::srand(11);
    EXPECT_EQ(Shade(-1, true), KvVector3(0.25, 0, 0));
    EXPECT_EQ(std::rand(), r);
  }
  EXPECT_EQ(around->diffuses, 0);
  // Codes 2 and 4: traced in about half the calls, weight kr (1 - kd) Fr,
  // counted double.
  for (unsigned char code : {2, 4}) {
    m->SetCaustic(code, 1);
    around->diffuses = 0;
    KvVector3 sum;
    const int n = 400;
    for (int i = 0; i < n; i++)
      sum += Shade(-1, true) - KvVector3(0.25, 0, 0);
    EXPECT_NEAR(around->diffuses / double(n), 0.5, 0.07);
    ExpectNear(sum * (1.0 / n), KvVector3(0.25, 0.125, 0.0625), 0.04);
  }
  // kd 1: the draw is made but nothing is traced.
  m->SetKd(1.0);
  around->diffuses = 0;
  std::srand(11);
  int r = std::rand();
  std::srand(11);
  for (int i = 0; i < 20; i++)
    EXPECT_EQ(Shade(-1, true), KvVector3(0.25, 0, 0));
  EXPECT_NE(std::rand(), r);
  EXPECT_EQ(around->diffuses, 0);
  // A blurred traced ray takes one point of the physical sequence.
  m->SetKd(0.5);
  m->SetKb(0.5, 3);
  long drawn = KvPhysicalSequenceCount();
  for (int i = 0; i < 20; i++)
    Shade(-1, true);
  EXPECT_EQ(KvPhysicalSequenceCount() - drawn, around->diffuses);
}

TEST_F(PhysicalTest, Photons) {
  KvPhysicalMaterial *m = Make({});
  Square *sq = AddSquare(0, 1, m);
  Target *around = Around(KvVector3());
  auto stored = [&]() {
    return sq->photons && sq->photons->front ? sq->photons->front->GetSize() : 0;
  };
  const KvVector3 c(0.5, 0.5, 0.5);
  // A black photon does nothing; radiosity 0 stores nothing but scatters.
  m->SetShadow(0.5);
  Photon(KvVector3());
  EXPECT_EQ(stored(), 0);
  EXPECT_TRUE(around->photons.empty());
  Photon(c);
  EXPECT_EQ(stored(), 1);
  ASSERT_EQ(around->photons.size(), 1u);
  m->SetShadow(1.0);
  m->SetRadiosityOff();
  around->photons.clear();

  // kd 1, kr and kt set: all of kr is diffuse, so neither a mirror nor a
  // specular transmission photon is made.
  m->SetKr(KvVector3(0.5, 0.5, 0.5));
  m->SetKt(KvVector3(1, 1, 1));
  std::srand(5);
  const int n = 400;
  for (int i = 0; i < n; i++)
    Photon(c);
  EXPECT_EQ(stored(), 1);
  EXPECT_TRUE(around->photons.empty());
  // kd 0.5: mirror photons carry c kr (1 - kd) Fr / p, p = 0.95 x 0.25.
  m->SetKd(0.5);
  m->SetKt(KvVector3());
  for (int i = 0; i < n; i++)
    Photon(c);
  EXPECT_NEAR(around->photons.size() / double(n), 0.2375, 0.05);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 1);
    EXPECT_LT(KvDecodeDirection(p.azimuth, p.elevation).z, 0);
    ExpectNear(Decoded(p), c * (0.25 / 0.2375), 0.01);
  }

  // A capped specular transmission: p = min(0.95 x 4 x 0.5, 0.95), colour
  // c kt s Ft / 0.95, weighed down by 1 / (kt s Ft) so that the photon
  // carries on no more than arrived; the mirror side is switched off.
  around->photons.clear();
  m->SetKr(KvVector3());
  m->SetKd(0.5);
  m->SetKt(KvVector3(4, 4, 4));
  for (int i = 0; i < n; i++)
    Photon(c);
  EXPECT_NEAR(around->photons.size() / double(n), 0.95, 0.04);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 1);
    EXPECT_GT(KvDecodeDirection(p.azimuth, p.elevation).z, 0);
    ExpectNear(Decoded(p), c * (1 / 0.95), 0.01);
  }

  // Caustic codes: a flag-0 photon one level down scatters only from 3 on.
  around->photons.clear();
  for (int i = 0; i < 50; i++)
    Photon(c, 0, 0);
  EXPECT_TRUE(around->photons.empty());
  m->SetCaustic(1, 3);
  for (int i = 0; i < 50; i++)
    Photon(c, 0, 0);
  EXPECT_FALSE(around->photons.empty());

  // Diffuse photons below the radiosity depth, directions from the
  // physical state word: c kr kd / p reflected, c kt kd / p transmitted.
  around->photons.clear();
  m->SetCaustic(0, 0);
  m->SetKr(KvVector3(1, 1, 1));
  m->SetKt(KvVector3(0.5, 0.5, 0.5));
  di->radiosityDepth = 1;
  long state = KvPhysicalDrawState, standard = KvStandardDrawState;
  for (int i = 0; i < n; i++)
    Photon(c);
  EXPECT_NE(KvPhysicalDrawState, state);
  EXPECT_EQ(KvStandardDrawState, standard);
  int front = 0, back = 0;
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 0);
    bool behind = KvDecodeDirection(p.azimuth, p.elevation).z > 0;
    behind ? back++ : front++;
    ExpectNear(Decoded(p), behind ? c * (0.25 / 0.225) : c * (0.5 / 0.45), 0.01);
  }
  EXPECT_NEAR(front / double(n), 0.45, 0.06);
  EXPECT_NEAR(back / double(n), 0.225, 0.05);
}

TEST_F(PhysicalTest, FactoryForms) {
  for (int i = 0; i < 5; i++)
    scene.GetInternal()->patterns.Add(new KvPattern(&scene));
  KvPhysicalMaterial *m = Make({"kd", 4L, "km", 0.5, "kt", 2L, "kr", KvVector3(1, 0, 0)});
  EXPECT_EQ(m->kdPattern, scene.GetPattern(4));
  EXPECT_EQ(m->kd, 1.0);
  EXPECT_EQ(m->km, 0.5);
  EXPECT_EQ(m->ktPattern, scene.GetPattern(2));
  EXPECT_EQ(m->kr, KvVector3(1, 0, 0));
  m = Make({"kb", 0.5, 6L, "caustics", 2L, 260L, "glitter", 3L, "transmission", 1L});
  EXPECT_EQ(m->kb, 0.5);
  EXPECT_EQ(m->kbRayCount, 6);
  EXPECT_EQ(m->causticReflection, 2);
  EXPECT_EQ(m->causticTransmission, 4);
  EXPECT_EQ(m->glitter, 1);
  EXPECT_EQ(m->transmission, 1);
  m = Make({"kb", 0.5, "IOR", 1.5, "fresnel", 1L, 0.1, 0.2, "visibility", 2L, "glitter", 1L});
  EXPECT_EQ(m->kbRayCount, 3);
  EXPECT_EQ(m->IOR, 1.5);
  EXPECT_EQ(m->fresnelValues[0], 0.1);
  EXPECT_EQ(m->fresnelValues[1], 0.2);
  EXPECT_EQ(m->GetVisibility(), 2);
  EXPECT_EQ(m->glitter, 1);
  EXPECT_TRUE(reports.empty());

  struct {
    std::vector<KvArgType> list;
    std::vector<std::string> texts;
  } cases[] = {
      {{"kb", 2L}, {"wrong type for \"kb\" parameter", "wrong type for parameter id"}},
      {{"IOR", KvVector3(1, 1, 1)},
       {"wrong type for \"IOR\" parameter", "wrong type for parameter id"}},
      {{"caustics", 1L}, {"wrong type for \"caustics\" parameter", "wrong type for parameter id"}},
      {{"kc", KvVector3(1, 1, 1)}, {"unknown parameter kc\n", "wrong type for parameter id"}},
      {{"ksg", 0.5}, {"unknown parameter ksg\n", "wrong type for parameter id"}},
      {{"fresnel", 1L, 5L}, {"wrong type for parameter id"}},
  };
  for (const auto &k : cases) {
    reports.clear();
    KvArgList args;
    for (const KvArgType &e : k.list)
      args.Add(e);
    m = dynamic_cast<KvPhysicalMaterial *>(scene.GetMaterial(scene.NewMaterial("physical", args)));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(reports.size(), k.texts.size());
    for (size_t i = 0; i < k.texts.size(); i++)
      EXPECT_EQ(reports[i], kWhere + k.texts[i]);
  }
  EXPECT_EQ(m->fresnelMode, 1);
  EXPECT_EQ(m->fresnelValues[0], 0.0);
  EXPECT_EQ(m->fresnelValues[1], 0.0);
}

TEST_F(PhysicalTest, NegativeBlurIsClampedAndRendersFinite) {
  KvPhysicalMaterial *m = Make({"kr", KvVector3(1, 1, 1), "kd", 0.5, "kb", -1.0});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kWhere + "value -1 of \"kb\" parameter clamped to 0");
  EXPECT_EQ(m->kb, 0.0);
  // Set directly, the blur exponent would be undefined; the factory's value
  // renders a finite colour.
  AddSphere(KvVector3(0, 0, 0), 1, m);
  Around(KvVector3(1, 0.5, 0.25));
  AddLight(KvVector3(1, 1, -5), KvVector3(4, 4, 4));
  KvVector3 c = Shade();
  EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
  EXPECT_GT(c.x, 0.5);
}
