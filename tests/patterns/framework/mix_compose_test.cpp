// "mix" (weighted sums of up to 32 patterns) and "compose" (chains of up to
// 32 stages): their sums and chains, their parameter forms, and the 33rd
// slot refused.
#include "pattern_fixture.h"
#include "patterns/framework/compose.h"
#include "patterns/framework/mix.h"

using namespace kvpat;

namespace {

// Adds its own amount to the incoming value, moves the hit point by its
// offset and turns the normal by adding its offset.
struct Shift : KvPattern {
  double amount;
  KvVector3 offset;
  Shift(KvScene *scene, double a, KvVector3 o) : KvPattern(scene), amount(a), offset(o) {}
  double &Evaluate(const KvNode &, double in, double &out) override { return out = in + amount; }
  KvVector3 &Evaluate(const KvNode &, KvVector3 in, KvVector3 &out) override {
    return out = in * amount;
  }
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override { return p = node.point + offset; }
  KvVector3 &Bump(const KvNode &node, KvVector3 &n) override { return n = node.normal + offset; }
};

using MixCompose = PatternTest;

}  // namespace

TEST_F(MixCompose, MixSumsWeightedResults) {
  KvNode node = Hit({1, 2, 3}, {0, 0, 1});
  double v;
  KvVector3 c;
  KvMixPattern *empty = Make<KvMixPattern>("mix", KvArgList());
  EXPECT_EQ(empty->Evaluate(node, 0.7, v), 0.0);
  EXPECT_EQ(empty->Evaluate(node, KvVector3(1, 1, 1), c), KvVector3(0, 0, 0));
  EXPECT_EQ(empty->Displace(node, c), KvVector3(0, 0, 0));
  EXPECT_EQ(empty->Bump(node, c), KvVector3(0, 0, 0));

  Shift a(nullptr, 1.0, {1, 0, 0}), b(nullptr, 3.0, {0, 1, 0});
  KvMixPattern half(nullptr);
  half.MixPattern(&a, 0.5);
  half.MixPattern(&b, 0.5);
  // Every slot gets the mix's own incoming value.
  EXPECT_EQ(half.Evaluate(node, 1.0, v), 0.5 * 2.0 + 0.5 * 4.0);
  EXPECT_EQ(half.Evaluate(node, KvVector3(1, 2, 0), c), KvVector3(2, 4, 0));
  EXPECT_EQ(half.Displace(node, c), KvVector3(1.5, 2.5, 3));
  EXPECT_EQ(half.Bump(node, c), KvVector3(0.5, 0.5, 1));
  KvMixPattern sum(nullptr);
  sum.MixPattern(&a, 1.0);
  sum.MixPattern(&b, 1.0);
  EXPECT_EQ(sum.Displace(node, c), KvVector3(3, 5, 6));
  // A slot without a pattern passes the incoming value through.
  sum.MixPattern(nullptr, -2.0);
  EXPECT_EQ(sum.Evaluate(node, 1.0, v), 2.0 + 4.0 - 2.0);
}

