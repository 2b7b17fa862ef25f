// The shared parameter walk: names, value forms, ramp forms, handle checks,
// and the reports with where reading resumes after each.
#include <cmath>

#include "pattern_fixture.h"
#include "patterns/framework/directional_ellipse.h"
#include "patterns/framework/directional_ellipsoid.h"
#include "patterns/framework/pattern_params.h"
#include "patterns/framework/tint.h"

using namespace kvpat;

namespace {

struct Target {
  KvFloatGradient value;
  KvColorGradient color;
  KvFloatGradient depth;
  double amount = 0.1;
  double scale = 1.0;
  KvPattern *pattern = nullptr;
  KvTexture *texture = nullptr;
};

const KvPatternParam<Target> kParams[] = {
    {"value", [](KvPatternParams &p, Target &t) { return p.Ramp(t.value); }},
    {"color", [](KvPatternParams &p, Target &t) { return p.Ramp(t.color); }},
    {"depth", [](KvPatternParams &p, Target &t) { return p.DepthRamp(t.depth, t.amount); }},
    {"scale", [](KvPatternParams &p, Target &t) { return p.Number(t.scale); }},
    {"pattern", [](KvPatternParams &p, Target &t) { return p.Pattern(t.pattern); }},
    {"texture", [](KvPatternParams &p, Target &t) { return p.Texture(t.texture); }},
};

const char *kLocation = "KvTestPatternFactory::Create()";

struct ParamsTest : PatternTest {
  Target Read(const KvArgList &args) {
    Target t;
    KvPatternParams params(&scene, args, kLocation);
    params.Walk(t, kParams);
    for (const std::string &l : locations)
      EXPECT_EQ(l, kLocation);
    return t;
  }
};

KvArgType List(std::vector<KvArgType> items) {
  KvArgList l;
  for (const KvArgType &v : items)
    l.Add(v);
  return KvArgType(l);
}

void ExpectSameRamp(const KvFloatGradient &a, const KvFloatGradient &b) {
  ASSERT_EQ(a.count, b.count);
  for (double t = -0.25; t <= 1.25; t += 0.0625)
    EXPECT_EQ(a.Get(t), b.Get(t)) << t;
}

void ExpectSameRamp(const KvColorGradient &a, const KvColorGradient &b) {
  ASSERT_EQ(a.count, b.count);
  KvVector3 ca, cb;
  for (double t = -0.25; t <= 1.25; t += 0.0625)
    EXPECT_EQ(a.Get(t, ca), b.Get(t, cb)) << t;
}

}  // namespace

TEST_F(ParamsTest, EveryRampFormGivesTheSameLookups) {
  const KvVector3 red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
  Target triples = Read(Args("value", 0.0, 0.2, 0.2, 0.5, 1.0, 0.4, 1.0, 0.0, 0.0, "color", 0.0,
                             red, red, 0.5, green, blue, 1.0, blue, blue));
  Target arrays3 =
      Read(Args("value", Floats({0, 0.5, 1}), Floats({0.2, 1, 0}), Floats({0.2, 0.4, 0}), "color",
                Floats({0, 0.5, 1}), Colors({red, green, blue}), Colors({red, blue, blue})));
  Target lists =
      Read(Args("value", List({List({0.0, 0.2}), List({0.5, 1.0, 0.4}), List({1.0, 0.0, 0.0})}),
                "color", List({List({0.0, red}), List({0.5, green, blue}), List({1.0, blue})})));
  EXPECT_TRUE(messages.empty());
  ExpectSameRamp(triples.value, arrays3.value);
  ExpectSameRamp(triples.value, lists.value);
  ExpectSameRamp(triples.color, arrays3.color);
  ExpectSameRamp(triples.color, lists.color);
  EXPECT_EQ(triples.value.Get(0.25), 0.6);

  // Two arrays: one value on both sides of each key.
  Target arrays2 = Read(Args("value", Floats({1, 0}), Floats({0.5, 0.25}), "color", Floats({0, 1}),
                             Colors({red, blue})));
  Target same = Read(Args("value", 0.0, 0.25, 0.25, 1.0, 0.5, 0.5, "color",
                          List({List({0.0, red}), List({1.0, blue})})));
  ExpectSameRamp(arrays2.value, same.value);
  ExpectSameRamp(arrays2.color, same.color);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ParamsTest, TriplesStopAtTheFirstEntryThatStartsNoTriple) {
  // No flat pairs: 0.8 after one triple is read as a name.
  Target t = Read(Args("value", 0.0, 0.2, 1.0, 0.8));
  EXPECT_EQ(t.value.count, 1);
  EXPECT_EQ(t.value.Get(-1.0), 0.2);
  EXPECT_EQ(messages, std::vector<std::string>{"wrong type for parameter id"});

  // A second triple with a string in it ends the triples at its float.
  messages.clear();
  t = Read(Args("value", 0.0, 0.2, 0.2, 1.0, 0.8, "scale", 2.0));
  EXPECT_EQ(t.value.count, 1);
  EXPECT_EQ(t.scale, 2.0);
  EXPECT_EQ(messages, std::vector<std::string>(2, "wrong type for parameter id"));
}

