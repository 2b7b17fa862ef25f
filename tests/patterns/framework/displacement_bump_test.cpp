// "displacement" (three types) and "bump" over it: offsets along the unit
// normal or by colour, the unmoved point of "bump", and the factories.
#include <cmath>

#include "pattern_fixture.h"
#include "patterns/framework/bump.h"
#include "patterns/framework/displacement.h"

using namespace kvpat;

namespace {

using DisplacementBump = PatternTest;

void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(DisplacementBump, DisplacementTypes) {
  struct {
    const char *type;
    double value;
    KvVector3 color, normal, offset;
  } cases[] = {
      {"numeric-as-displacement", 1, {}, {0, 0, 1}, {0, 0, 0.1}},
      {"numeric-as-displacement", 0, {}, {0, 0, 1}, {0, 0, 0}},
      {"numeric-as-displacement", -1, {}, {0, 0, 1}, {0, 0, -0.1}},
      {"numeric-as-displacement", 1, {}, {0, 0, 2}, {0, 0, 0.1}},
      {"numeric-as-displacement", 5, {}, {0, 0, 0}, {0, 0, 0}},
      {"color-as-displacement", 0, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}},
      {"color-as-displacement", 0, {1, 1, 2}, {0, 0, 4}, {0, 0, 0.2}},
      {"color-as-displacement", 0, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},
      {"color-as-perturbation", 0, {1, 0, 0}, {0, 0, 1}, {0.1, 0, 0}},
      {"color-as-perturbation", 0, {1, 0, 0}, {0, 7, 0}, {0.1, 0, 0}},
  };
  for (const auto &k : cases) {
    long sub = scene.NewPattern("tint", Args("value", k.value, "color", k.color));
    KvPattern *d = Make("displacement", Args("pattern", sub, "type", k.type));
    KvVector3 p;
    ExpectNear(d->Displace(Hit({1, 2, 3}, k.normal), p), KvVector3(1, 2, 3) + k.offset);
  }
  // The sub-pattern gets 1.0 or white; a missing one acts like that too.
  long identity = scene.NewPattern("identity", KvArgList());
  KvNode node = Hit({1, 2, 3}, {0, 3, 0});
  KvVector3 p;
  ExpectNear(Make("displacement", Args("pattern", identity, "depth", 0.5))->Displace(node, p),
             KvVector3(1, 2.5, 3));
  ExpectNear(Make("displacement", Args("type", "color-as-perturbation"))->Displace(node, p),
             KvVector3(1.1, 2.1, 3.1));
  // Evaluate passes through, Bump is the shading normal; an unknown type
  // value leaves the point (3: the only one the type can hold beyond its
  // three names).
  KvDisplacementPattern *d = Make<KvDisplacementPattern>("displacement", KvArgList());
  double v;
  EXPECT_EQ(d->Evaluate(node, 0.3, v), 0.3);
  EXPECT_EQ(d->Bump(node, p), KvVector3(0, 3, 0));
  d->SetType(static_cast<KvDisplacementPatternType>(3));
  EXPECT_EQ(d->Displace(node, p), KvVector3(1, 2, 3));
  EXPECT_TRUE(messages.empty());
}

TEST_F(DisplacementBump, DisplacementFactory) {
  KvDisplacementPattern *d = Make<KvDisplacementPattern>(
      "displacement", Args("type", "color-as-displacement", "type", "Color-as-perturbation", "type",
                           2L, "depth", 1L, "depth", 0.25));
  EXPECT_EQ(d->type, KV_COLOR_AS_DISPLACEMENT);
  EXPECT_EQ(d->depth, 0.25);
  std::vector<std::string> expected = {
      "wrong type for \"type\" parameter", "wrong type for parameter id",
      "wrong type for \"depth\" parameter", "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  for (const std::string &l : locations)
    EXPECT_EQ(l, "KvDisplacementPatternFactory::Create()");
  messages.clear();
  locations.clear();
  Make("bump", Args("pattern", 0.5));
  EXPECT_EQ(messages, (std::vector<std::string>{"wrong type for \"pattern\" parameter",
                                                "wrong type for parameter id"}));
  EXPECT_EQ(locations[0], "KvBumpPatternFactory::Create()");
}

TEST_F(DisplacementBump, BumpTurnsTheNormalAndKeepsThePoint) {
  KvNode node = Hit({0.5, 0, 0}, {0, 0, 1});
  KvVector3 n, p;
  KvBumpPattern *bare = Make<KvBumpPattern>("bump", KvArgList());
  EXPECT_EQ(bare->Bump(node, n), KvVector3(0, 0, 1));
  EXPECT_EQ(bare->Displace(node, p), KvVector3(0.5, 0, 0));

  // A displacement by the height x: the surface z = 0.1 x has the normal
  // along (-0.1, 0, 1).
  struct Height : KvPattern {
    Height() : KvPattern(nullptr) {}
    double &Evaluate(const KvNode &node, double, double &out) override {
      return out = node.point.x;
    }
  } height;
  KvDisplacementPattern displacement(nullptr);
  displacement.SetPattern(&height);
  KvBumpPattern bump(nullptr);
  bump.SetPattern(&displacement);
  bump.Bump(node, n);
  // Unit length off a parametric surface too, ready to be mixed.
  EXPECT_NEAR(n.Length(), 1.0, 1e-12);
  KvVector3 want(-0.1, 0, 1);
  want.Normalize();
  ExpectNear(n, want, 1e-6);
  EXPECT_EQ(bump.Displace(node, p), KvVector3(0.5, 0, 0));
  EXPECT_EQ(node.normal, KvVector3(0, 0, 1));
}
