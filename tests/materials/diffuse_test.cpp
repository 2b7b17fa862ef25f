// The "diffuse" material: its integrator, shading, shadows and photons.
#include <gtest/gtest.h>

#include "foundation/random.h"
#include "materials/diffuse.h"
#include "materials/standard_model.h"
#include "objects/primitives/sphere.h"
#include "lights/point.h"
#include "scene/scene_functions.h"
#include "material_fixture.h"
#include "scene/internal_object.h"

using namespace mattest;

namespace {

class DiffuseTest : public MaterialScene {
 protected:
  KvDiffuseMaterial *Make(std::initializer_list<KvArgType> entries) {
    auto *m = dynamic_cast<KvDiffuseMaterial *>(scene.GetMaterial(Create("diffuse", entries)));
    m->lightSet = &lights;
    return m;
  }
  // Colour the integrator gives for a light, at the origin with normal -z.
  KvVector3 Integrate(PointLight *light, KvVector3 kr = KvVector3(0.5, 0.25, 1)) {
    KvDiffuseIntegrator in;
    in.scene = &scene;
    in.normal = KvVector3(0, 0, -1);
    in.kr = kr;
    return Illuminate(in, light);
  }
  long Stored(Square *s) {
    return s->photons && s->photons->front ? s->photons->front->GetSize() : 0;
  }
};

}  // namespace

TEST_F(DiffuseTest, IntegratorCountsTheViewersSideWithFallOff) {
  PointLight *l = AddLight(KvVector3(0, 0, -0.5), KvVector3(1, 1, 1));
  // Decay 2 (not answered): distance 0.5 multiplies by 4.
  ExpectNear(Integrate(l), KvVector3(2, 1, 4));
  l->decay = 1;
  ExpectNear(Integrate(l), KvVector3(1, 0.5, 2));
  l->decay = 2;
  l->position = KvVector3(0, 0, 0);
  l->directed = 0;
  // Without a direction: c x K, whatever the orientation.
  EXPECT_EQ(Integrate(l), KvVector3(0.5, 0.25, 1));
  l->directed = 1;
  l->position = KvVector3(0, 3, -4);
  ExpectNear(Integrate(l, KvVector3(25, 25, 25)), KvVector3(0.8, 0.8, 0.8));
  // From behind or in the tangent plane: black, and no sample is asked for.
  int emits = l->emits;
  for (KvVector3 p : {KvVector3(0, 0, 2), KvVector3(2, 0, 0)}) {
    l->position = p;
    EXPECT_EQ(Integrate(l), KvVector3());
  }
  EXPECT_EQ(l->emits, emits);
}

TEST_F(DiffuseTest, PointLightsReadInPlaceShadeAsThroughTheInterface) {
  for (double decay : {2.0, 1.0, 2.5}) {
    for (KvVector3 at : {KvVector3(0.3, 3, -4), KvVector3(0, 0, -1e-4), KvVector3(0, 1, 2)}) {
      PointLightPair pair(&scene, at, KvVector3(3, 2, 1), decay);
      scene.Initialize();
      KvDiffuseIntegrator in;
      in.scene = &scene;
      in.normal = KvVector3(0, 0, -1);
      in.kr = KvVector3(0.5, 0.25, 1);
      KvVector3 a(9, 9, 9), b(9, 9, 9);
      in.Illumination(pair.exact, nullptr, a, 0, 1);
      in.Illumination(pair.derived, nullptr, b, 0, 1);
      EXPECT_EQ(a, b) << decay << " " << at.z;
    }
  }
}

