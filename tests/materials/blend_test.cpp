// The "blend" material: its "gradient" forms and handle checks, and the
// hit operations delegated through the ramp at the pattern's value.
#include <gtest/gtest.h>

#include <vector>

#include "materials/blend.h"
#include "material_fixture.h"
#include "patterns/framework/pattern.h"

using namespace mattest;

namespace {

const char *kWhere = "KvBlendMaterialFactory::Create(): ";

// A pattern of one value everywhere.
class Constant : public KvPattern {
 public:
  explicit Constant(KvScene *scene) : KvPattern(scene) {}
  double &Evaluate(const KvNode &, double, double &out) override { return out = value; }
  double value = 0.5;
};

// Shows its colour and alpha, answers "IOR" and "opaqueness", moves points
// and normals by its offset.
class Probe : public Target {
 public:
  Probe(KvScene *scene, KvVector3 c, double a) : Target(scene, c), alphaValue(a) {}
  KvVector3 &Light(const KvNode &node, KvVector3 &out, double &alpha, long channel) override {
    Target::Light(node, out, alpha, channel);
    alpha = alphaValue;
    return out;
  }
  KvVector3 &Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) override {
    return out = in * alphaValue;
  }
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override { return p = node.point + color; }
  KvVector3 &Bump(const KvNode &node, KvVector3 &n) override { return n = node.normal + color; }
  void GetProperty(char *name, const KvNode &, double &value) override {
    if (std::string(name) == "opaqueness")
      value = alphaValue;
  }
  double alphaValue;
};

class BlendTest : public MaterialScene {
 protected:
  BlendTest() {
    // Materials 0 to 4: red, green, blue, white, grey.
    const KvVector3 colors[5] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0.5, 0.5, 0.5}};
    for (int i = 0; i < 5; i++) {
      probes[i] = new Probe(&scene, colors[i], 0.25 * i);
      probes[i]->ior = 1 + 0.1 * i;
      scene.GetInternal()->materials.Add(probes[i]);
    }
    for (int i = 0; i < 6; i++) {
      values[i] = new Constant(&scene);
      values[i]->value = 0.2 * i;
      scene.GetInternal()->patterns.Add(values[i]);
    }
  }
  KvBlendMaterial *Make(std::initializer_list<KvArgType> entries) {
    long h = Create("blend", entries);
    EXPECT_GE(h, 0);
    return dynamic_cast<KvBlendMaterial *>(scene.GetMaterial(h));
  }
  std::vector<std::string> Expected(std::vector<std::string> texts) {
    for (auto &t : texts)
      t = kWhere + t;
    return texts;
  }
  // Positions and the (below, above) materials of the keys, as probe indices.
  std::vector<std::vector<double>> Keys(const KvBlendMaterial *m) {
    std::vector<std::vector<double>> keys;
    for (long k = 0; k < m->gradient.count; k++)
      keys.push_back(
          {m->gradient.keys[k], Index(m->gradient.below[k]), Index(m->gradient.above[k])});
    return keys;
  }
  double Index(const KvMaterial *m) {
    for (int i = 0; i < 5; i++)
      if (m == probes[i])
        return i;
    return -1;
  }
  Probe *probes[5];
  Constant *values[6];
};

}  // namespace