TEST_F(MixCompose, MixParameterForms) {
  long t0 = scene.NewPattern("tint", Args("value", 1.0));
  long t1 = scene.NewPattern("tint", Args("value", 10.0));
  long t2 = scene.NewPattern("tint", Args("value", 100.0));
  KvMixPattern *m =
      Make<KvMixPattern>("mix", Args("mix", Ints({t0, t1, t2}), Floats({1.0, 2.0, 3.0}), "mix", t0,
                                     0.5, "mix", t1, 2L, "mix", t2));
  ASSERT_EQ(m->count, 4);
  EXPECT_EQ(m->patterns[2], scene.GetPattern(t2));
  EXPECT_EQ(m->weights[3], 0.5);
  double v;
  EXPECT_EQ(m->Evaluate(Hit({0, 0, 0}), 0, v), 1 + 20 + 300 + 0.5);
  std::vector<std::string> expected = {"wrong type for \"mix\" parameter",
                                       "wrong type for parameter id", "wrong type for parameter id",
                                       "wrong type for \"mix\" parameter",
                                       "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  for (const std::string &l : locations)
    EXPECT_EQ(l, "KvMixPatternFactory::Create()");

  // A short weight array gives the shorter length; a 33rd slot is refused
  // with one report and nothing is written past the 32.
  messages.clear();
  KvMixPattern *m2 = Make<KvMixPattern>(
      "mix", Args("mix", Ints({t0, t1}), Floats({1.0}), "mix", Ints(std::vector<long>(40, t1)),
                  Floats(std::vector<double>(40, 1.0))));
  EXPECT_EQ(m2->count, 32);
  EXPECT_EQ(m2->Evaluate(Hit({0, 0, 0}), 0, v), 1 + 31 * 10);
  expected = {"weight array shorter than the handle array in \"mix\" parameter",
              "too many patterns in \"mix\" parameter"};
  EXPECT_EQ(messages, expected);
  messages.clear();
  EXPECT_FALSE(m2->MixPattern(scene.GetPattern(t0), 1.0));
  EXPECT_EQ(m2->count, 32);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(locations.back(), "KvMixPattern::MixPattern()");
}

TEST_F(MixCompose, ComposeChainsItsStages) {
  KvNode node = Hit({1, 2, 3}, {0, 0, 1});
  double v;
  KvVector3 c;
  KvComposePattern empty(nullptr);
  EXPECT_EQ(empty.Evaluate(node, 0.7, v), 0.7);
  EXPECT_EQ(empty.Evaluate(node, KvVector3(1, 2, 3), c), KvVector3(1, 2, 3));
  EXPECT_EQ(empty.Displace(node, c), KvVector3(1, 2, 3));
  EXPECT_EQ(empty.Bump(node, c), KvVector3(0, 0, 1));

  Shift a(nullptr, 1.0, {1, 0, 0}), b(nullptr, 3.0, {0, 1, 0});
  KvComposePattern one(nullptr);
  one.ComposePattern(&b);
  EXPECT_EQ(one.Evaluate(node, 0.5, v), 3.5);
  EXPECT_EQ(one.Displace(node, c), KvVector3(1, 3, 3));

  KvComposePattern chain(nullptr);
  chain.ComposePattern(&a);
  chain.ComposePattern(&b);
  chain.ComposePattern(nullptr);
  EXPECT_EQ(chain.Evaluate(node, 0.5, v), 4.5);
  EXPECT_EQ(chain.Evaluate(node, KvVector3(1, 2, 3), c), KvVector3(3, 6, 9));
  // b sees a's point as the hit point and a's normal as the shading normal.
  EXPECT_EQ(chain.Displace(node, c), KvVector3(2, 3, 3));
  EXPECT_EQ(chain.Bump(node, c), KvVector3(1, 1, 1));
  EXPECT_EQ(node.point, KvVector3(1, 2, 3));
  EXPECT_EQ(node.normal, KvVector3(0, 0, 1));
}

TEST_F(MixCompose, ComposeParameterForms) {
  for (double value : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0})
    scene.NewPattern("tint", Args("value", value));
  KvComposePattern *c =
      Make<KvComposePattern>("compose", Args("patterns", 3L, 4L, 5L, "patterns", 1L, "patterns",
                                             Ints({0, 2}), "patterns", 1.5, "patterns"));
  ASSERT_EQ(c->count, 6);
  long expectedChain[] = {3, 4, 5, 1, 0, 2};
  for (long k = 0; k < 6; k++)
    EXPECT_EQ(c->patterns[k], scene.GetPattern(expectedChain[k]));
  std::vector<std::string> expected = {"wrong type for \"patterns\" parameter",
                                       "wrong type for parameter id",
                                       "wrong type for \"patterns\" parameter"};
  EXPECT_EQ(messages, expected);
  for (const std::string &l : locations)
    EXPECT_EQ(l, "KvComposePatternFactory::Create()");

  messages.clear();
  KvComposePattern *full = Make<KvComposePattern>(
      "compose", Args("patterns", Ints(std::vector<long>(30, 0)), "patterns", 1L, 2L, 3L, 4L));
  EXPECT_EQ(full->count, 32);
  EXPECT_EQ(full->patterns[31], scene.GetPattern(2));
  EXPECT_EQ(messages, std::vector<std::string>{"too many patterns in \"patterns\" parameter"});
  EXPECT_FALSE(full->ComposePattern(nullptr));
  EXPECT_EQ(locations.back(), "KvComposePattern::ComposePattern()");
}