TEST_F(DiffuseTest, LightIsAmbientPlusDirect) {
  KvDiffuseMaterial *m = Make({"ka", KvVector3(0.1, 0, 0), "kr", KvVector3(0.5, 0.5, 0.25)});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  AddLight(KvVector3(0, 0, -5), KvVector3(16, 16, 16));
  double alpha;
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3(0.6, 0.5, 0.25));
  EXPECT_EQ(alpha, 0.0);
  // From inside, the normal is turned towards the viewer.
  static_cast<PointLight *>(lights[0])->position = KvVector3(0, 0, 0);
  static_cast<PointLight *>(lights[0])->color = KvVector3(1, 1, 1);
  ExpectNear(See(KvVector3(0, 0, 0.5), KvVector3(0, 0, -1)), KvVector3(0.6, 0.5, 0.25));
  // kr black: ka alone.
  m->SetKr(KvVector3());
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.1, 0, 0));
}

// A surface that reflects nothing needs no shadow ray where whatever the
// ray meets can only weaken the light; where a filter may amplify, an
// overflowing sample still makes the colour NaN, as the ray finds.
TEST_F(DiffuseTest, ZeroReflectanceCastsShadowRaysOnlyWhereTheyCanMatter) {
  KvDiffuseMaterial *m = Make({"ka", KvVector3(0.1, 0.2, 0.3)});
  AddSquare(0, 1, m);
  KvPointLight *light = new KvPointLight(&scene);
  light->SetPosition(KvVector3(0, 0, -2));
  // Finite, and finite after the fall-off of 1/4, but not after a gain.
  light->SetColor(KvVector3(1e308, 1e308, 1e308));
  scene.GetInternal()->lights.Add(light);
  lights.Add(light);
  // A blocker on the shadow ray, off the camera ray.
  KvStandardModel *blocker = static_cast<KvStandardModel *>(
      scene.GetMaterial(Create("standard", {"kt", KvVector3(1e10, 1e10, 1e10)})));
  AddSphere(KvVector3(0, 0, -1), 0.4, blocker);
  const KvVector3 from(2, 0, -3), dir(-2, 0, 3);

  // Opaque blocker: only the camera ray is traced; the colour is ka.  (The
  // preparation traces rays of its own.)
  scene.Initialize();
  unsigned long long before = KvTracedRayCount();
  EXPECT_EQ(See(from, dir), KvVector3(0.1, 0.2, 0.3));
  EXPECT_EQ(KvTracedRayCount() - before, 1u);

  // Transmitting blocker that gains 1e10: the shadow ray is cast and the
  // infinite sample times kr 0 is NaN.
  blocker->SetTransmission(1);
  scene.GetInternal()->changed = 1;
  scene.Initialize();
  before = KvTracedRayCount();
  KvVector3 c = See(from, dir);
  EXPECT_GT(KvTracedRayCount() - before, 1u);
  EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.z));

  // An ordinary light through the same blocker: zeros, as without it.
  light->SetColor(KvVector3(1, 1, 1));
  EXPECT_EQ(See(from, dir), KvVector3(0.1, 0.2, 0.3));

  // Opaque again; a light so close that its sample times the fall-off
  // overflows: the sample is worked out and NaN.
  blocker->SetTransmission(0);
  scene.GetInternal()->changed = 1;
  light->SetColor(KvVector3(1e308, 1e308, 1e308));
  light->SetPosition(KvVector3(0, 0, -0.1));
  c = See(from, dir);
  EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.z));
  // A light other than an exact point light is asked for its sample.
  light->SetColor(KvVector3(1, 1, 1));
  PointLight *other = AddLight(KvVector3(0, 0, -2), KvVector3(1, 1, 1));
  scene.GetInternal()->changed = 1;
  EXPECT_EQ(See(from, dir), KvVector3(0.1, 0.2, 0.3));
  EXPECT_GT(other->emits, 0);
}

