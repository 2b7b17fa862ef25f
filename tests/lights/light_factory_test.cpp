// The light factories' parameter walk through the "point" factory, the
// walk's shared forms, and the light base's defaults and comparator.
#include <string>

#include "foundation/transform.h"
#include "lights/conic.h"
#include "lights/directional.h"
#include "lights/directional_patch.h"
#include "lights/light_params.h"
#include "lights/point.h"
#include "patterns/framework/pattern.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

const char *kLocation = "KvPointLightFactory::Create()";

KvPointLight *Point(KvScene &scene, long handle) {
  return dynamic_cast<KvPointLight *>(scene.GetLight(handle));
}


// The direction of a light of one of the types that have one.
KvVector3 DirectionOf(KvLight *light) {
  if (auto *l = dynamic_cast<KvDirectionalLight *>(light))
    return l->GetDirectionValue();
  if (auto *l = dynamic_cast<KvConicLight *>(light))
    return l->GetDirectionValue();
  if (auto *l = dynamic_cast<KvDirectionalAreaLight *>(light))
    return l->GetDirectionValue();
  return KvVector3();
}

}  // namespace

TEST(PointFactoryTest, EmptyListGivesDefaults) {
  LightScene s;
  KvPointLight *light = Point(s.scene, s.scene.NewLight("point", List({})));
  ASSERT_NE(light, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(light->GetColor(), KvVector3(1, 1, 1));
  EXPECT_EQ(light->GetPositionValue(), KvVector3(0, 0, 0));
  EXPECT_EQ(light->GetDecay(), 2.0);
  EXPECT_EQ(light->HasShadows(), 1);
  double energy = 0, decay = 0;
  light->GetProperty((char *)"energy", energy);
  light->GetProperty((char *)"decay", decay);
  EXPECT_NEAR(energy, 4 * std::sqrt(3.0), 1e-12);
  EXPECT_EQ(decay, 2.0);
}

TEST(PointFactoryTest, ParametersApplyInTheLightsFrame) {
  LightScene s;
  KvTransform t;
  t.Translation(KvVector3(0, 0, 5));
  s.scene.TransformBegin(t);
  KvPointLight *light = Point(
      s.scene,
      s.scene.NewLight("point", List({"color", KvVector3(1, 0.5, 0), "position", KvVector3(1, 0, 0),
                                      "decay", 1.0, "shadows", 0L, "decay", 3.0})));
  s.scene.TransformEnd();
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(light->GetColor(), KvVector3(1, 0.5, 0));
  EXPECT_EQ(light->GetPositionValue(), KvVector3(1, 0, 5));
  EXPECT_EQ(light->GetDecay(), 3.0);  // the later value wins
  EXPECT_EQ(light->HasShadows(), 0);
  // Without "position" the light sits at its frame's origin.
  s.scene.TransformBegin(t);
  EXPECT_EQ(Point(s.scene, s.scene.NewLight("point", List({})))->GetPositionValue(),
            KvVector3(0, 0, 5));
}

TEST(PointFactoryTest, ShadowsKeepTheLowEightBits) {
  struct Case {
    long value;
    unsigned char shadows;
  } cases[] = {{256, 0}, {257, 1}, {2, 2}, {-256, 0}};
  for (const Case &c : cases) {
    LightScene s;
    KvPointLight *light = Point(s.scene, s.scene.NewLight("point", List({"shadows", c.value})));
    EXPECT_EQ(light->HasShadows(), c.shadows) << c.value;
  }
}

TEST(PointFactoryTest, BadListsReportAndResumeAfterTheName) {
  std::string longName(300, 'n');
  struct Case {
    KvArgList list;
    std::vector<std::string> messages;
  } cases[] = {
      // The wrong value is read next as a name.
      {List({"color", 5L, "position", KvVector3(0, 0, 0)}),
       {"wrong type for \"color\" parameter", "wrong type for parameter id"}},
      {List({"decay", 1L}), {"wrong type for \"decay\" parameter", "wrong type for parameter id"}},
      {List({"shadows", 1.0}),
       {"wrong type for \"shadows\" parameter", "wrong type for parameter id"}},
      {List({"position", "color", KvVector3(0, 1, 0)}), {"wrong type for \"position\" parameter"}},
      // Names compare whole and case-sensitively.
      {List({"Color", KvVector3(0, 0, 0)}),
       {"unknown parameter Color\n", "wrong type for parameter id"}},
      {List({"decay ", 1.0}), {"unknown parameter decay \n", "wrong type for parameter id"}},
      {List({longName.c_str()}), {"unknown parameter " + longName + "\n"}},
      // A name at the end has no value to read.
      {List({"decay"}), {"wrong type for \"decay\" parameter"}},
      {List({4.0, 1L}), {"wrong type for parameter id", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    LightScene s;
    long h = s.scene.NewLight("point", c.list);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &r : reports) {
      EXPECT_EQ(r.location, kLocation);
      EXPECT_EQ(r.level, 1);
    }
  }
  // Values that were right still apply.
  LightScene s;
  KvPointLight *light =
      Point(s.scene, s.scene.NewLight("point", List({"position", "color", KvVector3(0, 1, 0)})));
  EXPECT_EQ(light->GetColor(), KvVector3(0, 1, 0));
}

TEST(LightFactoryTest, AZeroDirectionIsRefusedAndTheLastGoodOneKept) {
  const char *types[] = {"directional", "soft-directional", "conic", "soft-conic",
                         "directional-patch"};
  // The second is so short that its length rounds to 0.
  const KvVector3 zeros[] = {KvVector3(0, 0, 0), KvVector3(1e-170, 0, -1e-170)};
  for (const char *type : types) {
    for (const KvVector3 &zero : zeros) {
      LightScene s;
      KvLight *light = s.scene.GetLight(
          s.scene.NewLight(type, List({"direction", KvVector3(0, 2, 0), "direction", zero})));
      ASSERT_NE(light, nullptr) << type;
      ASSERT_EQ(Messages(), std::vector<std::string>{"bad value for \"direction\" parameter"})
          << type;
      EXPECT_EQ(reports[0].level, 1);
      KvVector3 d = DirectionOf(light);
      EXPECT_EQ(d, KvVector3(0, 1, 0)) << type;
    }
  }
}

// The direction of a light given with components whose squares overflow
// keeps its sense instead of being normalised to nothing.
TEST(LightFactoryTest, AHugeDirectionKeepsItsSense) {
  const char *types[] = {"directional", "soft-directional", "conic", "soft-conic",
                         "directional-patch"};
  for (const char *type : types) {
    for (double size : {1e155, 1.7e308}) {
      LightScene s;
      KvLight *light =
          s.scene.GetLight(s.scene.NewLight(type, List({"direction", KvVector3(0, size, -size)})));
      ASSERT_NE(light, nullptr) << type;
      EXPECT_TRUE(reports.empty()) << type;
      KvVector3 d = DirectionOf(light);
      EXPECT_EQ(d.x, 0) << type;
      EXPECT_NEAR(d.y, std::sqrt(0.5), 1e-15) << type;
      EXPECT_NEAR(d.z, -std::sqrt(0.5), 1e-15) << type;
    }
  }
}

// Every light with a position refuses one whose coordinate, in the scene's
// frame, lies beyond 1e150, where the squared distances to it overflow and
// it would light nothing: one fault at the factory, naming the position,
// and no handle.  The bound itself is taken.
TEST(LightFactoryTest, APositionBeyondTheReachIsRefused) {
  const KvVector3 zero(0, 0, 0), far(1e155, -1e155, 1e155);
  struct Case {
    const char *type;
    KvArgList list;
    double shift;  // of the transform along x, if not 0
    const char *factory, *position;
  } cases[] = {
      {"point", List({"position", far, "decay", 0.0}), 0, "KvPointLightFactory",
       "(1e+155, -1e+155, 1e+155)"},
      {"point", List({}), 1e151, "KvPointLightFactory", "(1e+151, 0, 0)"},
      // Neither the value nor the transform's shift alone is beyond.
      {"point", List({"position", KvVector3(1e150, 1e150, 0)}), 1e150, "KvPointLightFactory",
       "(2e+150, 1e+150, 0)"},
      {"soft", List({"position", KvVector3(0, 0, -2e150)}), 0, "KvSoftLightFactory",
       "(0, 0, -2e+150)"},
      {"conic", List({"position", far}), 0, "KvConicLightFactory", "(1e+155, -1e+155, 1e+155)"},
      {"soft-conic", List({"position", KvVector3(0, 1.7e308, 0)}), 0,
       "KvSoftConicLightFactory", "(0, 1.7e+308, 0)"},
      {"spherical", List({"position", far}), 0, "KvSphericalLightFactory",
       "(1e+155, -1e+155, 1e+155)"},
      {"spherical", List({"radius", 1e155}), 0, "KvSphericalLightFactory", "(1e+155, 0, 0)"},
      {"patch", List({"position", far}), 0, "KvPatchLightFactory", "(1e+155, -1e+155, 1e+155)"},
      {"patch", List({"position", zero, KvVector3(1, 0, 0), KvVector3(0, 1e300, 0), zero}), 0,
       "KvPatchLightFactory", "(0, 1e+300, 0)"},
      {"directional-patch",
       List({"position", zero, KvVector3(1, 0, 0), zero, KvVector3(0, 0, -1e155)}), 0,
       "KvDirectionalPatchLightFactory", "(0, 0, -1e+155)"},
  };
  for (const Case &c : cases) {
    LightScene s;
    KvTransform t;
    t.Translation(KvVector3(c.shift, 0, 0));
    s.scene.TransformBegin(t);
    EXPECT_EQ(-1, s.scene.NewLight(c.type, c.list)) << c.type << " " << c.position;
    s.scene.TransformEnd();
    ASSERT_EQ(1u, reports.size()) << c.type << " " << c.position;
    EXPECT_EQ(std::string("position ") + c.position + " has a coordinate beyond 1e+150",
              reports[0].message);
    EXPECT_EQ(std::string(c.factory) + "::Create()", reports[0].location);
    EXPECT_EQ(1, reports[0].level);
  }
  LightScene s;
  const KvVector3 edge(1e150, -1e150, 1e150);
  for (const char *type : {"point", "soft", "conic", "soft-conic", "patch"})
    EXPECT_GE(s.scene.NewLight(type, List({"position", edge})), 0) << type;
  EXPECT_GE(s.scene.NewLight("spherical", List({"position", edge * 0.5, "radius", 5e149})), 0);
  EXPECT_GE(s.scene.NewLight("directional-patch", List({"position", edge, edge, edge, edge})), 0);
  EXPECT_TRUE(reports.empty()) << reports[0].message;
}

TEST(LightParameterWalkTest, SharedFormsOfTheOtherLightTypes) {
  LightScene s;
  KvTransform t;
  t.Translation(KvVector3(0, 0, 5));
  s.scene.TransformBegin(t);
  KvPointLight &light = *new KvPointLight(&s.scene);
  // A pattern in the scene's table, as NewPattern lists it.
  KvPattern *made = new KvPattern(&s.scene);
  s.scene.GetInternal()->patterns.Add(made);
  KvArgList list = List({"position",  KvVector3(1, 0, 0),
                         "direction", KvVector3(0, 1, 0),
                         "angle",     0.2,
                         0.5,         "on",
                         -3L,         "zbuffer",
                         512L,        "file",
                         "maps",      "save",
                         "file",      "maps2",
                         261L,        "file",
                         "x",         "keep",
                         "color",     KvVector3(1, 2, 3),
                         "color",     0L,
                         "color",     7L,
                         "angle",     0.2,
                         1L,          "file"});
  KvLightParameterWalk walk(&s.scene, list, "KvTestLightFactory::Create()");
  KvVector3 p, d, c;
  double a = 0, b = 0;
  unsigned char on = 0, mode = 0;
  long zbuffer = 0;
  std::string file;
  KvPattern *pattern = nullptr;
  int patterns = 0;
  while (walk.Next()) {
    if (walk.Is("position"))
      walk.Position(&light, p);
    else if (walk.Is("direction"))
      walk.Direction(&light, d);
    else if (walk.Is("angle"))
      walk.Floats(a, b);
    else if (walk.Is("on"))
      walk.Switch(on);
    else if (walk.Is("zbuffer"))
      walk.Int(zbuffer);
    else if (walk.Is("file"))
      walk.File(file, mode);
    else if (walk.Is("color"))
      patterns += walk.ColorOrPattern(c, pattern) && pattern;
    else
      walk.Unknown();
  }
  EXPECT_EQ(p, KvVector3(1, 0, 5));
  EXPECT_EQ(d, KvVector3(0, 1, 0));  // a direction ignores the translation
  EXPECT_EQ(a, 0.2);
  EXPECT_EQ(b, 0.5);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(zbuffer, 512);
  EXPECT_EQ(file, "maps2");
  EXPECT_EQ(mode, 5);
  EXPECT_EQ(c, KvVector3(1, 2, 3));
  EXPECT_EQ(pattern, made);
  EXPECT_EQ(patterns, 1);
  // "x" "keep": a wrong mode word skips both entries; "angle" 0.2 1: the
  // float and the int are then read as names; "file" at the end reads
  // nothing past the list.
  std::vector<std::string> expected = {
      "wrong type for \"file\" parameter",   "bad pattern handle 7 for \"color\" parameter",
      "wrong types for \"angle\" parameter", "wrong type for parameter id",
      "wrong type for parameter id",         "wrong type for \"file\" parameter"};
  EXPECT_EQ(Messages(), expected);
  for (const Report &r : reports)
    EXPECT_EQ(r.location, "KvTestLightFactory::Create()");
}

TEST(LightBaseTest, PropertiesNamesAndComparator) {
  LightScene s;
  KvPointLight *a = Point(s.scene, s.scene.NewLight("point", List({})));
  KvPointLight *b = Point(s.scene, s.scene.NewLight("point", List({})));
  // Only whole names answer; the vector form answers nothing.
  for (const char *name : {"Energy", "energy ", "deca", "decay\t"}) {
    double v = -7;
    a->GetProperty((char *)name, v);
    EXPECT_EQ(v, -7) << name;
  }
  KvVector3 v(1, 2, 3);
  a->GetProperty((char *)"energy", v);
  EXPECT_EQ(v, KvVector3(1, 2, 3));
  // Direction of travel to a point 3 above: not normalised.
  KvVector3 d;
  a->GetDirection(nullptr, KvVector3(0, 0, 3), d);
  EXPECT_EQ(d, KvVector3(0, 0, 3));
  EXPECT_TRUE(a->IntersectBox(KvVector3(-100, -100, -100), KvVector3(-99, -99, -99)));
  KvLightComparator cmp;
  EXPECT_EQ(cmp.Compare(a, a), 0);
  EXPECT_EQ(cmp.Compare(a, b), -cmp.Compare(b, a));
  EXPECT_NE(cmp.Compare(a, b), 0);
  // Mesh appends one element for the light.
  KvInstanceArray<KvLightElement> elements;
  a->Mesh(elements, nullptr, 0);
  ASSERT_EQ(elements.GetSize(), 1);
  EXPECT_EQ(elements[0].light, a);
}

TEST(PointFactoryDeathTest, DefaultHandlerEndsAtTheFirstError) {
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        scene.NewLight("point", List({"color", 5L, "position", KvVector3(0, 0, 0)}));
      },
      testing::ExitedWithCode(1),
      "KvPointLightFactory::Create\\(\\)\nwrong type for \"color\" parameter");
}
