// "identity" passes everything through; "tint" answers its constants.
#include "pattern_fixture.h"
#include "patterns/framework/identity.h"
#include "patterns/framework/tint.h"

using namespace kvpat;

namespace {
using IdentityTint = PatternTest;
}

TEST_F(IdentityTint, IdentityPassesThroughWhateverItsList) {
  for (const KvArgList &args : {KvArgList(), Args(3L, "anything", 2.0, "value")}) {
    KvPattern *p = Make<KvIdentityPattern>("identity", args);
    KvNode node = Hit({1, 2, 3}, {0, 1, 0});
    double v;
    KvVector3 c, q, n;
    EXPECT_EQ(p->Evaluate(node, 0.7, v), 0.7);
    EXPECT_EQ(p->Evaluate(node, KvVector3(0.1, 0.2, 0.3), c), KvVector3(0.1, 0.2, 0.3));
    EXPECT_EQ(p->Displace(node, q), KvVector3(1, 2, 3));
    EXPECT_EQ(p->Bump(node, n), KvVector3(0, 1, 0));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(IdentityTint, TintAnswersItsConstants) {
  KvNode node = Hit({1, 2, 3}, {0, 1, 0});
  double v;
  KvVector3 c, q, n;

  KvPattern *plain = Make("tint", KvArgList());
  EXPECT_EQ(plain->Evaluate(node, 0.7, v), 0.0);
  EXPECT_EQ(plain->Evaluate(node, KvVector3(1, 1, 1), c), KvVector3(0, 0, 0));

  KvPattern *orange = Make("tint", Args("color", KvVector3(1, 0.5, 0)));
  for (const KvVector3 &in : {KvVector3(0, 0, 0), KvVector3(0.3, 2, -1)})
    EXPECT_EQ(orange->Evaluate(node, in, c), KvVector3(1, 0.5, 0));
  EXPECT_EQ(orange->Evaluate(node, 0.7, v), 0.0);

  KvPattern *both = Make("tint", Args("value", 0.25, "color", KvVector3(0, 0, 1), "value", 0.5));
  EXPECT_EQ(both->Evaluate(node, 0.7, v), 0.5);
  EXPECT_EQ(both->Displace(node, q), KvVector3(1, 2, 3));
  EXPECT_EQ(both->Bump(node, n), KvVector3(0, 1, 0));
  EXPECT_TRUE(messages.empty());
}
