// The ambient light: its constant or patterned colour, and the factory's
// "color" forms and reports.
#include "lights/ambient.h"

#include "patterns/framework/pattern.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

namespace {

// Colour pattern that answers the point it is asked at, scaled by the
// incoming colour's red.
class PointPattern : public KvPattern {
 public:
  using KvPattern::KvPattern;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override {
    seen = node;
    incoming = in;
    out = node.point * in.x;
    return out;
  }
  KvNode seen;
  KvVector3 incoming;
};

KvVector3 Sample(KvLight *light, KvVector3 p) {
  KvVector3 out(9, 9, 9);
  light->Emit(nullptr, p, out, 0, 1, 0);
  return out;
}

}  // namespace

TEST(AmbientLightTest, ConstantColourEverywhere) {
  LightScene s;
  KvAmbientLight *white = s.Get<KvAmbientLight>(s.Light("ambient", List({})));
  KvAmbientLight *blue =
      s.Get<KvAmbientLight>(s.Light("ambient", List({"color", KvVector3(0.2, 0.2, 0.3)})));
  ASSERT_NE(white, nullptr);
  EXPECT_TRUE(reports.empty());
  // An opaque ball between changes nothing: the light is never shadowed.
  Recorder &m = *new Recorder(&s.scene, 0.0);
  s.Add(new Ball(&s.scene, KvVector3(0, 0, 0), 1, &m));
  s.scene.Initialize();
  for (KvVector3 p : {KvVector3(0, 0, 0), KvVector3(100, -3, 7)}) {
    EXPECT_EQ(Sample(white, p), KvVector3(1, 1, 1));
    EXPECT_EQ(Sample(blue, p), KvVector3(0.2, 0.2, 0.3));
  }
  EXPECT_EQ(m.shadows, 0);
  EXPECT_EQ(white->HasDirection(), 0);
  EXPECT_EQ(white->HasShadows(), 0);
  EXPECT_EQ(white->HasPosition(), 0);
  EXPECT_EQ(white->IntersectBox(KvVector3(50, 50, 50), KvVector3(51, 51, 51)), 1);
  // No energy: the photon budget of the other lights is untouched.
  double e = 0;
  white->GetProperty((char *)"energy", e);
  EXPECT_EQ(e, 0);
}

TEST(AmbientLightTest, PatternSeesTheColourAndThePoint) {
  LightScene s;
  PointPattern *pattern = new PointPattern(&s.scene);
  s.scene.GetInternal()->patterns.Add(pattern);
  KvAmbientLight *plain = s.Get<KvAmbientLight>(s.Light("ambient", List({"color", 0L})));
  KvAmbientLight *tinted =
      s.Get<KvAmbientLight>(s.Light("ambient", List({"color", KvVector3(2, 0, 0), "color", 0L})));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(Sample(plain, KvVector3(1, 2, 3)), KvVector3(1, 2, 3));
  EXPECT_EQ(pattern->incoming, KvVector3(1, 1, 1));
  EXPECT_EQ(pattern->seen.geometricPoint, KvVector3(1, 2, 3));
  EXPECT_EQ(pattern->seen.object, nullptr);
  EXPECT_EQ(pattern->seen.normal, KvVector3(0, 0, 0));
  EXPECT_EQ(Sample(tinted, KvVector3(1, 2, 3)), KvVector3(2, 4, 6));
  // Back to the constant colour.
  tinted->SetColor(static_cast<KvPattern *>(nullptr));
  EXPECT_EQ(Sample(tinted, KvVector3(1, 2, 3)), KvVector3(2, 0, 0));
}

TEST(AmbientFactoryTest, WrongKindsAndBadHandles) {
  struct Case {
    KvArgList list;
    std::vector<std::string> messages;
  } cases[] = {
      {List({"color", 0.5}), {"wrong type for \"color\" parameter", "wrong type for parameter id"}},
      {List({"color", 7L}), {"bad pattern handle 7 for \"color\" parameter"}},
      {List({"color", -1L}), {"bad pattern handle -1 for \"color\" parameter"}},
      {List({"colour", KvVector3(0, 0, 0)}),
       {"unknown parameter colour\n", "wrong type for parameter id"}},
      {List({"color"}), {"wrong type for \"color\" parameter"}},
  };
  for (const Case &c : cases) {
    LightScene s;
    KvAmbientLight *light = s.Get<KvAmbientLight>(s.scene.NewLight("ambient", c.list));
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(Messages(), c.messages);
    for (const Report &r : reports) {
      EXPECT_EQ(r.location, "KvAmbientLightFactory::Create()");
      EXPECT_EQ(r.level, 1);
    }
    // Nothing applied: the default white, no pattern.
    EXPECT_EQ(light->GetPattern(), nullptr);
    EXPECT_EQ(Sample(light, KvVector3(0, 0, 0)), KvVector3(1, 1, 1));
  }
}
