// The "generic" material: lobe flags and factory, its light integrator,
// surface shading (Fresnel floors, blurred bundles, depth limits with stand-in
// colours, glossy blend, the photon-map switch), diffuse rays, shadows and
// photons split by channel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "foundation/random.h"
#include "materials/general.h"
#include "materials/general_integrator.h"
#include "materials/sampling.h"
#include "material_fixture.h"
#include "patterns/framework/pattern.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

using namespace mattest;

namespace {

const std::string kWhere = "KvGeneralMaterialFactory::Create(): ";

bool Finite(const KvVector3 &c) {
  return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
}

class GeneralTest : public MaterialScene {
 protected:
  KvGeneralMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("generic", entries);
    EXPECT_GE(h, 0);
    auto *m = dynamic_cast<KvGeneralMaterial *>(scene.GetMaterial(h));
    if (m)
      m->lightSet = &lights;
    return m;
  }
  // A unit sphere of material m at the origin, lobe flags set.
  KvGeneralMaterial *Ball(std::initializer_list<KvArgType> entries) {
    KvGeneralMaterial *m = Make(entries);
    m->Init();
    AddSphere(KvVector3(0, 0, 0), 1, m);
    return m;
  }
  Target *Around(KvVector3 color) {
    Target *t = new Target(&scene, color);
    AddSphere(KvVector3(0, 0, 0), 20, t);
    return t;
  }
  // Shades the hit of the ray from (0, 0, -3) along +z (or `dir` from
  // `from`) on a channel of path depth `depth` and weight w; the channel's
  // stacks must be as they were afterwards.
  KvVector3 Shade(long depth = -1, bool diffuse = false, KvVector3 w = KvVector3(1, 1, 1),
                  KvVector3 from = KvVector3(0, 0, -3), KvVector3 dir = KvVector3(0, 0, 1)) {
    KvRay ray(from, dir);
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
  // A photon of colour c from `from` along `dir` onto the hit, on a channel
  // of path depth `depth` whose transmission stack holds `stack` first; the
  // stacks must be balanced afterwards.
  void Photon(KvVector3 c, long flag = 0, long depth = -1, KvVector3 from = KvVector3(0, 0, -5),
              KvVector3 dir = KvVector3(0, 0, 1), std::vector<KvMaterial *> stack = {}) {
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
    for (KvMaterial *m : stack)
      scene.TransmissionBegin(ch, m);
    node.React(&scene, p, ch);
    EXPECT_EQ(scene.PathDepth(ch), depth);
    for (size_t i = 0; i < stack.size(); i++)
      scene.TransmissionEnd(ch);
    EXPECT_EQ(scene.GetTransmissionIn(ch), nullptr);
    EXPECT_EQ(scene.GetTransmissionOut(ch), nullptr);
    scene.ChannelClose(ch);
  }
  // Draws of the generic state word since `from`.
  static int DrawsSince(long from) {
    int n = 0;
    while (from != KvGeneralDrawState && n < 100) {
      KvMinStdRandom(from);
      n++;
    }
    return n;
  }
};

// Integrator at the origin, normal -z, mirror -z, refracted +z.
KvGeneralIntegrator Integrator(KvScene *scene) {
  KvGeneralIntegrator in;
  in.scene = scene;
  in.normal = KvVector3(0, 0, -1);
  in.reflectedRay.direction = KvVector3(0, 0, -1);
  in.refractedRay.direction = KvVector3(0, 0, 1);
  in.kdr = KvVector3(1, 0.5, 0.25);
  in.ksr = KvVector3(0.5, 0.5, 0.5);
  in.kdt = KvVector3(0.25, 0.25, 0.5);
  in.kst = KvVector3(0.1, 0.2, 0.3);
  in.litFront = in.litBack = true;
  return in;
}

}  // namespace

