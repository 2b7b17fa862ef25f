// "projection": plane, sphere and cylinder coordinates handed to the
// sub-pattern on a copy of the hit without its object, and the factory.
#include <cmath>

#include "pattern_fixture.h"
#include "patterns/framework/projection.h"
#include "scene/object.h"

using namespace kvpat;

namespace {

// Keeps the last hit it was asked about and answers with its u and v.
struct Recorder : KvPattern {
  Recorder() : KvPattern(nullptr) {}
  KvNode seen;
  double &Evaluate(const KvNode &node, double in, double &out) override {
    seen = node;
    out = in + node.u;
    return out;
  }
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override {
    seen = node;
    out = KvVector3(node.u, node.v, in.z);
    return out;
  }
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override {
    seen = node;
    point = node.point + KvVector3(node.u, node.v, 0);
    return point;
  }
};

struct Case {
  long type;
  KvVector3 p;
  double u, v;
};

using ProjectionTest = PatternTest;

}  // namespace

TEST(Projection, CoordinatesOfEachType) {
  KvProjectionPattern pattern(nullptr);
  Case cases[] = {
      {KvProjectionPattern::PLANE, {0, 0, 7}, 0.5, 0.5},
      {KvProjectionPattern::PLANE, {1, 1, 0}, 1.0, 1.0},
      {KvProjectionPattern::PLANE, {-1, -1, 0}, 0.0, 0.0},
      {KvProjectionPattern::PLANE, {3, 0, 0}, 0.0, 0.5},
      {KvProjectionPattern::SPHERE, {1, 0, 0}, 0.0, 0.5},
      {KvProjectionPattern::SPHERE, {0, 0, 1}, 0.25, 0.5},
      {KvProjectionPattern::SPHERE, {0, 0, -1}, 0.75, 0.5},
      // On the polar axis u is 0.
      {KvProjectionPattern::SPHERE, {0, 2, 0}, 0.0, 0.0},
      {KvProjectionPattern::SPHERE, {0, -2, 0}, 0.0, 1.0},
      {KvProjectionPattern::CYLINDER, {-2, 0.5, 0}, 0.5, 0.75},
      {KvProjectionPattern::CYLINDER, {0, 0.5, -1}, 0.75, 0.75},
      {KvProjectionPattern::CYLINDER, {0, 0.5, 0}, 0.0, 0.75},
      {5, {0.3, 0.4, 0.5}, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    pattern.SetType(c.type);
    double u, v;
    pattern.Project(Hit(c.p), u, v);
    EXPECT_NEAR(u, c.u, 1e-15) << c.type << " " << c.p.x << " " << c.p.y << " " << c.p.z;
    EXPECT_NEAR(v, c.v, 1e-15) << c.type << " " << c.p.x << " " << c.p.y << " " << c.p.z;
  }

  // Half the angle span: the sphere's u runs twice from 0 to 1 around it.
  pattern.SetType(KvProjectionPattern::SPHERE);
  pattern.SetUAngle(M_PI);
  double u1, u2, v;
  pattern.Project(Hit({0, 0, 1}), u1, v);
  pattern.Project(Hit({0, 0, -1}), u2, v);
  EXPECT_NEAR(u1, 0.5, 1e-15);
  EXPECT_NEAR(u2, 0.5, 1e-15);

  // Other axes: the plane uses z and x.
  pattern.SetType(KvProjectionPattern::PLANE);
  pattern.SetXYZ(2, 0, 1);
  pattern.Project(Hit({0.5, 9, -0.5}), u1, v);
  EXPECT_EQ(u1, 0.25);
  EXPECT_EQ(v, 0.75);
}

TEST_F(ProjectionTest, SubPatternSeesTheProjectedHitWithoutObject) {
  Recorder recorder;
  KvProjectionPattern *projection = Make<KvProjectionPattern>("projection", KvArgList());
  projection->SetPattern(&recorder);
  KvObject object(nullptr);
  KvNode node = Hit({0, 0, 7}, {0, 0, 1}, 0.9, 0.1);
  node.object = &object;
  node.channel = 3;
  const KvNode before = node;

  double value;
  KvVector3 colour, point;
  EXPECT_EQ(projection->Evaluate(node, 1.0, value), 1.5);
  EXPECT_EQ(projection->Evaluate(node, KvVector3(0, 0, 4), colour), KvVector3(0.5, 0.5, 4));
  EXPECT_EQ(projection->Displace(node, point), KvVector3(0.5, 0.5, 7));
  EXPECT_EQ(recorder.seen.object, nullptr);
  EXPECT_EQ(recorder.seen.channel, 3);
  EXPECT_EQ(recorder.seen.point, KvVector3(0, 0, 7));
  // The caller's record is untouched.
  EXPECT_EQ(node.object, &object);
  EXPECT_EQ(node.u, before.u);
  EXPECT_EQ(node.v, before.v);
  KvVector3 normal;
  EXPECT_EQ(projection->Bump(Hit({}, {0, 2, 0}), normal), KvVector3(0, 2, 0));
}

TEST_F(ProjectionTest, PatternSpaceFollowsTheTransform) {
  KvTransform move;
  move.Translation(KvVector3(10, 0, 0));
  scene.TransformBegin(move);
  KvProjectionPattern *projection = Make<KvProjectionPattern>("projection", KvArgList());
  scene.TransformEnd();
  double u, v;
  projection->Project(Hit({10.5, -0.5, 0}), u, v);
  EXPECT_EQ(u, 0.75);
  EXPECT_EQ(v, 0.25);
}

TEST_F(ProjectionTest, WithoutSubPatternPassesThrough) {
  KvPattern *projection = Make("projection", Args("type", "cylinder"));
  KvNode node = Hit({1, 2, 3});
  double value;
  KvVector3 colour, point;
  EXPECT_EQ(projection->Evaluate(node, 0.3, value), 0.3);
  EXPECT_EQ(projection->Evaluate(node, KvVector3(0.1, 0.2, 0.3), colour), KvVector3(0.1, 0.2, 0.3));
  EXPECT_EQ(projection->Displace(node, point), KvVector3(1, 2, 3));
}

TEST_F(ProjectionTest, FactoryParameters) {
  long sub = scene.NewPattern("tint", KvArgList());
  KvProjectionPattern *p =
      Make<KvProjectionPattern>("projection", Args("pattern", sub, "type", "sphere", "axes", "z",
                                                   "x", "y", "u-angle", 1.5, "v-angle", 2.5));
  EXPECT_EQ(p->pattern, scene.GetPattern(sub));
  EXPECT_EQ(p->type, KvProjectionPattern::SPHERE);
  EXPECT_EQ(p->axes[0], 2);
  EXPECT_EQ(p->axes[1], 0);
  EXPECT_EQ(p->axes[2], 1);
  EXPECT_EQ(p->uAngle, 1.5);
  EXPECT_EQ(p->vAngle, 2.5);
  EXPECT_TRUE(messages.empty());

  p = Make<KvProjectionPattern>("projection", Args("axes", "x", "w", "y", "type", 9L));
  EXPECT_EQ(p->axes[0], 0);
  EXPECT_EQ(p->axes[1], 1);
  EXPECT_EQ(p->axes[2], 1);
  EXPECT_EQ(p->type, 9);

  p = Make<KvProjectionPattern>("projection", Args("type", "cylinder", "type", "cone", "axes", "z",
                                                   "x", 1L, "pattern", 4L, "u-angle", 2L));
  EXPECT_EQ(p->type, KvProjectionPattern::CYLINDER);
  EXPECT_EQ(p->axes[0], 0);
  EXPECT_EQ(p->pattern, nullptr);
  EXPECT_EQ(p->uAngle, 6.283185307179586);
  std::vector<std::string> expected = {"unknown type",
                                       "wrong type for \"axes\" parameter",
                                       "unknown parameter z\n",
                                       "unknown parameter x\n",
                                       "wrong type for parameter id",
                                       "bad pattern handle 4 for \"pattern\" parameter",
                                       "wrong type for \"u-angle\" parameter",
                                       "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(locations.back(), "KvProjectionPatternFactory::Create()");
}
