// The material factories' parameter walk, through the scene by type name.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/arg_type.h"
#include "materials/cartoon.h"
#include "materials/diffuse.h"
#include "materials/general.h"
#include "materials/matte.h"
#include "materials/maya_phong.h"
#include "materials/physical.h"
#include "materials/standard.h"
#include "materials/transparent.h"
#include "material_fixture.h"
#include "materials/standard_integrator.h"
#include "tests/support/reports.h"
#include "patterns/framework/pattern.h"

using mattest::reports;

namespace {

const char *kStd = "KvStandardMaterialFactory::Create(): ";
const char *kDif = "KvDiffuseMaterialFactory::Create(): ";

class ParamsTest : public mattest::MaterialScene {
 protected:
  ParamsTest() {
    for (int i = 0; i < 4; i++) {
      patterns[i] = new KvPattern(&scene);
      scene.GetInternal()->patterns.Add(patterns[i]);
    }
  }
  KvStandardMaterial *Standard(std::initializer_list<KvArgType> entries) {
    long h = Create("standard", entries);
    EXPECT_GE(h, 0);
    return dynamic_cast<KvStandardMaterial *>(scene.GetMaterial(h));
  }
  KvDiffuseMaterial *Diffuse(std::initializer_list<KvArgType> entries) {
    long h = Create("diffuse", entries);
    EXPECT_GE(h, 0);
    return dynamic_cast<KvDiffuseMaterial *>(scene.GetMaterial(h));
  }
  std::vector<std::string> Expected(const char *where, std::vector<std::string> texts) {
    for (auto &t : texts)
      t = where + t;
    return texts;
  }
  KvPattern *patterns[4];
};

}  // namespace