TEST_F(GeneralTest, DefaultsPropertiesAndLobeFlags) {
  KvGeneralMaterial *m = Make({});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->km, 1.0);
  EXPECT_EQ(m->ksg, 0.5);
  EXPECT_EQ(m->kbRayCount, 3);
  EXPECT_EQ(m->reflectionDepth, 4);
  EXPECT_EQ(m->refractionDepth, 9);
  EXPECT_EQ(m->IOR, KvVector3(1, 1, 1));
  EXPECT_EQ(m->radiosity, 1);
  EXPECT_EQ(m->GetVisibility(), 0);
  EXPECT_EQ(m->IsDisplaced(), 0);
  double v = 0;
  m->GetProperty((char *)"IOR", v);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"HasCaustics", v = 0);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"opaqueness", KvNode(), v = 0);
  EXPECT_EQ(v, 1.0);
  for (const char *name : {"ior", "IOR ", "HasCaustic"}) {
    m->GetProperty((char *)name, v = 7);
    EXPECT_EQ(v, 7.0) << name;
  }

  // The lobe flags are false until Init, then follow the mean colour or a
  // pattern.
  m->SetKdr(KvVector3(1, -1, 0));
  m->SetKsr(KvVector3(0.2, 0, 0), KvVector3());
  m->SetKt(KvVector3(0, 0, 1));
  EXPECT_FALSE(m->kdrActive || m->ksrActive || m->krActive || m->kdtActive || m->kstActive ||
               m->ktActive);
  m->Init();
  EXPECT_FALSE(m->kdrActive);
  EXPECT_TRUE(m->ksrActive);
  EXPECT_FALSE(m->krActive);
  EXPECT_TRUE(m->ktActive);
  m->SetKdr(new KvPattern(&scene));
  m->SetKst(KvVector3(0, 0, std::nan("")));
  m->Init();
  EXPECT_TRUE(m->kdrActive);
  EXPECT_TRUE(m->kstActive);  // a NaN mean is not 0
  EXPECT_TRUE(reports.empty());
}