// The loop is left out only where every cosine is finite; a light at an
// infinite position makes the cosine NaN, and the loop runs as before.
TEST_F(DiffuseTest, ZeroReflectanceRunsTheLoopWhereTheCosineIsNotFinite) {
  KvDiffuseMaterial *m = Make({"ka", KvVector3(0.1, 0.2, 0.3)});
  AddSquare(0, 1, m);
  KvPointLight *light = new KvPointLight(&scene);
  light->SetShadowsOff();
  light->SetColor(KvVector3(1, 1, 1));
  scene.GetInternal()->lights.Add(light);
  lights.Add(light);
  const KvVector3 from(2, 0, -3), dir(-2, 0, 3);
  for (double x : {-1e308, 1e300}) {
    light->SetPosition(KvVector3(x, 0, -2));
    scene.GetInternal()->changed = 1;
    EXPECT_EQ(See(from, dir), KvVector3(0.1, 0.2, 0.3)) << x;
  }
  light->SetPosition(KvVector3(-HUGE_VAL, 0, -2));
  scene.GetInternal()->changed = 1;
  KvVector3 c = See(from, dir);
  EXPECT_TRUE(std::isnan(c.x) && std::isnan(c.y) && std::isnan(c.z));
}

TEST_F(DiffuseTest, VisibilityWindowSeesThrough) {
  KvDiffuseMaterial *m = Make({"ka", KvVector3(1, 1, 1), "visibility", 1L});
  AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3(0.25, 0.5, 0.75));
  AddSphere(KvVector3(0, 0, 10), 1, behind);
  double alpha = 1;
  // Camera rays (depth 0) see the sphere behind.
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), behind->color);
  EXPECT_EQ(alpha, 0.0);
  m->SetVisibility(0, 0);
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(1, 1, 1));
  // A continued ray at the trace depth yields black.
  m->SetVisibility(1, 256);
  di->traceDepth = 0;
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3());
}

TEST_F(DiffuseTest, StoredPhotonsLightTheSideTheyArrivedOn) {
  KvDiffuseMaterial *m = Make({"kr", KvVector3(1, 0.5, 0)});
  AddSquare(0, 1, m);
  SprinkleCaustics();
  KvVector3 front = See(KvVector3(0.1, 0.1, -3), KvVector3(0, 0, 1));
  EXPECT_GT(front.x, 0.0);
  EXPECT_NEAR(front.y, front.x * 0.5, 1e-12);
  EXPECT_EQ(See(KvVector3(0.1, 0.1, 3), KvVector3(0, 0, -1)), KvVector3());
}

TEST_F(DiffuseTest, ShadowIsAllOrNothing) {
  KvDiffuseMaterial *m = Make({"shadowing", 0.5});
  KvVector3 out;
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(1, 2, 3), out, 0), KvVector3());
  m->SetShadow(0);
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(1, 2, 3), out, 0), KvVector3(1, 2, 3));
}

TEST_F(DiffuseTest, PhotonsAreStoredPassedAndReflected) {
  KvDiffuseMaterial *m = Make({});
  Square *sq = AddSquare(0, 1, m);
  Target *around = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 0), 20, around);
  KvVector3 c(0.9, 0.45, 0.9);
  // Black photons do nothing; the defaults store and scatter nothing.
  Shoot(KvVector3(0, 0, -5), KvVector3(0, 0, 1), KvVector3());
  EXPECT_EQ(Stored(sq), 0);
  Shoot(KvVector3(0, 0, -5), KvVector3(0, 0, 1), c);
  EXPECT_EQ(Stored(sq), 1);
  EXPECT_TRUE(around->photons.empty());

  // shadowing 0.5: half the power goes straight on, flag 0, one level down.
  m->SetShadow(0.5);
  m->SetRadiosityOff();
  Shoot(KvVector3(0, 0, -5), KvVector3(0, 0, 1), c, 1);
  EXPECT_EQ(Stored(sq), 1);
  ASSERT_EQ(around->photons.size(), 1u);
  ExpectNear(Decoded(around->photons[0]), c * 0.5, 0.005);
  EXPECT_EQ(around->photons[0].flag, 0);
  EXPECT_EQ(around->depths[0], 1);
  EXPECT_EQ(around->photons[0].elevation, 65535);

  // kr (1, 1, 1) below the radiosity depth: reflected with p = 0.9 into
  // the side the photon came from, carrying c / 0.9.
  around->photons.clear();
  m->SetShadow(1.0);
  m->SetKr(KvVector3(1, 1, 1));
  di->radiosityDepth = 1;
  std::srand(7);
  const int n = 400;
  for (int i = 0; i < n; i++)
    Shoot(KvVector3(0, 0, -5), KvVector3(0, 0, 1), c);
  EXPECT_NEAR(around->photons.size() / double(n), 0.9, 0.05);
  for (const KvPhoton &p : around->photons) {
    ExpectNear(Decoded(p), c * (1 / 0.9), 0.01);
    EXPECT_LT(KvDecodeDirection(p.azimuth, p.elevation).z, 0.0);
    EXPECT_EQ(p.flag, 0);
  }
  // At the radiosity depth nothing is reflected.
  around->photons.clear();
  di->radiosityDepth = 0;
  Shoot(KvVector3(0, 0, -5), KvVector3(0, 0, 1), c);
  EXPECT_TRUE(around->photons.empty());
}

