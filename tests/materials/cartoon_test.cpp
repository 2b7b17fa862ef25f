// The "cartoon" material: its bands, outline, factory and integrator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/arg_type.h"
#include "materials/cartoon.h"
#include "material_fixture.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_object.h"
#include "scene/tables.h"

using namespace mattest;

namespace {

// A pattern that answers a fixed scalar whatever comes in.
class Fixed : public KvPattern {
 public:
  Fixed(KvScene *scene, double v) : KvPattern(scene), value(v) {}
  double &Evaluate(const KvNode &, double, double &out) override { return out = value; }
  double value;
};

const KvVector3 kPenumbra(0.1, 0.5, 0), kDiffuse(0.2, 0.8, 0.1), kSpecular(0.4, 0.4, 0.4);

class CartoonTest : public MaterialScene {
 protected:
  KvCartoonMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("cartoon", entries);
    if (h < 0)
      return nullptr;
    auto *m = dynamic_cast<KvCartoonMaterial *>(scene.GetMaterial(h));
    m->lightSet = &lights;
    return m;
  }
  // A light without position whose light travels along d.
  PointLight *Directional(KvVector3 d, KvVector3 c = KvVector3(1, 1, 1)) {
    PointLight *l = AddLight(d * -1e9, c);
    l->positioned = 0;
    return l;
  }
  // The integrator at the origin, normal -z, lit along +z by `light`.
  KvVector3 Integrate(KvLight *light, double ps, KvVector3 reflected, double exponent = 10) {
    KvCartoonIntegrator in;
    in.scene = &scene;
    in.normal = KvVector3(0, 0, -1);
    in.reflected = reflected;
    in.penumbraSize = ps;
    in.penumbraColor = kPenumbra;
    in.diffuseColor = kDiffuse;
    in.specularColor = kSpecular;
    in.specularExponent = exponent;
    return kPenumbra + Illuminate(in, light);
  }
  // Shading of a hit at the origin with normal -z seen from `eye`.
  KvVector3 Shade(KvMaterial *m, KvVector3 eye) {
    KvNode node;
    node.material = m;
    node.origin = eye;
    node.normal = node.geometricNormal = KvVector3(0, 0, -1);
    long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    KvVector3 c;
    double alpha = -1;
    m->Light(node, c, alpha, ch);
    scene.ChannelClose(ch);
    EXPECT_EQ(alpha, 0.0);
    return c;
  }
};

// Eye positions whose view meets the normal -z at |V . N| = c.
KvVector3 EyeAt(double c) { return KvVector3(-std::sqrt(1 - c * c), 0, -c) * 3.0; }

}  // namespace

TEST_F(CartoonTest, DefaultsUnderAHeadOnLight) {
  KvCartoonMaterial *m = Make({});
  ASSERT_NE(m, nullptr);
  AddSquare(0, 2, m);
  Directional(KvVector3(0, 0, 1));
  // Seen at 60 degrees: lit, away from the outline and the highlight.
  ExpectNear(See(KvVector3(-std::sqrt(3.0), 0, -1), KvVector3(std::sqrt(3.0), 0, 1)), kDiffuse,
             1e-9);
  // The light behind the surface does not reach it: the penumbra colour.
  static_cast<PointLight *>(lights[0])->position = KvVector3(0, 0, 1e9);
  ExpectNear(See(KvVector3(-std::sqrt(3.0), 0, -1), KvVector3(std::sqrt(3.0), 0, 1)), kPenumbra);
  // An ambient light alone lifts the whole surface to the diffuse colour.
  static_cast<PointLight *>(lights[0])->directed = 0;
  ExpectNear(See(KvVector3(-std::sqrt(3.0), 0, -1), KvVector3(std::sqrt(3.0), 0, 1)), kDiffuse);
}

TEST_F(CartoonTest, BandsAreSmoothStepsAcrossTheirEdges) {
  PointLight *l = AddLight(KvVector3(0, 0, -1), KvVector3(1, 1, 1));
  l->positioned = 0;
  KvVector3 away(1, 0, 0);  // s = 0: no highlight
  // |cos| = 1: exactly at w, the band is half on; at w -/+ 0.02 off and on.
  ExpectNear(Integrate(l, 1.0, away), (kPenumbra + kDiffuse) * 0.5, 1e-12);
  EXPECT_EQ(Integrate(l, 1.02, away), kPenumbra);
  EXPECT_EQ(Integrate(l, 0.98, away), kDiffuse);
  // Highlight value v = s^1 |cos| = 0.5: half the specular colour.
  KvVector3 r(std::sqrt(0.75), 0, -0.5);
  ExpectNear(Integrate(l, 0.5, r, 1.0), kDiffuse + kSpecular * 0.5, 1e-12);
  EXPECT_EQ(KvSmoothStep(0.48, 0.52, 0.48), 0.0);
  EXPECT_EQ(KvSmoothStep(0.48, 0.52, 0.52), 1.0);
  // From behind or in the tangent plane: nothing, and no sample is asked for.
  int emits = l->emits;
  for (KvVector3 p : {KvVector3(0, 0, 1), KvVector3(1, 0, 0)}) {
    l->position = p;
    EXPECT_EQ(Integrate(l, 0.5, r, 1.0), kPenumbra);
  }
  EXPECT_EQ(l->emits, emits);
}

