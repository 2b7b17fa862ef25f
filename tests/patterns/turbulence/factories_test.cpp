// The factories of the turbulence patterns: defaults, the shared parameters
// through the walk, each factory's own, and the reports at each location.
#include <cmath>
#include <string>
#include <vector>

#include "patterns/turbulence/agate.h"
#include "patterns/turbulence/blotches.h"
#include "patterns/turbulence/dents.h"
#include "patterns/turbulence/granite.h"
#include "patterns/turbulence/marble.h"
#include "patterns/turbulence/wood.h"
#include "turbulence_fixture.h"

using namespace kvpat;
using namespace kvturb;

namespace {

struct Type {
  const char *name;
  const char *location;
  bool flagged;
  bool amount;  // takes "turbulence.amount" and "turbulence.frequency"
};

const Type kTypes[] = {
    {"agate", "KvAgatePatternFactory::Create()", false, true},
    {"blotches", "KvBlotchesPatternFactory::Create()", true, false},
    {"dents", "KvDentsPatternFactory::Create()", true, false},
    {"granite", "KvGranitePatternFactory::Create()", true, false},
    {"marble", "KvMarblePatternFactory::Create()", true, false},
    {"wood", "KvWoodPatternFactory::Create()", true, true},
};

// The scheme block of any of the six classes.
KvTurbulenceScheme &Scheme(KvPattern *p) {
  if (auto *a = dynamic_cast<KvAgatePattern *>(p))
    return a->scheme;
  if (auto *b = dynamic_cast<KvBlotchesPattern *>(p))
    return b->scheme;
  if (auto *d = dynamic_cast<KvDentsPattern *>(p))
    return d->scheme;
  if (auto *g = dynamic_cast<KvGranitePattern *>(p))
    return g->scheme;
  if (auto *m = dynamic_cast<KvMarblePattern *>(p))
    return m->scheme;
  return dynamic_cast<KvWoodPattern &>(*p).scheme;
}

KvArgType List(std::vector<KvArgType> items) {
  KvArgList l;
  for (const KvArgType &v : items)
    l.Add(v);
  return KvArgType(l);
}

struct FactoriesTest : TurbulenceTest {
  // Creates the type from args and checks the reports and their location.
  KvTurbulenceScheme &Create(const Type &type, const KvArgList &args,
                             std::vector<std::string> reports = {}) {
    messages.clear();
    locations.clear();
    KvPattern *p = Make(type.name, args);
    EXPECT_EQ(messages, reports) << type.name;
    for (const std::string &l : locations)
      EXPECT_EQ(l, type.location);
    return Scheme(p);
  }
};

}  // namespace

TEST_F(FactoriesTest, DefaultsOfAnEmptyList) {
  for (const Type &type : kTypes) {
    KvTurbulenceScheme &s = Create(type, Args());
    EXPECT_EQ(s.flagged, type.flagged) << type.name;
    EXPECT_EQ(s.value.count + s.color.count + s.depth.count, 0);
    EXPECT_EQ(s.valueGiven + s.colorGiven + s.depthGiven, 0);
    EXPECT_EQ(s.omega, std::string(type.name) == "wood" ? 0.3 : 0.5);
    EXPECT_EQ(s.lambda, 2.0);
    EXPECT_EQ(s.octaves, 6);
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.depthAmount, 0.1);
    EXPECT_EQ(s.footprint, 0.0);
  }
  KvAgatePattern *agate = Make<KvAgatePattern>("agate", Args());
  EXPECT_EQ(agate->amount, 0.9);
  EXPECT_EQ(agate->frequency, 1.0);
  KvWoodPattern *wood = Make<KvWoodPattern>("wood", Args());
  EXPECT_EQ(wood->amount, 0.8);
  EXPECT_EQ(wood->frequency, 1.0);
  EXPECT_EQ(wood->omega2, 0.6);
  EXPECT_EQ(Make<KvBlotchesPattern>("blotches", Args())->power, 2.0);
  EXPECT_EQ(Make<KvDentsPattern>("dents", Args())->power, 3.0);
}

TEST_F(FactoriesTest, RampsScaleAndDepthAmount) {
  const KvVector3 red(1, 0, 0), blue(0, 0, 1);
  for (const Type &type : kTypes) {
    SCOPED_TRACE(type.name);
    // The worked walk: two triples, then "scale".
    KvTurbulenceScheme &s = Create(type, Args("value", 0.0, 0.2, 0.2, 1.0, 0.8, 0.8, "scale", 2.0));
    EXPECT_EQ(s.value.count, 2);
    EXPECT_EQ(s.value.Get(0.5), 0.5);
    EXPECT_EQ(s.valueGiven, 1);
    EXPECT_EQ(s.scale, 2.0);
    // One float after "depth" is the amount; three are a step key.
    KvTurbulenceScheme &amount = Create(type, Args("depth", 0.05, "scale", 2.0));
    EXPECT_EQ(amount.depthAmount, 0.05);
    EXPECT_EQ(amount.depth.count, 0);
    EXPECT_EQ(amount.depthGiven, 0);
    KvTurbulenceScheme &step = Create(type, Args("depth", 0.05, 0.1, 0.2));
    EXPECT_EQ(step.depthAmount, 0.1);
    EXPECT_EQ(step.depth.count, 1);
    EXPECT_EQ(step.depthGiven, 1);
    // A list element of one item is refused; the others are kept.
    KvTurbulenceScheme &colors =
        Create(type, Args("color", List({List({0.0, red}), List({0.5}), List({1.0, blue})})),
               {"wrong list size in \"color\" list"});
    EXPECT_EQ(colors.color.count, 2);
    EXPECT_EQ(colors.colorGiven, 1);
    // A form that adds no key leaves the ramp not given.
    KvTurbulenceScheme &none = Create(type, Args("value", Floats({}), Floats({})));
    EXPECT_EQ(none.valueGiven, 0);
  }
}