TEST_F(GeneralTest, FactoryForms) {
  for (int i = 0; i < 3; i++)
    scene.GetInternal()->patterns.Add(new KvPattern(&scene));
  KvGeneralMaterial *m = Make({"caustics", 256L, 1L, "IOR", KvVector3(1.25, 1.5, 1.75), "ksr",
                               KvVector3(1, 0, 0), KvVector3(0, 0, 1), "kb", 0.2, 8L,
                               "transmission", 256L, "fresnel", 1L, 0.04, "kst", 2L});
  EXPECT_EQ(m->causticReflection, 0);
  EXPECT_EQ(m->causticTransmission, 1);
  double v = 0;
  m->GetProperty((char *)"HasCaustics", v);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"IOR", v);
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(m->IOR, KvVector3(1.25, 1.5, 1.75));
  EXPECT_EQ(m->ksrFacing, KvVector3(1, 0, 0));
  EXPECT_EQ(m->ksrGrazing, KvVector3(0, 0, 1));
  EXPECT_EQ(m->kb, 0.2);
  EXPECT_EQ(m->kbRayCount, 8);
  EXPECT_EQ(m->transmission, 1);
  EXPECT_EQ(m->fresnelMode, 1);
  EXPECT_EQ(m->fresnelValues[0], 0.04);
  EXPECT_EQ(m->fresnelValues[1], 0.0);
  EXPECT_EQ(m->kstPattern, scene.GetPattern(2));
  EXPECT_TRUE(reports.empty());

  m = Make({"caustics",
            0L,
            0L,
            "IOR",
            1.33,
            "kb",
            0.1,
            "trace-depth",
            2L,
            5L,
            "reflected-color",
            KvVector3(1, 2, 3),
            "transmitted-color",
            1L,
            "visibility",
            3L,
            "glitter",
            2L,
            "ksg",
            0L,
            "shadowing",
            0.5,
            "empty"});
  m->GetProperty((char *)"HasCaustics", v);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(m->IOR, KvVector3(1.33, 1.33, 1.33));
  EXPECT_EQ(m->meanIOR, 1.33);
  EXPECT_EQ(m->kbRayCount, 3);
  EXPECT_EQ(m->reflectionDepth, 2);
  EXPECT_EQ(m->refractionDepth, 5);
  EXPECT_EQ(m->reflectedColor, KvVector3(1, 2, 3));
  EXPECT_EQ(m->transmittedColorPattern, scene.GetPattern(1));
  EXPECT_EQ(m->GetVisibility(), 3);
  EXPECT_EQ(m->glitter, 1);
  EXPECT_EQ(m->ksgPattern, scene.GetPattern(0));
  EXPECT_EQ(m->shadowing, 0.5);
  EXPECT_EQ(m->IsEmpty(), 1);
  EXPECT_TRUE(reports.empty());

  // Wrong forms: each is reported and the value is read next as a name.
  struct Case {
    std::initializer_list<KvArgType> entries;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"trace-depth", 2L, "kt", KvVector3(1, 1, 1)},
       {kWhere + "wrong type for \"trace-depth\" parameter",
        kWhere + "wrong type for parameter id"}},
      {{"ksr", KvVector3(0.5, 0.5, 0.5), 0.7}, {kWhere + "wrong type for parameter id"}},
      {{"caustics", 2L},
       {kWhere + "wrong type for \"caustics\" parameter", kWhere + "wrong type for parameter id"}},
      {{"IOR", 2L},
       {kWhere + "wrong type for \"IOR\" parameter", kWhere + "wrong type for parameter id"}},
      {{"kdr", 0.5},
       {kWhere + "wrong type for \"kdr\" parameter", kWhere + "wrong type for parameter id"}},
      {{"shinyness", 1L},
       {kWhere + "wrong type for \"shinyness\" parameter", kWhere + "wrong type for parameter id"}},
      {{"kc", KvVector3()},
       {kWhere + "unknown parameter kc\n", kWhere + "wrong type for parameter id"}},
      {{"visibility", 1L, 2L}, {kWhere + "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    reports.clear();
    m = Make(c.entries);
    EXPECT_EQ(reports, c.expected);
  }
  m = Make({"trace-depth", 2L});
  EXPECT_EQ(m->reflectionDepth, 4);
  EXPECT_EQ(m->refractionDepth, 9);
  m = Make({"ksr", KvVector3(0.5, 0.5, 0.5), 0.7});
  EXPECT_EQ(m->ksrFacing, KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(m->ksrGrazing, KvVector3(0.5, 0.5, 0.5));
}

TEST_F(GeneralTest, IntegratorTerms) {
  PointLight *l = AddLight(KvVector3(0, 0, -4), KvVector3(2, 2, 2));
  KvGeneralIntegrator in = Integrator(&scene);
  // Front, head-on at r = 4: diffuse c kdr |cos| / 16 plus the highlight
  // c ksr g Wr / 16 with g = 1 at s = 1.
  ExpectNear(Illuminate(in, l), (KvVector3(1, 0.5, 0.25) + KvVector3(0.5, 0.5, 0.5)) * (2.0 / 16));
  // Without the diffuse flag only the highlight; Wr = 0 leaves the diffuse
  // term alone.
  in.diffuseOn = false;
  ExpectNear(Illuminate(in, l), KvVector3(0.5, 0.5, 0.5) * (2.0 / 16));
  in.diffuseOn = true;
  in.fresnelReflectance = 0;
  ExpectNear(Illuminate(in, l), KvVector3(1, 0.5, 0.25) * (2.0 / 16));
  // ksg 0 makes every lit point's gain 0.5; shinyness halves the decay of
  // the highlight only.
  in.fresnelReflectance = 1;
  in.ksg = 0;
  ExpectNear(Illuminate(in, l),
             (KvVector3(1, 0.5, 0.25) + KvVector3(0.25, 0.25, 0.25)) * (2.0 / 16));
  in.ksg = 0.5;
  in.highlightDecay = 0.5;
  ExpectNear(Illuminate(in, l),
             KvVector3(1, 0.5, 0.25) * (2.0 / 16) + KvVector3(0.5, 0.5, 0.5) * 0.5);
  in.highlightDecay = 1;
  // From behind: kdt and kst about the refracted direction.
  l->position = KvVector3(0, 0, 4);
  ExpectNear(Illuminate(in, l),
             (KvVector3(0.25, 0.25, 0.5) + KvVector3(0.1, 0.2, 0.3)) * (2.0 / 16));
  // Behind with the back flag clear, and in the tangent plane: black, no
  // sample asked.
  in.litBack = false;
  int emits = l->emits;
  ExpectNear(Illuminate(in, l), KvVector3());
  l->position = KvVector3(4, 0, 0);
  ExpectNear(Illuminate(in, l), KvVector3());
  EXPECT_EQ(l->emits, emits);
  // Ambient light: c (kdr + kdt), whatever the flags.
  l->directed = 0;
  in.litFront = false;
  in.diffuseOn = false;
  ExpectNear(Illuminate(in, l), (KvVector3(1, 0.5, 0.25) + KvVector3(0.25, 0.25, 0.5)) * 2.0);
}

TEST_F(GeneralTest, DefaultsShadeBlackAndTraceNothing) {
  Ball({});
  Target *around = Around(KvVector3(1, 1, 1));
  PointLight *l = AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  double alpha = -1;
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3());
  EXPECT_EQ(alpha, 0.0);
  EXPECT_EQ(around->lights, 0);
  EXPECT_EQ(around->diffuses, 0);
  EXPECT_EQ(l->emits, 0);
}

