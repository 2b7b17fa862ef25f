// The "transparent" material: what lies behind, its alpha, shadows and
// photons, and a photon crossing a pile of transparent planes.
#include <gtest/gtest.h>

#include "foundation/arg_type.h"
#include "gi/default_interface.h"
#include "materials/transparent.h"
#include "material_fixture.h"
#include "scene/internal_object.h"

using namespace mattest;

namespace {

class TransparentTest : public MaterialScene {
 protected:
  KvTransparentMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("transparent", entries);
    return h < 0 ? nullptr : dynamic_cast<KvTransparentMaterial *>(scene.GetMaterial(h));
  }
  long Stack(long ch) { return scene.GetInternal()->Channel(ch).transmissionCount; }
};

}  // namespace

TEST_F(TransparentTest, DefaultsShowWhatLiesBehind) {
  KvTransparentMaterial *m = Make({});
  ASSERT_NE(m, nullptr);
  AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3(0.25, 0.5, 0.75));
  AddSphere(KvVector3(0, 0, 10), 1, behind);
  double alpha = -1;
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), behind->color);
  EXPECT_EQ(alpha, 0.0);
  // Beside the sphere the ray meets nothing: black with the alpha of a miss.
  EXPECT_EQ(See(KvVector3(0.9, 0.9, -3), KvVector3(0, 0, 1), &alpha), KvVector3());
  EXPECT_EQ(alpha, 1.0);
  // Diffuse rays see through it too.
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 c;
  node.Diffuse(&scene, c, ch);
  EXPECT_EQ(c, behind->color);
  EXPECT_EQ(Stack(ch), 0);
  scene.ChannelClose(ch);
  // Shadow light passes unchanged; "opaqueness" is 0 whatever the shadowing.
  KvVector3 out;
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(1, 2, 3), out, 0), KvVector3(1, 2, 3));
  m->SetShadow(0.5);
  double v = 7;
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 0.0);
  m->GetProperty((char *)"IOR", v = 7);
  EXPECT_EQ(v, 7.0);
}

TEST_F(TransparentTest, OwnAlphaInPlaceOfTheOneBehind) {
  KvTransparentMaterial *m = Make({"back-alpha", 0L, "alpha", 1.0});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->backAlpha, 0);
  AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3(0.25, 0.5, 0.75));
  AddSphere(KvVector3(0, 0, 10), 1, behind);
  double alpha = -1;
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), behind->color);
  EXPECT_EQ(alpha, 1.0);
  m->SetAlpha(0.0);
  See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha);
  EXPECT_EQ(alpha, 0.0);
  // At the trace depth: black; the own alpha is still reported.
  di->traceDepth = 0;
  m->SetAlpha(0.25);
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3());
  EXPECT_EQ(alpha, 0.25);
  // With the alpha found behind, nothing traced leaves the caller's alpha.
  m->SetBackAlpha(1);
  EXPECT_EQ(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3());
  EXPECT_EQ(alpha, -1.0);
}

TEST_F(TransparentTest, ShadowingWeakensShadowLightAndPhotons) {
  KvTransparentMaterial *m = Make({});
  Square *sq = AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 5), 1, behind);
  struct Case {
    double shadowing, kept;
  } cases[] = {{0.0, 1.0}, {0.3, 0.7}, {1.0, 0.0}};
  for (const Case &k : cases) {
    m->SetShadow(k.shadowing);
    behind->photons.clear();
    KvVector3 out;
    ExpectNear(m->Shadow(KvNode(), KvVector3(1, 1, 1), out, 0), KvVector3(1, 1, 1) * k.kept);
    // A caustic photon goes on with flag 0 and the share kept.
    Shoot(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(1, 1, 1), 1);
    if (k.kept == 0.0) {
      EXPECT_TRUE(behind->photons.empty());
    } else {
      ASSERT_EQ(behind->photons.size(), 1u);
      ExpectNear(Decoded(behind->photons[0]), KvVector3(1, 1, 1) * k.kept, 0.01);
      EXPECT_EQ(behind->photons[0].flag, 0);
    }
  }
  // Nothing is stored on the transparent surface itself.
  EXPECT_TRUE(!sq->photons || !sq->photons->front || sq->photons->front->GetSize() == 0);
}

TEST_F(TransparentTest, APileOfPlanesEndsThePhotonPathWithBalancedStacks) {
  KvTransparentMaterial *m = Make({});
  for (int i = 0; i < 300; i++)
    AddSquare(i + 1.0, 1, m);
  Target *beyond = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 400), 1, beyond);
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  ASSERT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
  KvPhoton photon{};
  photon.object = node.object;
  photon.SetDirection(ray.direction);
  photon.SetColor(KvVector3(1, 1, 1));
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  node.React(&scene, photon, ch);
  // The path ends when the transmission stack is full: the photon never
  // reaches the sphere, nothing overflows and every push was popped.
  EXPECT_TRUE(beyond->photons.empty());
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Stack(ch), 0);
  EXPECT_EQ(scene.PathDepth(ch), -1);
  scene.ChannelClose(ch);
}

TEST_F(TransparentTest, AShorterPileLetsThePhotonThrough) {
  KvTransparentMaterial *m = Make({});
  for (int i = 0; i < 100; i++)
    AddSquare(i + 1.0, 1, m);
  Target *beyond = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 400), 1, beyond);
  Shoot(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(1, 1, 1));
  ASSERT_EQ(beyond->photons.size(), 1u);
  // It arrives 100 surfaces deep.
  EXPECT_EQ(beyond->depths[0], 100);
  EXPECT_TRUE(reports.empty());
}

TEST_F(TransparentTest, FactoryReportsWrongKinds) {
  KvTransparentMaterial *m =
      Make({"alpha", KvVector3(), "back-alpha", 0.5, "shadowing", 1L, "colour", 1.0});
  ASSERT_NE(m, nullptr);
  const std::string at = "KvTransparentMaterialFactory::Create(): ";
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                at + "wrong type for \"alpha\" parameter", at + "wrong type for parameter id",
                at + "wrong type for \"back-alpha\" parameter", at + "wrong type for parameter id",
                at + "wrong type for \"shadowing\" parameter", at + "wrong type for parameter id",
                at + "unknown parameter colour\n", at + "wrong type for parameter id"}));
  EXPECT_EQ(m->backAlpha, 1);
  EXPECT_EQ(m->alpha, 0.0);
  EXPECT_EQ(m->shadowing, 0.0);
}
