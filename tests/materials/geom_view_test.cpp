// The "geom-view" material: colour from the normal, its integrator, shadows
// and photons.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/arg_type.h"
#include "materials/diffuse.h"
#include "materials/geom_view.h"
#include "material_fixture.h"
#include "patterns/framework/pattern.h"

using namespace mattest;

namespace {

class GeomViewTest : public MaterialScene {
 protected:
  KvGeomViewMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("geom-view", entries);
    if (h < 0)
      return nullptr;
    auto *m = dynamic_cast<KvGeomViewMaterial *>(scene.GetMaterial(h));
    m->lightSet = &lights;
    return m;
  }
  // Light and Diffuse of a hit at the origin with the given normal, seen
  // from `eye`; both must agree.
  KvVector3 Shade(KvMaterial *m, KvVector3 normal, KvVector3 eye) {
    KvNode node;
    node.material = m;
    node.origin = eye;
    node.normal = node.geometricNormal = normal;
    long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    KvVector3 c, d;
    double alpha = -1;
    m->Light(node, c, alpha, ch);
    m->Diffuse(node, d, ch);
    scene.ChannelClose(ch);
    EXPECT_EQ(alpha, 0.0);
    EXPECT_EQ(c, d);
    return c;
  }
};

}  // namespace

TEST_F(GeomViewTest, ColourComesFromTheNormal) {
  KvGeomViewMaterial *m = Make({});
  ASSERT_NE(m, nullptr);
  // No lights: black.
  EXPECT_EQ(Shade(m, KvVector3(0, 0, 1), KvVector3(0, 0, 3)), KvVector3());
  // An ambient light of colour 1 shows the base colour itself.
  AddLight(KvVector3(), KvVector3(1, 1, 1))->directed = 0;
  ExpectNear(Shade(m, KvVector3(0, 0, 1), KvVector3(0, 0, 3)), KvVector3(0.3, 0.3, 0.9));
  ExpectNear(Shade(m, KvVector3(0, 0, -2), KvVector3(0, 0, 3)), KvVector3(0.3, 0.3, 0.9));
  ExpectNear(Shade(m, KvVector3(-5, 0, 0), KvVector3(0, 0, 3)), KvVector3(0.9, 0.3, 0.3));
  double g = 0.6464101615137754;
  ExpectNear(Shade(m, KvVector3(1, 1, 1), KvVector3(0, 0, 3)), KvVector3(g, g, g), 1e-15);
}

TEST_F(GeomViewTest, IntegratorAddsAHalfStrengthHighlight) {
  PointLight *l = AddLight(KvVector3(0, 0, -2), KvVector3(1, 1, 1));
  KvGeomViewIntegrator in;
  in.scene = &scene;
  in.normal = KvVector3(0, 0, -1);
  in.reflected = KvVector3(0, 0, -1);
  in.base = KvVector3(0.9, 0.3, 0.3);
  KvVector3 out;
  in.Illumination(l, nullptr, out, 0, 1);
  // Head-on at distance 2, decay 2: diffuse / 4, highlight 0.5 / 2^(2/21).
  ExpectNear(out, in.base * (0.25 + 0.5 / std::pow(2.0, 2.0 / 21.0)), 1e-12);
  // Mirror direction turned away (s < 0): the diffuse term alone.
  in.reflected = KvVector3(0, 0, 1);
  in.Illumination(l, nullptr, out, 0, 1);
  ExpectNear(out, in.base * 0.25, 1e-12);
  // At 60 degrees from the mirror direction: s = 0.5, s^20 of the highlight.
  in.reflected = KvVector3(std::sqrt(0.75), 0, -0.5);
  in.Illumination(l, nullptr, out, 0, 1);
  ExpectNear(out, in.base * (0.25 + 0.5 * std::pow(0.5, 20) / std::pow(2.0, 2.0 / 21.0)), 1e-12);
  // From behind or in the tangent plane: black, and no sample is asked for.
  int emits = l->emits;
  for (KvVector3 p : {KvVector3(0, 0, 2), KvVector3(2, 0, 0)}) {
    l->position = p;
    in.Illumination(l, nullptr, out, 0, 1);
    EXPECT_EQ(out, KvVector3());
  }
  EXPECT_EQ(l->emits, emits);
}

TEST_F(GeomViewTest, LitFromTheViewersSideOnly) {
  KvGeomViewMaterial *m = Make({});
  AddSquare(0, 1, m);
  AddLight(KvVector3(0, 0, -1), KvVector3(1, 1, 1));
  // The viewer and the light on the -z side: base / 1 + highlight at s = 1.
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.3, 0.3, 0.9) * 1.5, 1e-9);
  // Seen from the other side the normal is turned away from the light.
  EXPECT_EQ(See(KvVector3(0, 0, 3), KvVector3(0, 0, -1)), KvVector3());
}

TEST_F(GeomViewTest, ShadowsPhotonsAndProperties) {
  KvGeomViewMaterial *m = Make({});
  AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 5), 1, behind);
  Shoot(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(1, 1, 1));
  EXPECT_TRUE(behind->photons.empty());

  KvVector3 out;
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(2, 2, 2), out, 0), KvVector3());
  m->SetShadow(0.5);
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(2, 2, 2), out, 0), KvVector3(1, 1, 1));
  double v = 7;
  // Any shadowing but 0 reports an opaque surface.
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 1.0);
  m->SetShadow(0.0);
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 0.0);
  m->GetProperty((char *)"IOR", v = 0);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"other", v = 3);
  EXPECT_EQ(v, 3.0);
}

TEST_F(GeomViewTest, FactoryParameters) {
  scene.GetInternal()->patterns.Add(new KvPattern(&scene));
  KvGeomViewMaterial *m = Make({"displacement", 0L, "bump", 0L, "empty"});
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(m->displacement, scene.GetPattern(0));
  EXPECT_EQ(m->bump, scene.GetPattern(0));
  EXPECT_EQ(m->IsDisplaced(), 1);
  EXPECT_EQ(m->IsEmpty(), 1);
  m = Make({"bump", 0.5, "shadowing", 0.5});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "KvGeomViewMaterialFactory::Create(): wrong type for \"bump\" parameter",
                         "KvGeomViewMaterialFactory::Create(): wrong type for parameter id",
                         "KvGeomViewMaterialFactory::Create(): unknown parameter shadowing\n",
                         "KvGeomViewMaterialFactory::Create(): wrong type for parameter id"}));
  EXPECT_EQ(m->IsDisplaced(), 0);
  EXPECT_EQ(m->shadowing, 1.0);
}
