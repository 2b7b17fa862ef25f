// The factories of the ramp-mapped cellular patterns ("polarcrackle",
// "scales", "shingles"): defaults and the parameter walk's cases, with the
// exact reports at each factory's location.
#include <string>
#include <vector>

#include "cellular_fixture.h"
#include "patterns/cellular/polar_crackle.h"
#include "patterns/cellular/scales.h"
#include "patterns/cellular/shingles.h"

using namespace kvpat;
using namespace kvcell;

namespace {

struct Type {
  const char *name;
  const char *location;
  const char *own;  // "variation" or "irregularity"
};

const Type kTypes[] = {
    {"polarcrackle", "KvPolarCracklePatternFactory::Create()", "variation"},
    {"scales", "KvScalesPatternFactory::Create()", "irregularity"},
    {"shingles", "KvShinglesPatternFactory::Create()", "variation"},
};

// The frame fields of any of the three classes.
struct Frame {
  KvTurbulenceScheme *scheme;
  double amount, frequency, omega2, own;
};

Frame Fields(KvPattern *p) {
  if (auto *c = dynamic_cast<KvPolarCracklePattern *>(p))
    return {&c->scheme, c->amount, c->frequency, c->omega2, c->variation};
  if (auto *s = dynamic_cast<KvScalesPattern *>(p))
    return {&s->scheme, s->amount, s->frequency, 0.0, s->irregularity};
  auto &h = dynamic_cast<KvShinglesPattern &>(*p);
  return {&h.scheme, h.amount, h.frequency, 0.0, h.variation};
}

KvArgType List(std::vector<KvArgType> items) {
  KvArgList l;
  for (const KvArgType &v : items)
    l.Add(v);
  return KvArgType(l);
}

struct FactoriesTest : CellularTest {
  Frame Create(const Type &type, const KvArgList &args, std::vector<std::string> reports = {}) {
    messages.clear();
    locations.clear();
    KvPattern *p = Make(type.name, args);
    EXPECT_EQ(messages, reports) << type.name;
    for (const std::string &l : locations)
      EXPECT_EQ(l, type.location);
    return Fields(p);
  }
};

}  // namespace

TEST_F(FactoriesTest, DefaultsOfAnEmptyList) {
  struct Expect {
    double amount, omega, omega2, octaves, own;
  } expect[] = {{0.0, 0.3, 0.6, 6, 0.5}, {0.4, 0.5, 0.0, 2, 0.8}, {0.0, 0.5, 0.0, 3, 0.5}};
  for (int k = 0; k < 3; k++) {
    Frame f = Create(kTypes[k], Args());
    EXPECT_EQ(f.amount, expect[k].amount) << kTypes[k].name;
    EXPECT_EQ(f.frequency, 1.0);
    EXPECT_EQ(f.scheme->omega, expect[k].omega);
    EXPECT_EQ(f.omega2, expect[k].omega2);
    EXPECT_EQ(f.scheme->lambda, 2.0);
    EXPECT_EQ(f.scheme->octaves, expect[k].octaves);
    EXPECT_EQ(f.scheme->scale, 1.0);
    EXPECT_EQ(f.scheme->depthAmount, 0.1);
    EXPECT_EQ(f.own, expect[k].own);
    EXPECT_TRUE(f.scheme->flagged);
    EXPECT_EQ(f.scheme->value.count + f.scheme->color.count + f.scheme->depth.count, 0);
    EXPECT_EQ(f.scheme->valueGiven + f.scheme->colorGiven + f.scheme->depthGiven, 0);
  }
}

