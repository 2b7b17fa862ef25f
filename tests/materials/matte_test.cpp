// The "matte" material: flat colour and own alpha, visibility depth,
// glitter, shadows and photons passed through.
#include <gtest/gtest.h>

#include "foundation/arg_type.h"
#include "gi/default_interface.h"
#include "materials/matte.h"
#include "material_fixture.h"
#include "scene/scene_functions.h"

using namespace mattest;

namespace {

// Shows a fixed colour and records which material the ray travels in.
class Inside : public Target {
 public:
  using Target::Target;
  KvVector3 &Light(const KvNode &node, KvVector3 &out, double &alpha, long channel) override {
    in = scene->GetTransmissionOut(channel);
    return Target::Light(node, out, alpha, channel);
  }
  KvMaterial *in = nullptr;
};

class MatteTest : public MaterialScene {
 protected:
  KvMatteMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("matte", entries);
    return h < 0 ? nullptr : dynamic_cast<KvMatteMaterial *>(scene.GetMaterial(h));
  }
  // Colour and alpha of the square at the origin for a ray of path depth
  // `depth`, coming from -z.
  KvVector3 SeeAtDepth(long depth, double &alpha) {
    KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    long ch = scene.ChannelOpen(depth - 1, KvVector3(1, 1, 1));
    KvVector3 c;
    alpha = -1;
    node.Light(&scene, c, alpha, ch);
    scene.ChannelClose(ch);
    return c;
  }
};

}  // namespace

TEST_F(MatteTest, FlatColourAndOwnAlphaWhateverTheLight) {
  KvMatteMaterial *m = Make({"kc", KvVector3(0.2, 0.4, 0.6), "alpha", 0.75});
  ASSERT_NE(m, nullptr);
  m->lightSet = &lights;
  AddLight(KvVector3(0, 0, -2), KvVector3(100, 100, 100));
  AddSquare(0, 1, m);
  double alpha;
  for (long depth : {0L, 1L, 3L}) {
    EXPECT_EQ(SeeAtDepth(depth, alpha), KvVector3(0.2, 0.4, 0.6));
    EXPECT_EQ(alpha, 0.75);
  }
}

TEST_F(MatteTest, HiddenFromShallowRays) {
  KvMatteMaterial *m = Make({"kc", KvVector3(1, 0, 0), "alpha", 0.5, "visibility", 1L});
  AddSquare(0, 1, m);
  Inside *behind = new Inside(&scene, KvVector3(0.25, 0.5, 0.75));
  AddSphere(KvVector3(0, 0, 10), 1, behind);
  double alpha;
  // The camera (depth 0) sees what lies behind, with the matte's alpha, and
  // the ray behind travels inside the matte.
  EXPECT_EQ(SeeAtDepth(0, alpha), behind->color);
  EXPECT_EQ(alpha, 0.5);
  EXPECT_EQ(behind->in, m);
  // Reflection rays see kc.
  EXPECT_EQ(SeeAtDepth(1, alpha), KvVector3(1, 0, 0));
  EXPECT_EQ(alpha, 0.5);
  // Diffuse rays are hidden the same way.
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  KvVector3 c;
  node.Diffuse(&scene, c, ch);
  EXPECT_EQ(c, behind->color);
  scene.ChannelClose(ch);
  // At the trace depth the continued ray gives black, still with the alpha.
  di->traceDepth = 0;
  EXPECT_EQ(SeeAtDepth(0, alpha), KvVector3());
  EXPECT_EQ(alpha, 0.5);
}

TEST_F(MatteTest, ShadowingPassesTheRestOfShadowLightAndPhotons) {
  KvMatteMaterial *m = Make({"shadowing", 0.25});
  AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 5), 1, behind);
  KvVector3 out;
  ExpectNear(m->Shadow(KvNode(), KvVector3(1, 2, 4), out, 0), KvVector3(0.75, 1.5, 3));
  Shoot(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(1, 1, 1), 1);
  ASSERT_EQ(behind->photons.size(), 1u);
  ExpectNear(Decoded(behind->photons[0]), KvVector3(0.75, 0.75, 0.75), 0.01);
  EXPECT_EQ(behind->photons[0].flag, 0);
  double v = 0;
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 0.25);
  // The default 1.0 blocks shadow rays and absorbs photons.
  m->SetShadow(1.0);
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(1, 2, 4), out, 0), KvVector3());
  Shoot(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(1, 1, 1));
  EXPECT_EQ(behind->photons.size(), 1u);
}

TEST_F(MatteTest, GlitterAddsTheColourToTheChannel) {
  KvMatteMaterial *m = Make({"kc", KvVector3(0.5, 0.25, 1), "glitter", 2L});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->glitter, 1);
  AddSquare(0, 1, m);
  KvRay ray(KvVector3(0, 0, -3), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  scene.ResetTAGs(ch);
  KvVector3 c;
  double alpha;
  node.Light(&scene, c, alpha, ch);
  double r, g, b;
  scene.GetTAG(ch, di->glitterRTag, r);
  scene.GetTAG(ch, di->glitterGTag, g);
  scene.GetTAG(ch, di->glitterBTag, b);
  scene.ChannelClose(ch);
  EXPECT_EQ(KvVector3(r, g, b), KvVector3(0.5, 0.25, 1));
}

TEST_F(MatteTest, FactoryReportsWrongKinds) {
  KvMatteMaterial *m = Make({"glitter", 0.5, "visibility", 2.0, "alpha", 1L, "empty"});
  ASSERT_NE(m, nullptr);
  const std::string at = "KvMatteMaterialFactory::Create(): ";
  EXPECT_EQ(reports,
            (std::vector<std::string>{at + "wrong type for \"glitter\" parameter",
                                      at + "wrong type for parameter id",
                                      at + "wrong type for \"visibility\" "
                                           "parameter",
                                      at + "wrong type for parameter id",
                                      at + "bad pattern handle 1 for \"alpha\" parameter"}));
  EXPECT_EQ(m->glitter, 0);
  EXPECT_EQ(m->visibility, 0);
  EXPECT_EQ(m->alphaPattern, nullptr);
  EXPECT_EQ(m->IsEmpty(), 1);
  EXPECT_EQ(m->shadowing, 1.0);
  EXPECT_EQ(m->kc, KvVector3());
}

// The image stores the alpha as it is: a constant past the largest factor
// would reach it beyond single precision, and is clamped with the warning.
TEST_F(MatteTest, AnAlphaPastTheLargestFactorIsClamped) {
  const std::string at = "KvMatteMaterialFactory::Create(): ";
  for (double v : {1e300, -1e300}) {
    reports.clear();
    KvMatteMaterial *m = Make({"alpha", v});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->alpha, v > 0 ? 1e9 : -1e9);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           at + "value " + (v > 0 ? "1e+300" : "-1e+300") +
                           " of \"alpha\" parameter clamped to " + (v > 0 ? "1e+09" : "-1e+09")}));
  }
}