TEST_F(GeneralTest, FresnelFloorsAndStandInColours) {
  // Head-on from vacuum onto meanIOR 1.5, floors (0, 0); both depth limits
  // 0, so the stand-in colours show R_F and T_F.
  KvGeneralMaterial *m =
      Ball({"kr", KvVector3(1, 1, 1), "kt", KvVector3(1, 1, 1), "IOR", 1.5, "fresnel", 1L, 0.0, 0.0,
            "trace-depth", 0L, 0L, "reflected-color", KvVector3(1, 0, 0), "transmitted-color",
            KvVector3(0, 1, 0), "radiosity", 0L});
  Target *around = Around(KvVector3(1, 1, 1));
  ExpectNear(Shade(), KvVector3(0.04, 0.96, 0), 1e-12);
  EXPECT_EQ(around->lights, 0);

  // Floors (1, 1): R_F = T_F = 1 at any angle.
  m->SetFresnel(1, 1.0, 1.0);
  ExpectNear(Shade(-1, false, KvVector3(1, 1, 1), KvVector3(0.6, 0, -3)), KvVector3(1, 1, 0),
             1e-12);
}

TEST_F(GeneralTest, ReflectionDepthLimit) {
  // kr 0.5, Fresnel head-on at 1.5 (R_F 0.04), reflection depth 2.
  Ball({"kr", KvVector3(0.5, 0.5, 0.5), "IOR", 1.5, "fresnel", 1L, "trace-depth", 2L, 9L,
        "reflected-color", KvVector3(1, 0.5, 0.25), "radiosity", 0L});
  Target *around = Around(KvVector3(1, 1, 1));
  // Hit at depth 2: exactly reflected-color kr R_F, nothing traced.
  KvVector3 c = Shade(1);
  EXPECT_EQ(around->lights, 0);
  KvVector3 expected = KvMul(KvVector3(1, 0.5, 0.25), KvVector3(0.5, 0.5, 0.5));
  double fr, ft;
  const double floors[2] = {0, 0};
  KvFresnelWeights(1, floors, 1.0, 1.5, KvVector3(0, 0, 1), KvVector3(0, 0, -1), KvVector3(0, 0, 1),
                   fr, ft);
  EXPECT_EQ(c, expected * fr);
  EXPECT_NEAR(fr, 0.04, 1e-12);
  // Hit at depth 1: the traced colour, weighted.
  ExpectNear(Shade(0), KvVector3(0.5, 0.5, 0.5) * fr, 1e-12);
  EXPECT_EQ(around->lights, 1);
}

TEST_F(GeneralTest, BlurredBundleFollowsThePathWeight) {
  KvGeneralMaterial *m = Ball({"kr", KvVector3(1, 1, 1), "kb", 0.5, "radiosity", 0L});
  Target *around = Around(KvVector3(1, 0.5, 0.25));
  struct Case {
    double weight;
    long rays;
    int traced;
  };
  for (Case c : {Case{1, 3, 9}, Case{0.5, 3, 4}, Case{0.25, 3, 1}, Case{1, 0, 1}}) {
    m->SetKb(0.5, c.rays);
    around->lights = 0;
    long drawn = KvGeneralSequenceCount();
    KvVector3 seen = Shade(-1, false, KvVector3(c.weight, c.weight, c.weight));
    EXPECT_EQ(around->lights, c.traced) << c.weight << " " << c.rays;
    // The mean of the bundle, whatever the directions.
    ExpectNear(seen, KvVector3(1, 0.5, 0.25), 1e-12);
    EXPECT_EQ(KvGeneralSequenceCount(), drawn);
  }
  // Below a blurred bounce: one ray from the quasi-random sequence.
  around->lights = 0;
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvSetBeamDepth(&scene, ch, 1);
  long drawn = KvGeneralSequenceCount();
  KvVector3 c;
  node.Light(&scene, c, ch);
  EXPECT_EQ(KvGeneralSequenceCount(), drawn + 1);
  EXPECT_EQ(around->lights, 1);
  EXPECT_EQ(KvGetBeamDepth(&scene, ch), 1);
  scene.ChannelClose(ch);
}