TEST_F(BlendTest, GradientForms) {
  // Flat triples, read while a float starts a further whole triple.
  KvBlendMaterial *m = Make({"gradient", 0.0, 1L, 2L, 1.0, 3L, 4L});
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{0, 1, 2}, {1, 3, 4}}));
  m = Make({"gradient", 0.0, 1L, 2L, "pattern", 5L});
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{0, 1, 2}}));
  EXPECT_EQ(m->pattern, values[5]);
  EXPECT_TRUE(reports.empty());

  // A float array with one int array: single-material keys; the walk goes
  // on right after the int array.
  const double at[3] = {0.0, 0.5, 1.0};
  const long one[3] = {2, 0, 1}, other[3] = {3, 4, 4};
  m = Make({"gradient", KvArgType(3, at), KvArgType(3, one), "behaviour", 4L});
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{0, 2, 2}, {0.5, 0, 0}, {1, 1, 1}}));
  EXPECT_EQ(m->behaviour, probes[4]);
  // Three arrays: a material below and one above each key.
  m = Make({"gradient", KvArgType(3, at), KvArgType(3, one), KvArgType(3, other), "empty"});
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{0, 2, 3}, {0.5, 0, 4}, {1, 1, 4}}));
  EXPECT_EQ(m->IsEmpty(), 1);
  EXPECT_TRUE(reports.empty());

  // A list of lists: a pair or a triple per key; other sizes and kinds are
  // reported and left out.
  KvArgList pair, triple, lone, wrong;
  pair.Add(KvArgType(0.0));
  pair.Add(KvArgType(1L));
  triple.Add(KvArgType(0.5));
  triple.Add(KvArgType(1L));
  triple.Add(KvArgType(2L));
  lone.Add(KvArgType(1.0));
  KvArgList ramp;
  ramp.Add(KvArgType(pair));
  ramp.Add(KvArgType(triple));
  ramp.Add(KvArgType(lone));
  m = Make({"gradient", KvArgType(ramp)});
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{0, 1, 1}, {0.5, 1, 2}}));
  EXPECT_EQ(reports, Expected({"wrong list size in \"gradient\" list"}));
  reports.clear();
  wrong.Add(KvArgType(1L));
  wrong.Add(KvArgType(1L));
  KvArgList bad;
  bad.Add(KvArgType(wrong));
  bad.Add(KvArgType(2L));
  m = Make({"gradient", KvArgType(bad)});
  EXPECT_EQ(m->gradient.count, 0);
  EXPECT_EQ(reports,
            Expected({"wrong types in \"gradient\" list", "wrong type in \"gradient\" list"}));
}

TEST_F(BlendTest, BadValuesAreReportedAndLeftOut) {
  // Arrays of handles shorter than the keys: cut to the shorter length.
  const double at[3] = {0.0, 0.5, 1.0};
  const long two[2] = {1, 2};
  KvBlendMaterial *m = Make({"gradient", KvArgType(3, at), KvArgType(2, two)});
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{0, 1, 1}, {0.5, 2, 2}}));
  // Handles outside the table; no "gradient" form; "pattern" a float.
  m = Make({"gradient", 0.0, 1L, 9L, "gradient", 0.25, -1L, -1L, "gradient", 0.5, "pattern", 0.5,
            "behaviour", 50L, "pattern", 6L, "mix"});
  EXPECT_EQ(m->gradient.count, 0);
  EXPECT_EQ(m->pattern, nullptr);
  EXPECT_EQ(m->behaviour, nullptr);
  EXPECT_EQ(
      reports,
      Expected({"value arrays shorter than the key array in \"gradient\" parameter",
                "bad material handle 9 for \"gradient\" parameter",
                "bad material handle -1 for \"gradient\" parameter",
                "wrong type for \"gradient\" parameter", "wrong type for parameter id",
                "wrong type for \"pattern\" parameter", "wrong type for parameter id",
                "bad material handle 50 for \"behaviour\" parameter",
                "bad pattern handle 6 for \"pattern\" parameter", "unknown parameter mix\n"}));
  reports.clear();

  // The blend material's own handle (the next one) as a key or as its
  // behaviour would shade it within itself: refused.
  long self = scene.GetMaterialCount();
  m = Make({"gradient", 0.0, 1L, self, "gradient", 0.5, self, self, "behaviour", self, "gradient",
            1.0, 2L, 2L});
  EXPECT_EQ(scene.GetMaterial(self), m);
  EXPECT_EQ(Keys(m), (std::vector<std::vector<double>>{{1, 2, 2}}));
  EXPECT_EQ(m->behaviour, nullptr);
  EXPECT_EQ(reports, Expected({"wrong type for \"gradient\" parameter",
                               "wrong type for \"gradient\" parameter",
                               "wrong type for \"behaviour\" parameter"}));
  EXPECT_FALSE(m->SetGradient(0.5, m));
  EXPECT_FALSE(m->SetBehaviour(m));
  reports.clear();

  // A 51st key is refused, reported once.
  std::vector<double> many(51);
  std::vector<long> handles(51, 3);
  for (int k = 0; k < 51; k++)
    many[k] = k;
  m = Make({"gradient", KvArgType(51, many.data()), KvArgType(51, handles.data())});
  EXPECT_EQ(m->gradient.count, 50);
  EXPECT_EQ(reports, Expected({"too many keys in \"gradient\" parameter"}));
}