TEST_F(FactoriesTest, RampFormsAndTheirEndings) {
  for (const Type &type : kTypes) {
    Frame f = Create(type, Args("value", 0.0, 0.2, 0.8, "scale", 2.0));
    ASSERT_EQ(f.scheme->value.count, 1);
    EXPECT_EQ(f.scheme->value.Get(-1.0), 0.2);
    EXPECT_EQ(f.scheme->value.Get(1.0), 0.8);
    EXPECT_EQ(f.scheme->valueGiven, 1);
    EXPECT_EQ(f.scheme->scale, 2.0);

    EXPECT_EQ(Create(type, Args("value", 0.0, 0.2, 0.8, 1.0, 0.4, 0.6)).scheme->value.count, 2);
    // Two trailing floats make no triple: each is then read as a name.
    f = Create(type, Args("value", 0.0, 0.2, 0.8, 1.0, 0.4),
               {"wrong type for parameter id", "wrong type for parameter id"});
    EXPECT_EQ(f.scheme->value.count, 1);
    // A pair of floats is no form: the walk resumes after the name.
    f = Create(type, Args("value", 0.5, 1.0, "scale", 3.0),
               {"wrong type for \"value\" parameter", "wrong type for parameter id",
                "wrong type for parameter id"});
    EXPECT_EQ(f.scheme->value.count, 0);
    EXPECT_EQ(f.scheme->valueGiven, 0);
    EXPECT_EQ(f.scheme->scale, 3.0);

    f = Create(type, Args("depth", 0.3));
    EXPECT_EQ(f.scheme->depthAmount, 0.3);
    EXPECT_EQ(f.scheme->depth.count, 0);
    EXPECT_EQ(f.scheme->depthGiven, 0);

    KvVector3 red(1, 0, 0), blue(0, 0, 1);
    f = Create(type,
               Args("color",
                    List({List({KvArgType(0.0), KvArgType(red), KvArgType(red)}),
                          List({KvArgType(0.5), KvArgType(red), KvArgType(blue), KvArgType(blue)}),
                          List({KvArgType(1.0), KvArgType(blue)})})),
               {"wrong list size in \"color\" list"});
    EXPECT_EQ(f.scheme->color.count, 2);
    EXPECT_EQ(f.scheme->colorGiven, 1);

    Create(type, Args("colour", red),
           {"unknown parameter colour\n", "wrong type for parameter id"});
  }
}

TEST_F(FactoriesTest, OwnParameterIsCappedAtOne) {
  for (const Type &type : kTypes) {
    EXPECT_EQ(Create(type, Args(type.own, 1.5)).own, 1.0);
    EXPECT_EQ(Create(type, Args(type.own, -0.5)).own, -0.5);
    std::string wrong = std::string("wrong type for \"") + type.own + "\" parameter";
    Frame f = Create(type, Args(type.own, 2L), {wrong, "wrong type for parameter id"});
    EXPECT_EQ(f.own, std::string(type.name) == "scales" ? 0.8 : 0.5);
  }
  // The setters cap alike (NaN too).
  KvScalesPattern scales(nullptr);
  scales.SetIrregularity(1.7);
  EXPECT_EQ(scales.irregularity, 1.0);
  scales.SetIrregularity(-0.3);
  EXPECT_EQ(scales.irregularity, -0.3);
  KvShinglesPattern shingles(nullptr);
  shingles.SetVariation(NAN);
  EXPECT_EQ(shingles.variation, 1.0);
}

TEST_F(FactoriesTest, TurbulenceValuesAreStoredAfterTheWalk) {
  for (const Type &type : kTypes) {
    Frame f = Create(
        type, Args("turbulence.amount", 0.7, "turbulence.frequency", 2.5, "turbulence.lambda", 3.0,
                   "turbulence.octaves", 9, "turbulence.amount", 0.9));
    EXPECT_EQ(f.amount, 0.9) << type.name;
    EXPECT_EQ(f.frequency, 2.5);
    EXPECT_EQ(f.scheme->lambda, 3.0);
    EXPECT_EQ(f.scheme->octaves, 9);
    Create(type, Args("turbulence.octaves", 2.0),
           {"wrong type for \"turbulence.octaves\" parameter", "wrong type for parameter id"});
  }
  Frame polar = Create(kTypes[0], Args("turbulence.omega", 0.2, 0.7));
  EXPECT_EQ(polar.scheme->omega, 0.2);
  EXPECT_EQ(polar.omega2, 0.7);
  Frame scales =
      Create(kTypes[1], Args("turbulence.omega", 0.2, 0.7), {"wrong type for parameter id"});
  EXPECT_EQ(scales.scheme->omega, 0.2);
  // One float left for the pair: refused, nothing read past the list.
  polar = Create(kTypes[0], Args("turbulence.omega", 0.2),
                 {"wrong type for \"turbulence.omega\" parameter", "wrong type for parameter id"});
  EXPECT_EQ(polar.scheme->omega, 0.3);
  EXPECT_EQ(polar.omega2, 0.6);
}

TEST_F(FactoriesTest, ScalesHasNoCacheParameter) {
  messages.clear();
  auto *p = Make<KvScalesPattern>("scales", Args("caching", 4L));
  EXPECT_EQ(messages, (std::vector<std::string>{"unknown parameter caching\n",
                                                "wrong type for parameter id"}));
  EXPECT_EQ(p->cache.Capacity(), 1618);
}