TEST_F(GeneralTest, GlossyBlendFacingAndGrazing) {
  KvGeneralMaterial *m = Ball({"ksr", KvVector3(1, 1, 1), KvVector3(0, 0, 0), "radiosity", 0L});
  AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  // Head-on at r = 4: a white highlight of full strength.
  ExpectNear(Shade(), KvVector3(1, 1, 1), 1e-12);
  // Facing black and grazing white: no highlight head-on.
  m->SetKsr(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  ExpectNear(Shade(), KvVector3(), 1e-12);
  // A ray that grazes the ball: the facing ratio is near 0, so the blend is
  // nearly the grazing colour's white times the light there.
  m->SetKsr(KvVector3(1, 1, 1), KvVector3(0, 0, 0));
  KvVector3 grazing = Shade(-1, false, KvVector3(1, 1, 1), KvVector3(0.99999, 0, -3));
  EXPECT_LT(grazing.x, 1e-3);
}

TEST_F(GeneralTest, LowPathWeightSkipsCacheAndDirectDiffuse) {
  KvGeneralMaterial *m = Ball({"kdr", KvVector3(1, 1, 1)});
  Target *around = Around(KvVector3(0.5, 0.5, 0.5));
  AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  di->radiosityDepth = 1;
  di->radiosityMaps = 0;
  // At full weight: direct diffuse light (1) and a cache look-up.
  KvVector3 full = Shade();
  EXPECT_GT(around->diffuses, 0);
  EXPECT_GT(full.x, 1.0);
  // Below 0.01953125: neither.
  around->diffuses = 0;
  ExpectNear(Shade(-1, false, KvVector3(0.019, 0.019, 0.019)), KvVector3(), 1e-12);
  EXPECT_EQ(around->diffuses, 0);
  // Without indirect light the direct term stays at any weight.
  di->radiosityDepth = 0;
  m->SetRadiosityOff();
  ExpectNear(Shade(-1, false, KvVector3(0.019, 0.019, 0.019)), KvVector3(1, 1, 1), 1e-12);
}

TEST_F(GeneralTest, KsgAndNegativeKbStayFinite) {
  reports.clear();
  KvGeneralMaterial *m =
      Ball({"ksr", KvVector3(0.5, 0.5, 0.5), "ksg", 1.5, "km", 0.3, "kr", KvVector3(0.5, 0.5, 0.5),
            "kb", -1.0, "kdr", KvVector3(0.3, 0.3, 0.3)});
  EXPECT_EQ(m->ksg, 1.0);
  EXPECT_EQ(m->kb, 0.0);
  EXPECT_EQ(reports.size(), 2u);
  Around(KvVector3(0.2, 0.3, 0.4));
  AddLight(KvVector3(1, 1, -5), KvVector3(4, 4, 4));
  for (double x : {0.0, 0.3, 0.7})
    EXPECT_TRUE(Finite(Shade(-1, false, KvVector3(1, 1, 1), KvVector3(x, 0.1, -3))));
  // A negative blur that bypasses the factory (a setter or a pattern)
  // keeps the axis.
  m->SetKb(-1.0, 3);
  EXPECT_TRUE(Finite(Shade()));
}

TEST_F(GeneralTest, VisibilityPassesThrough) {
  Ball({"kdr", KvVector3(1, 1, 1), "visibility", 2L});
  Target *around = Around(KvVector3(0.3, 0.6, 0.9));
  double alpha = -1;
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3(0.3, 0.6, 0.9));
  EXPECT_EQ(alpha, 0.0);
  ExpectNear(Shade(-1, true), KvVector3(0.3, 0.6, 0.9));
  EXPECT_EQ(around->lights, 2);
}