TEST_F(BlendTest, HitOperationsGoThroughTheRampAtThePatternValue) {
  // Red at 0, blue from 1; green below 1.
  KvBlendMaterial *m = Make({"gradient", 0.0, 0L, 0L, 1.0, 1L, 2L});
  KvNode node;
  node.point = KvVector3(1, 2, 3);
  node.normal = KvVector3(0, 0, 1);
  KvVector3 c;
  double alpha = 7;
  // Without a pattern the position is 1.0: the upper material of the last
  // key.
  m->Light(node, c, alpha, 0);
  EXPECT_EQ(c, KvVector3(0, 0, 1));
  EXPECT_EQ(alpha, 0.5);
  EXPECT_EQ(probes[2]->lights, 1);
  // At 0.4: 0.6 red and 0.4 green, alpha, light and property alike.
  m->SetPattern(values[2]);
  m->Light(node, c, alpha, 0);
  ExpectNear(c, KvVector3(0.6, 0.4, 0));
  EXPECT_NEAR(alpha, 0.1, 1e-12);
  KvVector3 out;
  ExpectNear(m->Shadow(node, KvVector3(2, 2, 2), out, 0), KvVector3(0.2, 0.2, 0.2));
  ExpectNear(m->Diffuse(node, c, 0), KvVector3(0.6, 0.4, 0));
  ExpectNear(m->Displace(node, out), KvVector3(1.6, 2.4, 3));
  ExpectNear(m->Bump(node, out), KvVector3(0.6, 0.4, 1));
  double v = 9;
  m->GetProperty((char *)"opaqueness", node, v);
  EXPECT_NEAR(v, 0.1, 1e-12);
  EXPECT_EQ(m->IsDisplaced(), 1);
  EXPECT_EQ(m->IsDisplaced(node), 1);

  // Property queries without a hit go to the behaviour material.
  m->GetProperty((char *)"IOR", v = 9);
  EXPECT_EQ(v, 9.0);
  m->SetBehaviour(probes[3]);
  m->GetProperty((char *)"IOR", v);
  EXPECT_NEAR(v, 1.3, 1e-12);

  // No keys: black, and alpha as the caller left it.
  m = Make({"pattern", 1L});
  c = KvVector3(5, 5, 5);
  alpha = 0.75;
  m->Light(node, c, alpha, 0);
  EXPECT_EQ(c, KvVector3());
  EXPECT_EQ(alpha, 0.75);
  EXPECT_TRUE(reports.empty());
}

TEST_F(BlendTest, ShadesTheHitThroughTheScene) {
  KvBlendMaterial *m = Make({"gradient", 0.0, 0L, 1.0, 2L, "pattern", 3L});
  ASSERT_EQ(m->gradient.count, 0);
  reports.clear();
  m = Make({"gradient", KvArgType(2, std::vector<double>{0.0, 1.0}.data()),
            KvArgType(2, std::vector<long>{0, 2}.data()), "pattern", 3L});
  AddSphere(KvVector3(0, 0, 0), 1, m);
  double alpha = -1;
  // Position 0.6: 0.4 red and 0.6 blue.
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1), &alpha), KvVector3(0.4, 0, 0.6));
  EXPECT_NEAR(alpha, 0.3, 1e-12);
  EXPECT_TRUE(reports.empty());
}