TEST_F(ParamsTest, StandardDefaults) {
  KvStandardMaterial *m = Standard({});
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->ka, KvVector3());
  EXPECT_EQ(m->kc, KvVector3());
  EXPECT_EQ(m->kr, KvVector3());
  EXPECT_EQ(m->kt, KvVector3());
  EXPECT_EQ(m->kd, 1.0);
  EXPECT_EQ(m->km, 1.0);
  EXPECT_EQ(m->ksg, 0.5);
  EXPECT_EQ(m->kb, 0.0);
  EXPECT_EQ(m->kbRayCount, 3);
  EXPECT_EQ(m->IOR, 1.0);
  EXPECT_EQ(m->fresnelMode, 0);
  EXPECT_EQ(m->radiosity, 1);
  EXPECT_EQ(m->visibilityMin, 0);
  EXPECT_EQ(m->visibilityMax, 255);
  EXPECT_EQ(m->shadowing, 1.0);
  EXPECT_EQ(m->causticReflection, 1);
  EXPECT_EQ(m->causticTransmission, 1);
  EXPECT_EQ(m->transmission, 0);
  EXPECT_EQ(m->glitter, 0);
  EXPECT_EQ(m->IsEmpty(), 0);
  EXPECT_EQ(m->IsDisplaced(), 0);
  double v = 0;
  m->GetProperty((char *)"IOR", v);
  EXPECT_EQ(v, 1.0);
  m->GetProperty((char *)"opaqueness", KvNode(), v = 0);
  EXPECT_EQ(v, 1.0);
  // Names are compared whole and case-sensitively.
  m->GetProperty((char *)"ior", v = 7);
  m->GetProperty((char *)"IOR ", v);
  EXPECT_EQ(v, 7.0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ParamsTest, StandardOptionalValues) {
  KvStandardMaterial *m = Standard({"kb", 0.2, 9L, "kb", 0.5});
  EXPECT_EQ(m->kb, 0.5);
  EXPECT_EQ(m->kbRayCount, 3);
  m = Standard({"kb", 0.5, 7L, "fresnel", 1L});
  EXPECT_EQ(m->kbRayCount, 7);
  EXPECT_EQ(m->fresnelMode, 1);
  EXPECT_EQ(m->fresnelValues[0], 0.0);
  EXPECT_EQ(m->fresnelValues[1], 0.0);
  m = Standard({"fresnel", 1L, 0.2});
  EXPECT_EQ(m->fresnelValues[0], 0.2);
  EXPECT_EQ(m->fresnelValues[1], 0.0);
  m = Standard({"fresnel", 2L, 0.2, 0.3, "visibility", 2L});
  EXPECT_EQ(m->fresnelMode, 2);
  EXPECT_EQ(m->fresnelValues[1], 0.3);
  EXPECT_EQ(m->visibilityMin, 2);
  EXPECT_EQ(m->visibilityMax, 255);
  m = Standard({"visibility", 2L, 4L, "caustics", 0L, 1L});
  EXPECT_EQ(m->visibilityMax, 4);
  EXPECT_EQ(m->causticReflection, 0);
  EXPECT_EQ(m->causticTransmission, 1);
  // A later "visibility" without its second value takes the default again.
  m = Standard({"visibility", 2L, 4L, "visibility", 3L});
  EXPECT_EQ(m->visibilityMax, 255);
  m = Standard({"caustics", 3L, 4L, "transmission", 5L, "glitter", -1L});
  EXPECT_EQ(m->causticReflection, 3);
  EXPECT_EQ(m->causticTransmission, 4);
  EXPECT_EQ(m->transmission, 1);
  EXPECT_EQ(m->glitter, 1);
  m = Standard({"caustics", 256L, 1L, "empty", "kd", 0.2, "IOR", 1.5, "shinyness", 0.5, "shadowing",
                0.25, "radiosity", 7L, "km", 0.1, "ksg", 0.7});
  EXPECT_EQ(m->causticReflection, 0);
  EXPECT_EQ(m->IsEmpty(), 1);
  EXPECT_EQ(m->kd, 0.2);
  EXPECT_EQ(m->IOR, 1.5);
  EXPECT_EQ(m->shinyness, 0.5);
  EXPECT_EQ(m->shadowing, 0.25);
  EXPECT_EQ(m->radiosity, 7);
  EXPECT_EQ(m->km, 0.1);
  EXPECT_EQ(m->ksg, 0.7);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ParamsTest, ColourAndPatternAreSeparate) {
  KvStandardMaterial *m = Standard({"ka", 3L, "ka", KvVector3(1, 0, 0), "kd", 2L, "kt",
                                    KvVector3(0, 1, 0), "displacement", 1L, "bump", 0L});
  EXPECT_EQ(m->kaPattern, patterns[3]);
  EXPECT_EQ(m->ka, KvVector3(1, 0, 0));
  EXPECT_EQ(m->kdPattern, patterns[2]);
  EXPECT_EQ(m->kd, 1.0);
  EXPECT_EQ(m->kt, KvVector3(0, 1, 0));
  EXPECT_EQ(m->displacement, patterns[1]);
  EXPECT_EQ(m->bump, patterns[0]);
  EXPECT_EQ(m->IsDisplaced(), 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ParamsTest, StandardReportsAndResumesAfterTheName) {
  KvStandardMaterial *m = Standard({"kd", KvVector3(1, 1, 1), "ka", 0.5, "IOR", 2L, "Kd",
                                    "caustics", 1L, 0.5, "kc", KvVector3(0, 0, 1)});
  // The rejected values are read next as names; 2L is no name.
  EXPECT_EQ(reports,
            Expected(kStd, {"wrong type for \"kd\" parameter", "wrong type for parameter id",
                            "wrong type for \"ka\" parameter", "wrong type for parameter id",
                            "wrong type for \"IOR\" parameter", "wrong type for parameter id",
                            "unknown parameter Kd\n", "wrong type for \"caustics\" parameter",
                            "wrong type for parameter id", "wrong type for parameter id"}));
  // The parameters after the errors still apply.
  EXPECT_EQ(m->kc, KvVector3(0, 0, 1));
  EXPECT_EQ(m->kd, 1.0);
  EXPECT_EQ(m->IOR, 1.0);
}

TEST_F(ParamsTest, ListsThatEndEarlyOrNameMissingElementsAreReported) {
  // A name in the last place has no value: reported, nothing read past it.
  KvStandardMaterial *m = Standard({"kd", 0.25, "ka"});
  EXPECT_EQ(m->kd, 0.25);
  EXPECT_EQ(reports, Expected(kStd, {"wrong type for \"ka\" parameter"}));
  reports.clear();
  Standard({"caustics", 1L});
  Standard({"fresnel"});
  EXPECT_EQ(reports,
            Expected(kStd, {"wrong type for \"caustics\" parameter", "wrong type for parameter id",
                            "wrong type for \"fresnel\" parameter"}));
  reports.clear();
  // Handles outside the scene's tables are reported and not applied.
  m = Standard({"kc", 4L, "kd", -1L, "bump", 99L, "ka", 1L});
  EXPECT_EQ(m->kcPattern, nullptr);
  EXPECT_EQ(m->kdPattern, nullptr);
  EXPECT_EQ(m->bump, nullptr);
  EXPECT_EQ(m->kaPattern, patterns[1]);
  EXPECT_EQ(reports, Expected(kStd, {"bad pattern handle 4 for \"kc\" parameter",
                                     "bad pattern handle -1 for \"kd\" parameter",
                                     "bad pattern handle 99 for \"bump\" parameter"}));
  reports.clear();
  // A long unknown name is reported whole.
  std::string name(600, 'q');
  Standard({name.c_str()});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], kStd + ("unknown parameter " + name + "\n"));
}