// A sky sphere that reflects nothing, shaded for a caller that drops the
// record: where the material reads only that the normal is finite, the
// parametric normal and the surface parameters are left as the hit made
// them, and the colour and coverage keep their bits.  Every other case
// works them out and shades as before.
TEST_F(DiffuseTest, LastUseLeavesTheSkysNormalPendingWithTheSameColour) {
  KvDiffuseMaterial *m = Make({"ka", KvVector3(0.3, 0.36, 0.48)});
  KvSphere *sky = new KvSphere(&scene);
  sky->SetRadius(80.0);
  sky->material = m;
  scene.GetInternal()->sceneObjects.Add(sky);
  scene.GetInternal()->changed = 1;
  for (KvVector3 p : {KvVector3(-8, -10, 14), KvVector3(10, -4, 8)}) {
    KvPointLight *light = new KvPointLight(&scene);
    light->SetPosition(p);
    light->SetColor(KvVector3(900, 880, 840));
    scene.GetInternal()->lights.Add(light);
    lights.Add(light);
  }
  struct Case {
    const char *name;
    KvVector3 kr;
    long visibleFrom;
    bool pending;
  } cases[] = {{"black", KvVector3(), 0, true},
               {"lit", KvVector3(0.2, 0.1, 0.0), 0, false},
               {"invisible", KvVector3(), 1, false}};
  const KvVector3 dirs[] = {{0, 0, 1}, {0, 0, -1}, {0.3, -0.9, 0.2}, {-1, 1e-300, 0}, {0, -1, 0}};
  for (const Case &c : cases) {
    m->kr = c.kr;
    m->SetVisibility(c.visibleFrom, m->visibilityMax);
    for (const KvVector3 &d : dirs) {
      KvFreshNodeStore a, b;
      KvRay ra(KvVector3(3, -15, 7.5), d), rb = ra;
      ASSERT_TRUE(scene.Trace(ra, a.Node(), 1e-6, 1e10));
      {
        KvDeferUV deferred;
        ASSERT_TRUE(scene.Trace(rb, b.Node(), 1e-6, 1e10));
      }
      long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
      KvVector3 ca, cb;
      double aa = -1, ab = -1;
      a.Node().Light(&scene, ca, aa, ch);
      b.Node().LightLast(&scene, cb, ab, ch);
      scene.ChannelClose(ch);
      EXPECT_EQ(c.pending, b.Node().normalPending != 0) << c.name;
      EXPECT_EQ(c.pending, b.Node().uvPending != 0) << c.name;
      EXPECT_EQ(0, std::memcmp(&ca, &cb, sizeof ca)) << c.name << " " << ca.x << " " << cb.x;
      EXPECT_EQ(0, std::memcmp(&aa, &ab, sizeof aa)) << c.name;
      if (!c.pending)
        EXPECT_EQ(0, std::memcmp(&a.Node(), &b.Node(), sizeof(KvNode))) << c.name;
    }
  }
}