TEST_F(GeneralTest, DiffuseRays) {
  KvGeneralMaterial *m =
      Ball({"ka", KvVector3(0.1, 0.1, 0.1), "kr", KvVector3(1, 1, 1), "kt", KvVector3(1, 1, 1)});
  Target *around = Around(KvVector3(0.5, 0.5, 0.5));
  // Caustic codes 1 and 1: ka + I, nothing traced, even with the mirror
  // lobes set.
  ExpectNear(Shade(-1, true), KvVector3(0.1, 0.1, 0.1));
  m->SetCaustic(2, 4);
  std::srand(3);
  for (int i = 0; i < 20; i++)
    ExpectNear(Shade(-1, true), KvVector3(0.1, 0.1, 0.1));
  EXPECT_EQ(around->diffuses, 0);

  // Glossy reflection, head-on, facing white: 2 x ksr x R_F x the light,
  // with probability one half; km 0 keeps the mirror direction and draws no
  // sequence point.
  m->SetKsr(KvVector3(1, 1, 1), KvVector3());
  m->SetKe(0.0);
  long drawn = KvGeneralSequenceCount();
  const int n = 400;
  int hits = 0;
  for (int i = 0; i < n; i++) {
    KvVector3 c = Shade(-1, true);
    if (c.x > 0.2) {
      hits++;
      ExpectNear(c, KvVector3(1.1, 1.1, 1.1));
    }
  }
  EXPECT_EQ(hits, around->diffuses);
  EXPECT_NEAR(hits / double(n), 0.5, 0.08);
  EXPECT_EQ(KvGeneralSequenceCount(), drawn);
  m->SetKe(0.5);
  around->diffuses = 0;
  for (int i = 0; i < 40; i++)
    Shade(-1, true);
  EXPECT_EQ(KvGeneralSequenceCount() - drawn, around->diffuses);

  // Glossy refraction with km set and no glossy reflection: e = km / (km + 1)
  // bends it from rand() draws, not the sequence, and the result stays
  // finite.
  m->SetKsr(KvVector3(), KvVector3());
  m->SetKst(KvVector3(1, 1, 1));
  around->diffuses = 0;
  drawn = KvGeneralSequenceCount();
  for (int i = 0; i < 40; i++)
    EXPECT_TRUE(Finite(Shade(-1, true)));
  EXPECT_GT(around->diffuses, 0);
  EXPECT_EQ(KvGeneralSequenceCount(), drawn);
}

TEST_F(GeneralTest, ShadowFilter) {
  KvGeneralMaterial *m =
      Ball({"kt", KvVector3(1, 1, 1), "transmission", 1L, "IOR", KvVector3(1.25, 1.5, 1.75)});
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  KvVector3 out;
  const KvVector3 light(2, 4, 8);
  // meanIOR 1.5 along the normal: 1.5 x the light.
  ExpectNear(m->Shadow(node, light, out, 0), light * 1.5, 1e-12);
  m->SetIOR(1.0);
  ExpectNear(m->Shadow(node, light, out, 0), light, 1e-12);
  m->SetShadow(0.25);
  m->SetTransmission(0);
  ExpectNear(m->Shadow(node, light, out, 0), light * 0.75, 1e-12);
  m->SetTransmission(1);
  m->SetKt(KvVector3());
  ExpectNear(m->Shadow(node, light, out, 0), KvVector3(), 1e-12);
  m->SetShadow(0.0);
  ExpectNear(m->Shadow(node, light, out, 0), light, 1e-12);
}