TEST_F(FactoriesTest, WrongKindsAreReportedAndTheWalkGoesOn) {
  for (const Type &type : kTypes) {
    SCOPED_TRACE(type.name);
    // The int after "scale" is then read as a name.
    KvTurbulenceScheme &s =
        Create(type, Args("scale", 2L, "turbulence.lambda", 3.0),
               {"wrong type for \"scale\" parameter", "wrong type for parameter id"});
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.lambda, 3.0);
    KvTurbulenceScheme &o =
        Create(type, Args("turbulence.octaves", 6.0, "turbulence.octaves", 3L),
               {"wrong type for \"turbulence.octaves\" parameter", "wrong type for parameter id"});
    EXPECT_EQ(o.octaves, 3);
    Create(type, Args("value", 0.5, 1.0),
           {"wrong type for \"value\" parameter", "wrong type for parameter id",
            "wrong type for parameter id"});
    // A name at the end of the list has no value.
    Create(type, Args("turbulence.lambda"), {"wrong type for \"turbulence.lambda\" parameter"});
    std::vector<std::string> amount;
    if (!type.amount)
      amount = {"unknown parameter turbulence.amount\n", "wrong type for parameter id"};
    Create(type, Args("turbulence.amount", 0.5), amount);
  }
}

TEST_F(FactoriesTest, TurbulenceValuesAreStoredAfterTheWalk) {
  KvAgatePattern *agate = Make<KvAgatePattern>(
      "agate", Args("turbulence.amount", 0.3, "turbulence.frequency", 2.0, "turbulence.omega", 0.4,
                    "turbulence.lambda", 3.0, "turbulence.octaves", 4L, "turbulence.amount", 0.2));
  EXPECT_EQ(agate->amount, 0.2);
  EXPECT_EQ(agate->frequency, 2.0);
  EXPECT_EQ(agate->scheme.omega, 0.4);
  EXPECT_EQ(agate->scheme.lambda, 3.0);
  EXPECT_EQ(agate->scheme.octaves, 4);
  for (const char *type : {"blotches", "dents", "granite", "marble"}) {
    KvTurbulenceScheme &s = Scheme(Make(
        type, Args("turbulence.omega", 0.7, "turbulence.lambda", 2.5, "turbulence.octaves", 9L)));
    EXPECT_EQ(s.omega, 0.7) << type;
    EXPECT_EQ(s.lambda, 2.5);
    EXPECT_EQ(s.octaves, 9);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(FactoriesTest, PowerTakesAFloat) {
  for (const char *name : {"blotches", "dents"}) {
    const Type &type = std::string(name) == "dents" ? kTypes[2] : kTypes[1];
    Create(type, Args("power", 2L),
           {"wrong type for \"power\" parameter", "wrong type for parameter id"});
    Create(type, Args("power", 1.5));
  }
  EXPECT_EQ(Make<KvBlotchesPattern>("blotches", Args("power", 2L))->power, 2.0);
  EXPECT_EQ(Make<KvDentsPattern>("dents", Args("power", 2L))->power, 3.0);
  EXPECT_EQ(Make<KvDentsPattern>("dents", Args("power", 1.5))->power, 1.5);
}

TEST_F(FactoriesTest, WoodTakesTwoOmegas) {
  const Type &wood = kTypes[5];
  Create(wood,
         Args("turbulence.omega", 0.4, 0.7, "turbulence.amount", 0.5, "turbulence.frequency", 2.0));
  KvWoodPattern *w = dynamic_cast<KvWoodPattern *>(scene.GetPattern(scene.GetPatternCount() - 1));
  EXPECT_EQ(w->scheme.omega, 0.4);
  EXPECT_EQ(w->omega2, 0.7);
  EXPECT_EQ(w->amount, 0.5);
  EXPECT_EQ(w->frequency, 2.0);
  // One omega, as other patterns take it, is refused and the walk goes on.
  KvTurbulenceScheme &s =
      Create(wood, Args("turbulence.omega", 0.4, "scale", 2.0),
             {"wrong type for \"turbulence.omega\" parameter", "wrong type for parameter id"});
  EXPECT_EQ(s.omega, 0.3);
  EXPECT_EQ(s.scale, 2.0);
}