TEST_F(CartoonTest, HighlightFallsOffWithTheShineFactor) {
  PointLight *l = AddLight(KvVector3(0, 0, -2), KvVector3(1, 1, 1));
  KvCartoonIntegrator in;
  in.scene = &scene;
  in.normal = KvVector3(0, 0, -1);
  in.reflected = KvVector3(0, 0, -1);  // s = 1: full highlight
  in.penumbraColor = kPenumbra;
  in.diffuseColor = kDiffuse;
  in.specularColor = kSpecular;
  in.shineFactor = 0.5;
  KvVector3 out;
  in.Illumination(l, nullptr, out, 0, 1);
  // Distance 2, decay 2: the lit band / 4, the highlight / 2^(2 x 0.5).
  ExpectNear(out, (kDiffuse - kPenumbra) * 0.25 + kSpecular * 0.5, 1e-12);
}

TEST_F(CartoonTest, OutlineFollowsTheViewAngle) {
  KvCartoonMaterial *m = Make({});
  struct Case {
    double c;       // |V . N|
    double width;   // "line-width"
    double sharp;   // "line-sharpness"
    double shaded;  // share of the shaded colour
  } cases[] = {
      {0.0, 0.25, 0.75, 0.0},   // on the silhouette: the line colour
      {0.25, 0.25, 0.75, 1.0},  // outside the band
      {0.5, 0.25, 0.75, 1.0},
      {0.2, 0.25, 1.0, 0.0},  // sharpness 1: a hard line over the band
      {0.2, 0.25, 1.5, 1.0},  // above 1: no line inside the band
      {0.5, 5.0, 0.75, 0.0},  // a width above 1 is the full band
      {0.6, 5.0, 0.75, 0.0},
      {0.0, std::numeric_limits<double>::quiet_NaN(), 0.75, 1.0},  // NaN: no line
  };
  // No light: the shaded colour is the penumbra colour; the line is red.
  m->SetLineColor(KvVector3(1, 0, 0));
  for (const Case &k : cases) {
    m->SetLineWidth(k.width);
    m->SetLineSharpness(k.sharp);
    KvVector3 eye = k.c == 0.0 ? KvVector3(-3, 0, 0) : EyeAt(k.c);
    ExpectNear(Shade(m, eye), KvVector3(1, 0, 0) * (1 - k.shaded) + kPenumbra * k.shaded, 1e-9);
  }
  // Inside the band's inner quarter the line blends into the shading: at
  // t = 0.875 half and half.
  m->SetLineWidth(0.25);
  m->SetLineSharpness(0.75);
  KvVector3 mid = Shade(m, EyeAt(std::cos(M_PI / 2 - 0.875 * (M_PI / 2 - std::acos(0.25)))));
  EXPECT_NEAR(mid.x, 0.5 * 1 + 0.5 * kPenumbra.x, 1e-3);
  // The line width from a pattern is bounded too.
  scene.GetInternal()->patterns.Add(new Fixed(&scene, 7.0));
  m->SetLineWidth(scene.GetPattern(0));
  ExpectNear(Shade(m, EyeAt(0.9)), KvVector3(1, 0, 0), 1e-9);
}

TEST_F(CartoonTest, DiffuseHasNoOutline) {
  KvCartoonMaterial *m = Make({});
  KvNode node;
  node.origin = KvVector3(-3, 0, 0);
  node.normal = KvVector3(0, 0, -1);
  KvVector3 c;
  long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  m->Diffuse(node, c, ch);
  scene.ChannelClose(ch);
  EXPECT_EQ(c, kPenumbra);
}

TEST_F(CartoonTest, FactoryParametersAndProperties) {
  for (int i = 0; i < 3; i++)
    scene.GetInternal()->patterns.Add(new Fixed(&scene, 0.1 * i));
  KvCartoonMaterial *m = Make({"penumbra-size", 2L, "line-width", 0.5, "specular-color",
                               KvVector3(1, 2, 3), "shadowing", 0.0, "empty"});
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(m->penumbraSizePattern, scene.GetPattern(2));
  EXPECT_EQ(m->penumbraSize, 0.5);
  EXPECT_EQ(m->lineWidth, 0.5);
  EXPECT_EQ(m->specularColor, KvVector3(1, 2, 3));
  EXPECT_EQ(m->IsEmpty(), 1);
  double v = 7;
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 0.0);
  KvVector3 out;
  EXPECT_EQ(m->Shadow(KvNode(), KvVector3(1, 2, 3), out, 0), KvVector3(1, 2, 3));
  m->SetShadow(0.5);
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"IOR", v = 0);
  EXPECT_EQ(v, 1.0);

  m = Make({"shininess", 2L, "penumbra-size", KvVector3(), "bump", 9L});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reports,
            (std::vector<std::string>{
                "KvCartoonMaterialFactory::Create(): wrong type for \"shininess\" parameter",
                "KvCartoonMaterialFactory::Create(): wrong type for parameter id",
                "KvCartoonMaterialFactory::Create(): wrong type for \"penumbra-size\" "
                "parameter",
                "KvCartoonMaterialFactory::Create(): wrong type for parameter id",
                "KvCartoonMaterialFactory::Create(): bad pattern handle 9 for \"bump\" "
                "parameter"}));
  EXPECT_EQ(m->shininess, 0.0);
  EXPECT_EQ(m->bump, nullptr);
}

TEST_F(CartoonTest, PhotonsAreAbsorbed) {
  KvCartoonMaterial *m = Make({});
  Square *sq = AddSquare(0, 1, m);
  Target *behind = new Target(&scene, KvVector3());
  AddSphere(KvVector3(0, 0, 5), 1, behind);
  Shoot(KvVector3(0, 0, -3), KvVector3(0, 0, 1), KvVector3(1, 1, 1));
  EXPECT_TRUE(behind->photons.empty());
  EXPECT_TRUE(!sq->photons || !sq->photons->front || sq->photons->front->GetSize() == 0);
}
