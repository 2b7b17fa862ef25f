// The "nurbs-loop" and "nurbs-loop-set" factories, through the scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trim_fixtures.h"

using kvtest::List;
using kvtest::LoopArgs;
using kvtest::Messages;
using kvtest::Square;

namespace {

struct Factories : testing::Test {
  Factories() : scene(1024) {
    scene.SetErrorHandler(kvtest::Record);
    kvtest::reports.clear();
  }
  // The list of the unit square with the entries named in drop left out
  // (a name and its value).
  KvArgList SquareWithout(const std::vector<std::string> &drop) {
    KvArgList full = LoopArgs(Square(0, 0, 1, 1)), out;
    for (long i = 0; i + 1 < full.GetSize(); i += 2) {
      const std::string name = full.Get(i).GetString();
      bool skip = false;
      for (const std::string &d : drop)
        skip = skip || d == name;
      if (!skip) {
        out.Add(full.Get(i));
        out.Add(full.Get(i + 1));
      }
    }
    return out;
  }
  KvNURBSLoop *Loop(const KvArgList &args) {
    const long h = scene.NewTrimmer("nurbs-loop", args);
    EXPECT_GE(h, 0);
    return h >= 0 ? static_cast<KvNURBSLoop *>(scene.GetTrimmer(h)) : nullptr;
  }
  KvNURBSLoopSet *Set(const KvArgList &args) {
    const long h = scene.NewTrimmer("nurbs-loop-set", args);
    EXPECT_GE(h, 0);
    return h >= 0 ? static_cast<KvNURBSLoopSet *>(scene.GetTrimmer(h)) : nullptr;
  }
  KvScene scene;
};

}  // namespace

TEST_F(Factories, UnitSquareLoopBuildsWithoutReports) {
  KvNURBSLoop *loop = Loop(LoopArgs(Square(0, 0, 1, 1), 0.01));
  EXPECT_TRUE(kvtest::reports.empty());
  EXPECT_EQ(4, loop->GetSize());
  EXPECT_EQ(0.01, loop->GetTolerance());
  // Prepared by the scene before its objects.
  scene.Initialize();
  EXPECT_EQ(1, loop->IsContaining(0.5, 0.5));
  EXPECT_EQ(0, loop->IsContaining(1.5, 0.5));
  EXPECT_EQ(2e-8, Loop(LoopArgs(Square(0, 0, 1, 1), 1e-12))->GetTolerance());
}

TEST_F(Factories, LoopReportsAndTheCurvesItRefuses) {
  const long big = 2147483647;
  const long sizes[2] = {1, big}, degrees[2] = {0, 0};
  const KvVector3 one[1] = {KvVector3(0, 0, 1)};
  const long degree64[4] = {64, 1, 1, 1}, degree2[4] = {2, 1, 1, 1};
  std::vector<double> knots(16), knots15(15, 0.0);
  for (int k = 0; k < 4; ++k)
    knots[size_t(4 * k + 2)] = knots[size_t(4 * k + 3)] = 1.0;
  std::vector<double> decreasing = knots;
  decreasing[1] = 0.5;
  decreasing[2] = 0.25;
  struct Case {
    const char *what;
    KvArgList args;
    std::vector<std::string> messages;
  } cases[] = {
      {"no min or max",
       SquareWithout({"min", "max"}),
       {"wrong min-array size", "wrong max-array size"}},
      {"15 knots", SquareWithout({"knots"}), {"wrong knots-array size"}},
      {"no curves", KvArgList(), {"zero dimensional field"}},
      {"tolerance as an int",
       List({"tolerance", 3L}),
       {"wrong type for \"tolerance\" parameter", "wrong type for parameter id",
        "zero dimensional field"}},
      {"size as floats",
       List({"size", 2.0}),
       {"wrong types for \"size\" parameter", "wrong type for parameter id",
        "zero dimensional field"}},
      {"unknown name",
       List({"colour", 0L}),
       {"unknown parameter colour\n", "wrong type for parameter id", "zero dimensional field"}},
      {"sizes that would wrap",
       List({"curves", 2L, "size", KvArgType(2, sizes), "degree", KvArgType(2, degrees), "points",
             KvArgType(1, one), "min", KvArgType(2, knots.data()), "max",
             KvArgType(2, knots.data())}),
       {"wrong points-array size", "wrong knots-array size"}},
      {"degree 64", SquareWithout({"degree", "knots"}), {"bad degree 64 for curve 0"}},
      {"no more points than the degree",
       SquareWithout({"degree", "knots"}),
       {"too few points for curve 0"}},
      {"decreasing knots", SquareWithout({"knots"}), {"decreasing knots for curve 0"}},
      {"a weight of zero",
       SquareWithout({"points"}),
       {"non-positive weight in \"points\" parameter"}},
      {"a negative weight",
       SquareWithout({"points"}),
       {"non-positive weight in \"points\" parameter"}},
  };
  cases[1].args.Add(KvArgType("knots"));
  cases[1].args.Add(KvArgType(15L, knots15.data()));
  // Knot vectors of the right total length for degrees 64 and 2.
  std::vector<double> knots64(67, 0.0), knots17 = knots;
  knots64.insert(knots64.end(), knots.begin() + 4, knots.end());
  knots17.insert(knots17.begin(), 0.0);
  cases[7].args.Add(KvArgType("degree"));
  cases[7].args.Add(KvArgType(4L, degree64));
  cases[7].args.Add(KvArgType("knots"));
  cases[7].args.Add(KvArgType(long(knots64.size()), knots64.data()));
  cases[8].args.Add(KvArgType("degree"));
  cases[8].args.Add(KvArgType(4L, degree2));
  cases[8].args.Add(KvArgType("knots"));
  cases[8].args.Add(KvArgType(17L, knots17.data()));
  cases[9].args.Add(KvArgType("knots"));
  cases[9].args.Add(KvArgType(16L, decreasing.data()));
  // The square's eight points with one weight of 0, then of -1: a curve
  // through infinity, whose flattening would never settle.
  const KvArgList square = LoopArgs(Square(0, 0, 1, 1));
  for (long i = 0; i + 1 < square.GetSize(); i += 2)
    if (std::string(square.Get(i).GetString()) == "points")
      for (int k = 0; k < 2; ++k) {
        const KvArgType &p = square.Get(i + 1);
        std::vector<KvVector3> weighted(p.GetVector3Array(), p.GetVector3Array() + 8);
        weighted[3].z = k == 0 ? 0.0 : -1.0;
        cases[10 + k].args.Add(KvArgType("points"));
        cases[10 + k].args.Add(KvArgType(8L, weighted.data()));
      }
  for (Case &c : cases) {
    kvtest::reports.clear();
    KvNURBSLoop *loop = Loop(c.args);
    EXPECT_EQ(c.messages, Messages()) << c.what;
    for (const kvtest::Report &r : kvtest::reports) {
      EXPECT_EQ("KvNURBSLoopFactory::Create()", r.location);
      EXPECT_EQ(1, r.level);
    }
    // A refused loop builds no curve and keeps every point.
    ASSERT_TRUE(loop);
    EXPECT_EQ(0, loop->GetSize()) << c.what;
    loop->Init();
    EXPECT_EQ(1, loop->IsContaining(7, 7));
  }
}