TEST_F(GeneralTest, PhotonsSplitByChannel) {
  KvGeneralMaterial *m =
      Make({"kt", KvVector3(1, 1, 1), "kr", KvVector3(1, 1, 1), "radiosity", 0L});
  AddSquare(0, 1, m);
  Target *around = Around(KvVector3());
  const KvVector3 c(0.5, 0.5, 0.5);

  // Equal indices: one refraction and one mirror roulette, capped at 0.95;
  // kt + kr = 2, so each photon carries half its lobe's colour.
  long from = KvGeneralDrawState;
  Photon(c);
  EXPECT_EQ(DrawsSince(from), 2);
  const int n = 100;
  for (int i = 0; i < n; i++)
    Photon(c);
  EXPECT_NEAR(around->photons.size() / (2.0 * (n + 1)), 0.95, 0.05);
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 1);
    ExpectNear(Decoded(p), c * (0.5 / 0.95), 0.01);
  }

  // Three indices: three of each, capped at 0.9, one channel per photon,
  // again halved.
  around->photons.clear();
  m->SetIOR(KvVector3(1.25, 1.5, 1.75));
  from = KvGeneralDrawState;
  Photon(c);
  EXPECT_EQ(DrawsSince(from), 6);
  for (int i = 0; i < n; i++)
    Photon(c);
  EXPECT_NEAR(around->photons.size() / (6.0 * (n + 1)), 0.9, 0.05);
  int perChannel[3] = {0, 0, 0};
  for (const KvPhoton &p : around->photons) {
    KvVector3 d = Decoded(p);
    // A black channel decodes to the smallest step of the shared exponent.
    int lit = (d.x > 0.1) + (d.y > 0.1) + (d.z > 0.1);
    EXPECT_EQ(lit, 1);
    int i = d.x > 0.1 ? 0 : (d.y > 0.1 ? 1 : 2);
    perChannel[i]++;
    EXPECT_NEAR(i == 0 ? d.x : (i == 1 ? d.y : d.z), 0.25 / 0.9, 0.01);
  }
  for (int k : perChannel)
    EXPECT_GT(k, 0);

  // No specular lobes: no media, no specular draw.
  m->SetKr(KvVector3());
  m->SetKt(KvVector3());
  from = KvGeneralDrawState;
  Photon(c);
  EXPECT_EQ(DrawsSince(from), 0);
}

TEST_F(GeneralTest, PhotonLeavingIntoMeanIndexCountsAsEntering) {
  KvGeneralMaterial *m = Make({"kt", KvVector3(1, 1, 1), "IOR", KvVector3(1.25, 1.5, 1.75),
                               "caustics", 0L, 3L, "radiosity", 0L});
  AddSquare(0, 1, m);
  Target *around = Around(KvVector3());
  Target *outside = new Target(&scene, KvVector3());
  outside->ior = 1.5;
  // Inside the material (stack: outside medium, this material), leaving
  // into a medium of index 1.5 = meanIOR: the channel index replaces nOut.
  const KvVector3 d = KvVector3(0.6, 0, 0.8);
  for (int i = 0; i < 30; i++)
    Photon(KvVector3(1, 1, 1), 1, -1, KvVector3(0, 0, 0) - d * 5, d, {outside, m});
  int seen[3] = {0, 0, 0};
  const double index[3] = {1.25, 1.5, 1.75};
  for (const KvPhoton &p : around->photons) {
    KvVector3 c = Decoded(p);
    int i = c.x > 0.1 ? 0 : (c.y > 0.1 ? 1 : 2);
    seen[i]++;
    KvVector3 expected =
        KvRefractDirection(d, KvVector3(0, 0, -1), 1.5 / index[i], KvVector3(0.6, 0, -0.8));
    ExpectNear(KvDecodeDirection(p.azimuth, p.elevation), expected, 2e-4);
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[2], 0);
}

TEST_F(GeneralTest, DiffusePhotons) {
  KvGeneralMaterial *m =
      Make({"kdr", KvVector3(1, 1, 1), "kdt", KvVector3(0.5, 0.5, 0.5), "radiosity", 0L});
  AddSquare(0, 1, m);
  Target *around = Around(KvVector3());
  di->radiosityDepth = 1;
  const KvVector3 c(0.5, 0.5, 0.5);
  const int n = 400;
  for (int i = 0; i < n; i++)
    Photon(c);
  int front = 0, back = 0;
  for (const KvPhoton &p : around->photons) {
    EXPECT_EQ(p.flag, 0);
    bool behind = KvDecodeDirection(p.azimuth, p.elevation).z > 0;
    behind ? back++ : front++;
    // kdr + kdt = 1.5: both weighed by 1 / 1.5.
    ExpectNear(Decoded(p), (behind ? c * (0.5 / 0.45) : c * (1 / 0.9)) * (1 / 1.5), 0.01);
  }
  EXPECT_NEAR(front / double(n), 0.9, 0.05);
  EXPECT_NEAR(back / double(n), 0.45, 0.07);
}
