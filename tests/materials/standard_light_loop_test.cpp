// The standard integrator's own loop over point lights gives, to the bit,
// the sum of the generic light loop over the same integrator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lights/point.h"
#include "materials/standard_integrator.h"
#include "materials/standard_model.h"
#include "material_fixture.h"
#include "scene/light_integrator.h"

using namespace mattest;

namespace {

bool SameBits(const KvVector3 &a, const KvVector3 &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string Show(const KvVector3 &v) {
  char s[128];
  std::snprintf(s, sizeof s, "(%.17g, %.17g, %.17g)", v.x, v.y, v.z);
  return s;
}

class StandardLightLoopTest : public MaterialScene {
 protected:
  KvPointLight *Point(KvVector3 p, KvVector3 c, bool shadows = true, double decay = 2.0) {
    auto *light = new KvPointLight(&scene);
    light->SetPosition(p);
    light->SetColor(c);
    light->SetShadows(shadows);
    light->SetDecay(decay);
    scene.GetInternal()->lights.Add(light);
    lights.Add(light);
    return light;
  }
  // An integrator at p with unit normal n, lit as the flags say.
  KvStandardIntegrator Integrator(KvVector3 p, KvVector3 n, bool front, bool back, double kd,
                                  double km, bool gain) {
    KvStandardIntegrator in;
    in.scene = &scene;
    in.position = p;
    in.normal = n;
    KvVector3 r = KvVector3(0.3, -0.2, 0.9);
    r.Normalize();
    in.reflectedRay = KvRay(p, r);
    in.refractedRay = KvRay(p, -r);
    in.kd = kd;
    in.specularFraction = 1.0 - kd;
    in.km = km;
    in.highlightExponent = 1.0 / km;
    in.highlightDecay = gain ? 1.0 : 0.75;
    in.fresnelReflectance = 0.9;
    in.fresnelTransmittance = 0.4;
    in.kc = KvVector3(0.7, 0.2, 0.1);
    in.kr = KvVector3(0.5, 0.5, 0.6);
    in.kt = KvVector3(0.2, 0.8, 0.3);
    in.ksg = gain ? 0.5 : 0.3;
    in.gainCurve = gain;
    in.krInFront = !gain;
    in.litFront = front;
    in.litBack = back;
    return in;
  }
};

}  // namespace

TEST_F(StandardLightLoopTest, PointLightLoopMatchesTheGenericLoopToTheBit) {
  // Blockers: an opaque ball, and a transmitting one that filters the light.
  KvMaterial *opaque = scene.GetMaterial(Create("standard", {"kc", KvVector3(1, 1, 1)}));
  auto *glass = static_cast<KvStandardModel *>(
      scene.GetMaterial(Create("standard", {"kt", KvVector3(0.5, 0.9, 0.2)})));
  glass->SetTransmission(1);
  AddSphere(KvVector3(1, 0, 2), 0.5, opaque);
  AddSphere(KvVector3(-1, 0.5, 2), 0.5, glass);
  AddSquare(5, 10, opaque);
  // Lights above and below the plane z = 0, one without shadows, one of
  // another decay, one at the shading point of the last case, one far.
  Point(KvVector3(2, 0, 4), KvVector3(50, 40, 30));
  Point(KvVector3(-2, 1, 4), KvVector3(20, 30, 10));
  Point(KvVector3(0, -3, -2), KvVector3(10, 10, 10), false);
  Point(KvVector3(0.5, 2, 3), KvVector3(5, 0, 5), true, 1.5);
  Point(KvVector3(0.25, 0.25, 0), KvVector3(7, 7, 7));
  Point(KvVector3(40, 40, 40), KvVector3(1e3, 1e3, 1e3));
  scene.Initialize();

  // Two shadow-casting lights, one of them behind the opaque ball from
  // some of the points: the loop's own step for two estimates, and tested
  // samples that equal their estimates and samples that do not.
  KvPointerArray<KvLight *> pair;
  pair.Add(lights[0]);
  pair.Add(lights[1]);

  const KvVector3 points[] = {KvVector3(0, 0, 0), KvVector3(1.2, -0.3, 0),
                              KvVector3(0.25, 0.25, 0.0005), KvVector3(-30, 30, 0)};
  int compared = 0;
  for (KvPointerArray<KvLight *> *set : {&lights, &pair})
    for (long count : {1L, 2L, 3L, 9L}) {
      di->lightingCount = count;
      for (unsigned char shadows : {1, 0}) {
        di->shadowsOn = shadows;
        for (const KvVector3 &p : points)
          for (int side = 0; side < 4; ++side)
            for (bool gain : {true, false}) {
              KvVector3 n(0.1, -0.2, side < 2 ? 1 : -1);
              n.Normalize();
              bool front = side != 1, back = side != 2;
              for (double kd : {0.5, 1.0}) {
                // Channels of full and of dim weight.
                for (double w : {1.0, 0.02}) {
                  long ch = scene.ChannelOpen(0, KvVector3(w, w, w));
                  KvStandardIntegrator generic = Integrator(p, n, front, back, kd, 0.02, gain);
                  KvStandardIntegrator own = Integrator(p, n, front, back, kd, 0.02, gain);
                  KvVector3 a(9, 9, 9), b(7, 7, 7);
                  KvIntegrateLight(&scene, set, generic, a, ch);
                  own.IntegrateLights(set, b, ch);
                  scene.ChannelClose(ch);
                  EXPECT_TRUE(SameBits(a, b))
                      << Show(a) << " vs " << Show(b) << " count " << count << " side " << side;
                  ++compared;
                }
              }
            }
      }
    }
  EXPECT_EQ(compared, 2 * 4 * 2 * 4 * 4 * 2 * 2 * 2);
}

TEST_F(StandardLightLoopTest, OtherSetsTakeTheGenericLoop) {
  AddSquare(5, 10, scene.GetMaterial(Create("standard", {"kc", KvVector3(1, 1, 1)})));
  scene.Initialize();
  KvStandardIntegrator in =
      Integrator(KvVector3(0, 0, 0), KvVector3(0, 0, 1), true, true, 0.5, 0.1, true);
  // No set and an empty set: black.
  KvVector3 sum(1, 1, 1);
  in.IntegrateLights(nullptr, sum, 0);
  EXPECT_TRUE(SameBits(sum, KvVector3(0, 0, 0)));
  sum = KvVector3(1, 1, 1);
  in.IntegrateLights(&lights, sum, 0);
  EXPECT_TRUE(SameBits(sum, KvVector3(0, 0, 0)));
  // More lights than the own loop holds, and a light that is not exactly a
  // point light: the generic loop's sum.
  for (int i = 0; i < 9; ++i)
    Point(KvVector3(i - 4, 1, 3), KvVector3(1 + i, 2, 3));
  scene.GetInternal()->changed = 1;
  scene.Initialize();
  KvVector3 a, b;
  KvStandardIntegrator generic = in;
  KvIntegrateLight(&scene, &lights, generic, a, 0);
  in.IntegrateLights(&lights, b, 0);
  EXPECT_TRUE(SameBits(a, b));
  EXPECT_GT(b.x, 0.0);
  lights.SetSize(1);
  AddLight(KvVector3(0, 0, 3), KvVector3(1, 1, 1));
  generic = in;
  KvIntegrateLight(&scene, &lights, generic, a, 0);
  in.IntegrateLights(&lights, b, 0);
  EXPECT_TRUE(SameBits(a, b));
  EXPECT_GT(b.x, 0.0);
}

// Only a point at the light itself gets nothing: a light a thousandth away
// lights a point as a light a unit away lights a scene a thousand times larger.
TEST_F(StandardLightLoopTest, ASampleOnlyAtThePointLightIsBlack) {
  scene.Initialize();
  const KvVector3 p(1, 2, 3);
  KvStandardIntegrator in = Integrator(p, KvVector3(1, 0, 0), true, true, 0.5, 0.1, true);
  for (double gap : {0.0, 0.0005, 0.0011}) {
    KvPointLight *light = Point(p + KvVector3(gap, 0, 0), KvVector3(5, 5, 5));
    for (unsigned char f : {0, 1}) {
      KvVector3 out(9, 9, 9), emitted(9, 9, 9);
      in.Illumination(light, nullptr, out, 0, f);
      light->Emit(nullptr, p, emitted, 0, f, 0);
      if (gap == 0.0) {
        EXPECT_TRUE(SameBits(out, KvVector3(0, 0, 0))) << Show(out);
        EXPECT_TRUE(SameBits(emitted, KvVector3(0, 0, 0))) << Show(emitted);
      } else {
        EXPECT_GT(out.x, 0.0);
        EXPECT_TRUE(SameBits(emitted, light->GetRadiance())) << Show(emitted);
      }
    }
  }
}