TEST_F(ParamsTest, DiffuseParameters) {
  KvDiffuseMaterial *m = Diffuse({});
  EXPECT_EQ(m->visibilityMax, 256);
  EXPECT_EQ(m->radiosity, 1);
  EXPECT_EQ(m->shadowing, 1.0);
  m = Diffuse({"empty"});
  EXPECT_EQ(m->IsEmpty(), 1);
  m = Diffuse({"visibility", 1L, "ka", KvVector3(0.5, 0.5, 0.5), "kr", 2L, "shadowing", 0.5,
               "radiosity", 0L, "displacement", 3L, "bump", 0L});
  EXPECT_EQ(m->visibilityMin, 1);
  EXPECT_EQ(m->visibilityMax, 256);
  EXPECT_EQ(m->ka, KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(m->krPattern, patterns[2]);
  EXPECT_EQ(m->shadowing, 0.5);
  EXPECT_EQ(m->radiosity, 0);
  EXPECT_EQ(m->displacement, patterns[3]);
  EXPECT_EQ(m->bump, patterns[0]);
  double v = 0;
  m->GetProperty((char *)"opaqueness", KvNode(), v);
  EXPECT_EQ(v, 0.5);
  m->GetProperty((char *)"IOR", v);
  EXPECT_EQ(v, 1.0);
  m = Diffuse({"visibility", 0L, 0L});
  EXPECT_EQ(m->visibilityMax, 0);
  m = Diffuse({"visibility", 0L, 0L, "visibility", 1L});
  EXPECT_EQ(m->visibilityMax, 256);
  EXPECT_TRUE(reports.empty());
  Diffuse({"ka", 0.5, "shadowing", 1L, "kr"});
  EXPECT_EQ(reports,
            Expected(kDif, {"wrong type for \"ka\" parameter", "wrong type for parameter id",
                            "wrong type for \"shadowing\" parameter", "wrong type for parameter id",
                            "wrong type for \"kr\" parameter"}));
}

TEST_F(ParamsTest, KsgAndKbAreClampedWhereTheirFormulaIsDefined) {
  scene.SetErrorHandler(kvtest::Record);
  struct Case {
    const char *name;
    double given, kept;
    const char *warning;
  } cases[] = {
      {"ksg", 1.5, 1.0, "value 1.5 of \"ksg\" parameter clamped to 1"},
      {"ksg", -0.25, 0.0, "value -0.25 of \"ksg\" parameter clamped to 0"},
      {"ksg", 0.75, 0.75, nullptr},
      {"kb", -1.0, 0.0, "value -1 of \"kb\" parameter clamped to 0"},
      {"kb", 3.0, 3.0, nullptr},
  };
  for (const Case &c : cases) {
    kvtest::reports.clear();
    KvStandardMaterial *m = Standard({c.name, c.given});
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(c.kept, std::string(c.name) == "ksg" ? m->ksg : m->kb) << c.name << c.given;
    if (!c.warning) {
      EXPECT_TRUE(kvtest::reports.empty());
      continue;
    }
    ASSERT_EQ(1u, kvtest::reports.size());
    EXPECT_EQ(c.warning, kvtest::reports[0].message);
    EXPECT_EQ(0, kvtest::reports[0].level);
    EXPECT_EQ("KvStandardMaterialFactory::Create()", kvtest::reports[0].location);
  }
  // A patterned value outside [0, 1] keeps the highlight gain a number.
  EXPECT_TRUE(std::isfinite(KvGain(0.7, 1.5)));
  EXPECT_TRUE(std::isfinite(KvGain(0.2, -3.0)));
}

TEST_F(ParamsTest, SenselessHighlightIndexOpaquenessAndAlphaValuesAreClamped) {
  scene.SetErrorHandler(kvtest::Record);
  // The value a material keeps for the parameter.
  auto opaqueness = [](KvMaterial *m) {
    double v = -7;
    m->GetProperty((char *)"opaqueness", KvNode(), v);
    return v;
  };
  auto ior = [](KvMaterial *m) {
    double v = -7;
    m->GetProperty((char *)"IOR", v);
    return v;
  };
  auto km = [](KvMaterial *m) {
    if (auto *s = dynamic_cast<KvStandardModel *>(m))
      return s->km;
    return dynamic_cast<KvGeneralMaterial *>(m)->km;
  };
  auto power = [](KvMaterial *m) { return dynamic_cast<KvMayaPhongMaterial *>(m)->CosinePower; };
  auto size = [](KvMaterial *m) { return dynamic_cast<KvCartoonMaterial *>(m)->specularSize; };
  // The alpha a pixel keeps is a float: within the largest factor.
  auto alpha = [](KvMaterial *m) {
    if (auto *t = dynamic_cast<KvTransparentMaterial *>(m))
      return t->alpha;
    return dynamic_cast<KvMatteMaterial *>(m)->alpha;
  };
  // A stylised material answers its opaqueness as 0 or 1 only.
  auto stylised = [](KvMaterial *m) { return dynamic_cast<KvCartoonMaterial *>(m)->shadowing; };
  struct Case {
    const char *type, *name;
    double given, kept;
    double (*read)(KvMaterial *);
    const char *warning;
  } cases[] = {
      {"standard", "km", -0.5, 0.0, km, "value -0.5 of \"km\" parameter clamped to 0"},
      {"physical", "km", -1e9, 0.0, km, "value -1e+09 of \"km\" parameter clamped to 0"},
      {"generic", "km", -2.0, 0.0, km, "value -2 of \"km\" parameter clamped to 0"},
      {"generic", "km", 0.0, 0.0, km, nullptr},
      {"standard", "IOR", 0.0, 0.001, ior, "value 0 of \"IOR\" parameter clamped to 0.001"},
      {"physical", "IOR", -1.5, 0.001, ior, "value -1.5 of \"IOR\" parameter clamped to 0.001"},
      {"generic", "IOR", -1.0, 0.001, ior, "value -1 of \"IOR\" parameter clamped to 0.001"},
      {"maya-phong", "IOR", 0.0, 0.001, ior, "value 0 of \"IOR\" parameter clamped to 0.001"},
      {"standard", "IOR", 0.5, 0.5, ior, nullptr},
      {"maya-phong", "CosinePower", -3.0, 0.0, power,
       "value -3 of \"CosinePower\" parameter clamped to 0"},
      {"maya-phong", "CosinePower", 0.0, 0.0, power, nullptr},
      {"cartoon", "specular-size", -0.1, 0.0, size,
       "value -0.1 of \"specular-size\" parameter clamped to 0"},
      {"standard", "shadowing", -1.0, 0.0, opaqueness,
       "value -1 of \"shadowing\" parameter clamped to 0"},
      {"physical", "shadowing", 2.5, 1.0, opaqueness,
       "value 2.5 of \"shadowing\" parameter clamped to 1"},
      {"generic", "shadowing", 1.5, 1.0, opaqueness,
       "value 1.5 of \"shadowing\" parameter clamped to 1"},
      {"diffuse", "shadowing", -0.5, 0.0, opaqueness,
       "value -0.5 of \"shadowing\" parameter clamped to 0"},
      {"matte", "shadowing", 3.0, 1.0, opaqueness,
       "value 3 of \"shadowing\" parameter clamped to 1"},
      {"transparent", "shadowing", -2.0, 0.0, opaqueness,
       "value -2 of \"shadowing\" parameter clamped to 0"},
      {"cartoon", "shadowing", 1.25, 1.0, stylised,
       "value 1.25 of \"shadowing\" parameter clamped to 1"},
      {"cartoon", "shadowing", 0.25, 0.25, stylised, nullptr},
      {"matte", "alpha", 1e300, 1e9, alpha, "value 1e+300 of \"alpha\" parameter clamped to 1e+09"},
      {"transparent", "alpha", -3.4e38, -1e9, alpha,
       "value -3.4e+38 of \"alpha\" parameter clamped to -1e+09"},
      {"matte", "alpha", 2.0, 2.0, alpha, nullptr},
  };
  for (const Case &c : cases) {
    kvtest::reports.clear();
    long h = Create(c.type, {c.name, c.given});
    ASSERT_GE(h, 0) << c.type << " " << c.name;
    EXPECT_EQ(c.kept, c.read(scene.GetMaterial(h))) << c.type << " " << c.name << " " << c.given;
    if (!c.warning) {
      EXPECT_TRUE(kvtest::reports.empty()) << c.type << " " << c.name;
      continue;
    }
    ASSERT_EQ(1u, kvtest::reports.size()) << c.type << " " << c.name;
    EXPECT_EQ(c.warning, kvtest::reports[0].message);
    EXPECT_EQ(0, kvtest::reports[0].level);
  }
  // Each channel of a generic index is clamped on its own.
  kvtest::reports.clear();
  long h = Create("generic", {"IOR", KvVector3(1.5, -1, 0)});
  EXPECT_EQ(dynamic_cast<KvGeneralMaterial *>(scene.GetMaterial(h))->IOR,
            KvVector3(1.5, 0.001, 0.001));
  EXPECT_EQ(2u, kvtest::reports.size());
}