TEST_F(Factories, SetTakesLoopsByHandleAndItsType) {
  long h[2];
  kvtest::NewLoop(scene, Square(0, 0, 1, 1), 0.0, &h[0]);
  kvtest::NewLoop(scene, Square(0.4, 0.4, 0.6, 0.6, true), 0.0, &h[1]);
  const long other = scene.NewTrimmer("nurbs-loop-set", List({"loops", h[0]}));
  kvtest::reports.clear();
  const long pair[2] = {h[0], h[1]};
  const long mixed[3] = {h[0], other, 9};
  struct Case {
    const char *what;
    KvArgList args;
    long loops, type;
    std::vector<std::string> messages;
  } cases[] = {
      {"ints in a row", List({"loops", h[0], h[1], "type", "nested"}), 2, 1, {}},
      {"int array", List({"loops", KvArgType(2, pair), "type", "oriented"}), 2, 0, {}},
      {"type as an int", List({"loops", h[0], "type", 7L}), 1, 7, {}},
      {"unknown type", List({"loops", h[0], "type", "inside"}), 1, 0, {"unknown type"}},
      {"type as a float",
       List({"loops", h[0], "type", 1.0}),
       1,
       0,
       {"wrong type for \"type\" parameter", "wrong type for parameter id"}},
      {"a set and a bad handle",
       List({"loops", KvArgType(3, mixed)}),
       1,
       0,
       {"wrong type \"nurbs-loop-set\" for loop 1: should be \"nurbs-loop\"\n",
        "bad trimmer handle 9 for \"loops\" parameter"}},
      {"no loops", List({"type", "nested"}), 0, 1, {"zero dimensional field"}},
      {"an empty array", List({"loops", KvArgType(0, pair)}), 0, 0, {"zero dimensional field"}},
      {"loops as a string",
       List({"loops", "all"}),
       0,
       0,
       {"wrong type for \"loops\" parameter", "unknown parameter all\n", "zero dimensional field"}},
  };
  for (Case &c : cases) {
    kvtest::reports.clear();
    KvNURBSLoopSet *set = Set(c.args);
    ASSERT_TRUE(set);
    EXPECT_EQ(c.messages, Messages()) << c.what;
    for (const kvtest::Report &r : kvtest::reports)
      EXPECT_EQ("KvNURBSLoopSetFactory::Create()", r.location);
    EXPECT_EQ(c.loops, set->GetLoopCount()) << c.what;
    EXPECT_EQ(c.type, set->GetType()) << c.what;
  }
}