TEST_F(ParamsTest, ValuesThatFitNoFormAreReportedAndReadAsNames) {
  Target t = Read(Args("color", 0.0, KvVector3(1, 0, 0), "value", 0.5, 1.0, "scale", 2L, "pattern",
                       0.5, "value"));
  EXPECT_EQ(t.color.count, 0);
  EXPECT_EQ(t.value.count, 0);
  EXPECT_EQ(t.scale, 1.0);
  std::vector<std::string> expected = {
      "wrong type for \"color\" parameter", "wrong type for parameter id",
      "wrong type for parameter id", "wrong type for \"value\" parameter",
      "wrong type for parameter id", "wrong type for parameter id",
      "wrong type for \"scale\" parameter", "wrong type for parameter id",
      "wrong type for \"pattern\" parameter", "wrong type for parameter id",
      // A name that ends the list has no value: a wrong type, not a read
      // past the list.
      "wrong type for \"value\" parameter"};
  EXPECT_EQ(messages, expected);
}

TEST_F(ParamsTest, NamesAreWholeAndCaseSensitive) {
  Target t = Read(Args("Scale", "scale ", "scales", "", 3L, "scale", 4.0, "scale", 5.0));
  EXPECT_EQ(t.scale, 5.0);
  std::vector<std::string> expected = {"unknown parameter Scale\n", "unknown parameter scale \n",
                                       "unknown parameter scales\n", "unknown parameter \n",
                                       "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);

  messages.clear();
  std::string longName(300, 'n');
  Read(Args(longName.c_str()));
  EXPECT_EQ(messages, std::vector<std::string>{"unknown parameter " + longName + "\n"});

  messages.clear();
  EXPECT_EQ(Read(KvArgList()).value.count, 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ParamsTest, DepthTakesALoneFloatAsItsAmount) {
  Target t = Read(Args("depth", 0.5, "scale", 2.0));
  EXPECT_EQ(t.amount, 0.5);
  EXPECT_EQ(t.depth.count, 0);
  EXPECT_EQ(t.scale, 2.0);
  t = Read(Args("depth", 0.05, 0.1, 0.2));
  EXPECT_EQ(t.amount, 0.1);
  EXPECT_EQ(t.depth.count, 1);
  EXPECT_EQ(Read(Args("depth", 0.25)).amount, 0.25);
  EXPECT_TRUE(messages.empty());
}

TEST_F(ParamsTest, BadListElementsAreSkipped) {
  Target t = Read(Args("value", List({List({0.0, 0.0}), 0.5, List({0.5, 1L}),
                                      List({0.6, 1.0, 1.0, 1.0}), List({0.7}), List({1.0, 1.0})})));
  EXPECT_EQ(t.value.count, 2);
  EXPECT_EQ(t.value.Get(0.5), 0.5);
  std::vector<std::string> expected = {
      "wrong type in \"value\" list", "wrong types in \"value\" list",
      "wrong list size in \"value\" list", "wrong list size in \"value\" list"};
  EXPECT_EQ(messages, expected);
}

TEST_F(ParamsTest, ShortValueArraysUseTheShorterLength) {
  Target t = Read(Args("value", Floats({0, 0.5, 1}), Floats({0, 1}), "scale", 3.0, "color",
                       Floats({0, 1}), Colors({{1, 1, 1}}), Colors({})));
  EXPECT_EQ(t.value.count, 2);
  EXPECT_EQ(t.value.Get(0.25), 0.5);
  EXPECT_EQ(t.color.count, 0);
  EXPECT_EQ(t.scale, 3.0);
  std::vector<std::string> expected = {
      "value arrays shorter than the key array in \"value\" parameter",
      "value arrays shorter than the key array in \"color\" parameter"};
  EXPECT_EQ(messages, expected);
}

TEST_F(ParamsTest, KeysPastTheFiftiethAreRefusedWithOneReport) {
  std::vector<double> keys(60), values(60);
  for (int k = 0; k < 60; k++)
    keys[k] = values[k] = k;
  Target t = Read(Args("value", Floats(keys), Floats(values), "value", 100.0, 1.0, 1.0));
  EXPECT_EQ(t.value.count, KV_GRADIENT_KEYS);
  EXPECT_EQ(t.value.Get(1000.0), 49.0);
  EXPECT_EQ(messages, std::vector<std::string>(2, "too many keys in \"value\" parameter"));
}

TEST_F(ParamsTest, HandlesAreCheckedAgainstTheScene) {
  long a = scene.NewPattern("tint", KvArgList());
  long b = scene.NewPattern("tint", KvArgList());
  Target t = Read(Args("pattern", a, "pattern", b));
  EXPECT_EQ(t.pattern, scene.GetPattern(b));
  messages.clear();

  t = Read(Args("pattern", a, "pattern", -1L, "pattern", 2L, "texture", 0L, "scale", 2.0));
  EXPECT_EQ(t.pattern, scene.GetPattern(a));
  EXPECT_EQ(t.texture, nullptr);
  EXPECT_EQ(t.scale, 2.0);
  std::vector<std::string> expected = {"bad pattern handle -1 for \"pattern\" parameter",
                                       "bad pattern handle 2 for \"pattern\" parameter",
                                       "bad texture handle 0 for \"texture\" parameter"};
  EXPECT_EQ(messages, expected);
}

TEST_F(ParamsTest, FactoryReturnsItsPatternWhateverIsReported) {
  // The pattern being built has no handle yet: it cannot name itself.
  long before = scene.GetPatternCount();
  KvTintPattern *tint = Make<KvTintPattern>("tint", Args("value", 1L, "pattern", before));
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(tint->value, 0.0);
  std::vector<std::string> expected = {"wrong type for \"value\" parameter",
                                       "wrong type for parameter id", "unknown parameter pattern\n",
                                       "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(locations, std::vector<std::string>(4, "KvTintPatternFactory::Create()"));
  EXPECT_EQ(scene.GetPatternCount(), before + 1);
}

// Every colour form is a factor of the light: a component beyond 1e9 is
// clamped with the warning, one colour of a form after the other, while
// the places of the "cache" pattern's box are read as they are.
TEST_F(ParamsTest, ColoursPastTheLargestFactorAreClampedPlacesAreNot) {
  const KvVector3 big(1e300, -1e300, 0.5), kept(1e9, -1e9, 0.5);
  const std::vector<std::string> one = {"value 1e+300 of \"color\" parameter clamped to 1e+09",
                                        "value -1e+300 of \"color\" parameter clamped to -1e+09"};
  std::vector<std::string> two = one;
  two.insert(two.end(), one.begin(), one.end());
  std::vector<std::string> three = two;
  three.insert(three.end(), one.begin(), one.end());
  struct Case {
    const char *type;
    KvArgList args;
    std::vector<std::string> warnings;
  } cases[] = {
      {"tint", Args("color", big), one},
      {"directional-ellipse", Args("color", big, big), two},
      {"directional-ellipsoid", Args("color", big, big, big), three},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    messages.clear();
    KvPattern *pattern = Make(c.type, c.args);
    EXPECT_EQ(messages, c.warnings);
    if (std::string(c.type) == "tint")
      EXPECT_EQ(static_cast<KvTintPattern *>(pattern)->color, kept);
    else if (std::string(c.type) == "directional-ellipse")
      EXPECT_EQ(static_cast<KvDirectionalEllipsePattern *>(pattern)->color[1], kept);
    else
      EXPECT_EQ(static_cast<KvDirectionalEllipsoidPattern *>(pattern)->color[2], kept);
  }
  messages.clear();
  Make("cache", Args("bounds", KvVector3(-1e300, 0, 0), KvVector3(1e300, 1, 1)));
  EXPECT_TRUE(messages.empty()) << messages[0];
}

TEST(PatternParamsDeathTest, DefaultHandlerEndsTheProcessAtTheFirstError) {
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        scene.NewPattern("tint", Args("value", 1L));
      },
      ::testing::ExitedWithCode(1),
      "KvTintPatternFactory::Create\\(\\)\nwrong type for \"value\" parameter");
}
