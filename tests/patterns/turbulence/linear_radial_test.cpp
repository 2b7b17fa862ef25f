// "linear-u", "linear-v", "linear-z" and "radial": the worked values under
// both tilings, texture coordinates of a surface, the turbulence against
// the noise sums, the ramp-given flags, "tiling" and a scale of 0 for all
// six types of this family.
#include <cmath>
#include <string>
#include <vector>

#include "foundation/turbulence.h"
#include "patterns/turbulence/angular.h"
#include "patterns/turbulence/directional_displacement.h"
#include "patterns/turbulence/linear.h"
#include "patterns/turbulence/radial.h"
#include "patterns/turbulence/reduction.h"
#include "scene/object.h"
#include "turbulence_fixture.h"

using namespace kvpat;
using namespace kvturb;

namespace {

// A parametric surface that maps (0.2, 0.6) to the texture coordinates
// (0.7, 0.1) and any other (u, v) to (u + 0.5, v); with surface false, an
// object that is none.
class Mapped : public KvObject {
 public:
  explicit Mapped(bool surface_ = true) : KvObject(nullptr), surface(surface_) {}
  unsigned char IsSurface() const override { return surface; }
  void tUVParametrize(double u, double v, double &s, double &t) const override {
    if (u == 0.2 && v == 0.6) {
      s = 0.7;
      t = 0.1;
    } else {
      s = u + 0.5;
      t = v;
    }
  }
  bool surface;
};

struct LinearRadialTest : TurbulenceTest {
  KvNode UV(double u, double v, KvObject *object = nullptr) {
    KvNode node = At({9, -4, 2});
    node.u = u;
    node.v = v;
    node.object = object;
    return node;
  }
};

}  // namespace

TEST_F(LinearRadialTest, LinearUVFollowTheTextureCoordinates) {
  auto *u = Make<KvLinearUPattern>("linear-u", Args());
  auto *v = Make<KvLinearVPattern>("linear-v", Args());
  double out;
  KvVector3 c;
  EXPECT_EQ(u->Evaluate(UV(0.25, 0.75), 2.0, out), 0.5);
  EXPECT_EQ(v->Evaluate(UV(0.25, 0.75), 2.0, out), 1.5);
  EXPECT_EQ(u->Evaluate(UV(0.25, 0.75), KvVector3(1, 0.5, 0), c), KvVector3(0.25, 0.125, 0));
  // A surface's texture coordinates; an object that is none uses u and v.
  Mapped surface, other(false);
  EXPECT_EQ(Value(u, UV(0.2, 0.6, &surface)), 0.7);
  EXPECT_EQ(Value(v, UV(0.2, 0.6, &surface)), 0.1);
  EXPECT_EQ(Value(u, UV(0.2, 0.6, &other)), 0.2);
  EXPECT_EQ(Value(v, UV(0.2, 0.6, &other)), 0.6);
  // Neither the hit point nor the pattern's transform plays a part.
  KvTransform move;
  scene.TransformBegin(move.Translation(KvVector3(0, 0.3, 5)));
  auto *moved = Make<KvLinearVPattern>("linear-v", Args("scale", 0.25));
  scene.TransformEnd();
  KvNode hit = UV(0, 0.375);
  EXPECT_EQ(Value(moved, hit), 1.0);
  moved->SetTiling(1);
  EXPECT_EQ(Value(moved, hit), 0.5);
  hit.point = KvVector3(-3, 8, 1);
  EXPECT_EQ(Value(moved, hit), 0.5);
  // Displacement still runs along the hit's normal: t times the amount.
  KvNode at = UV(0.5, 0);
  at.point = KvVector3(1, 2, 3);
  at.normal = KvVector3(0, 0, 2);
  EXPECT_EQ(u->Displace(at, c), KvVector3(1, 2, 3.05));
}

TEST_F(LinearRadialTest, WorkedPointsUnderBothTilings) {
  struct {
    const char *type;
    KvVector3 point;
    double scale, clamped, wrapped;
  } cases[] = {
      {"linear-z", {5, -3, 0.25}, 1, 0.25, 0.25},
      {"linear-z", {0, 0, 1.25}, 1, 1.0, 0.25},
      {"linear-z", {0, 0, -0.25}, 1, 0.0, 0.75},
      {"linear-z", {0, 0, 1}, 1, 1.0, 1.0},
      {"linear-z", {0, 0, -2}, 1, 0.0, 0.0},
      {"linear-z", {7, 7, 1.5}, 2, 0.75, 0.75},
      {"radial", {0.3, 0.4, 0}, 1, 0.5, 0.5},
      {"radial", {0, 0, 3}, 1, 1.0, 0.0},
      {"radial", {0, 2.5, 0}, 1, 1.0, 0.5},
      {"radial", {0, 0, 1}, 1, 1.0, 1.0},
      {"radial", {0, 0, 1}, 2, 0.5, 0.5},
      {"radial", {0, 0, 0}, 1, 0.0, 0.0},
      // Far past the 32-bit range the wrap keeps the fraction.
      {"radial", {0, 0, 3e9 + 0.25}, 1, 1.0, 0.25},
      {"linear-z", {0, 0, -(3e9 + 0.25)}, 1, 0.0, 0.75},
  };
  for (const auto &c : cases) {
    for (long tiling : {0L, 1L, 5L, -1L}) {
      KvPattern *p = Make(c.type, Args("tiling", tiling, "scale", c.scale));
      EXPECT_NEAR(Value(p, At(c.point)), tiling == 0 ? c.clamped : c.wrapped, 1e-15)
          << c.type << " " << c.point.z << " tiling " << tiling;
    }
  }
  // Incoming value and colour are scaled by t; the displacement is t times
  // the depth amount along the unit normal.
  KvPattern *radial = Make("radial", Args());
  double v;
  KvVector3 c;
  EXPECT_NEAR(radial->Evaluate(At({0.3, 0.4, 0}), 2.0, v), 1.0, 1e-15);
  radial->Evaluate(At({0.3, 0.4, 0}), KvVector3(1, 0.5, 0), c);
  EXPECT_NEAR(c.x, 0.5, 1e-15);
  EXPECT_NEAR(c.y, 0.25, 1e-15);
  EXPECT_EQ(c.z, 0.0);
  radial->Displace(At({0.3, 0.4, 0}, {0, 0, 2}), c);
  EXPECT_NEAR(c.z, 0.05, 1e-17);
  EXPECT_EQ(c.x, 0.3);
}

// At a non-zero amount the point is pushed by the noise: the vector sum
// for the linear types (all octaves for linear-u and linear-v, the
// footprint's limit for linear-z), the scalar sum for radial.
TEST_F(LinearRadialTest, TurbulenceAgainstTheNoiseSums) {
  const KvArgList args =
      Args("turbulence.amount", 0.4, "turbulence.frequency", 1.5, "turbulence.omega", 0.6,
           "turbulence.lambda", 2.5, "turbulence.octaves", 4L, "scale", 2.0, "tiling", 1L);
  auto *lu = Make<KvLinearUPattern>("linear-u", args);
  auto *lv = Make<KvLinearVPattern>("linear-v", args);
  auto *lz = Make<KvLinearZPattern>("linear-z", args);
  auto *radial = Make<KvRadialPattern>("radial", args);
  auto sums = [&](double octaves) {
    for (KvVector3 q : {KvVector3(0.3, 1.7, -2.2), KvVector3(-5.1, 0.4, 3.3)}) {
      KvVector3 p = q * 0.5, d;
      Turbulence(p * 1.5, d, 0.6, 2.5, octaves, 1.0);
      EXPECT_NEAR(Value(lz, At(q)), KvTurbulenceWrap(p.z + 0.4 * d.z), 1e-12);
      double r = p.Length() + 0.4 * Turbulence(p * 1.5, 0.6, 2.5, octaves, 1.0);
      EXPECT_NEAR(Value(radial, At(q)), KvTurbulenceWrap(r), 1e-12);
      // u and v as the point: (u / scale, v / scale, 0), full octaves.
      KvNode node = At(q);
      node.u = q.x;
      node.v = q.y;
      KvVector3 uv(q.x * 0.5, q.y * 0.5, 0), e;
      Turbulence(uv * 1.5, e, 0.6, 2.5, 4.0, 1.0);
      EXPECT_NEAR(Value(lu, node), KvTurbulenceWrap(uv.x + 0.4 * e.x), 1e-12);
      EXPECT_NEAR(Value(lv, node), KvTurbulenceWrap(uv.y + 0.4 * e.y), 1e-12);
    }
  };
  sums(4.0);
  // Footprint 0.08 at a footprint factor of 1 / 2: ln 12.5 / ln 2.5 octaves
  // (about 2.76) for linear-z and radial only.
  Footprint(0.08);
  for (KvPattern *p : {static_cast<KvPattern *>(lu), static_cast<KvPattern *>(lv),
                       static_cast<KvPattern *>(lz), static_cast<KvPattern *>(radial)})
    p->Init();
  sums(std::log(12.5) / std::log(2.5));
  // From a footprint of 0.5 on: no octave, the plain coordinate.
  Footprint(1.0);
  EXPECT_NEAR(Value(lz, At({0, 0, 0.6})), 0.3, 1e-15);
  EXPECT_NEAR(Value(radial, At({0, 0, 0.6})), 0.3, 1e-15);
  // linear-u with octaves 0: a zero vector, t is the plain coordinate.
  lu->SetTurbulence(0.4, 1.5, 0.6, 2.5, 0);
  EXPECT_EQ(Value(lu, UV(0.3, 0)), 0.15);
}

TEST_F(LinearRadialTest, RampGivenFlags) {
  for (const char *type : {"linear-u", "linear-v", "linear-z", "radial"}) {
    SCOPED_TRACE(type);
    // t = 0.6 for each: the point (0, 0, 0.6), and 0.6 as u and v.
    KvNode node = At({0, 0, 0.6}, {0, 0, 1});
    node.u = 0.6;
    node.v = 0.6;
    // Colour keys alone: the value and the displacement still follow t.
    KvPattern *p =
        Make(type, Args("color", 0.0, KvVector3(0, 0, 0), KvVector3(0, 0, 0), 1.0,
                        KvVector3(1, 0, 0), KvVector3(1, 0, 0), "value", KvArgType(KvArgList())));
    double v;
    KvVector3 c, d;
    const double t = 0.6;
    EXPECT_NEAR(p->Evaluate(node, 1.0, v), t, 1e-15);
    EXPECT_NEAR(p->Evaluate(node, KvVector3(1, 1, 1), c).x, t, 1e-15);
    EXPECT_EQ(c.y, 0.0);
    EXPECT_NEAR(p->Displace(node, d).z, 0.6 + 0.1 * t, 1e-15);
    // A value key: the value ramp from then on.
    Make(type, Args("value", 0.0, 0.5, 0.5))->Evaluate(node, 1.0, v);
    EXPECT_EQ(v, 0.5);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(LinearRadialTest, FactoriesDefaultsAndTiling) {
  struct Type {
    const char *name, *location;
  } types[] = {{"linear-u", "KvLinearUPatternFactory::Create()"},
               {"linear-v", "KvLinearVPatternFactory::Create()"},
               {"linear-z", "KvLinearZPatternFactory::Create()"},
               {"radial", "KvRadialPatternFactory::Create()"}};
  auto fields = [](KvPattern *p, KvTurbulenceScheme *&s, double &amount, double &frequency,
                   long &tiling) {
    if (auto *u = dynamic_cast<KvLinearUPattern *>(p))
      s = &u->scheme, amount = u->amount, frequency = u->frequency, tiling = u->tiling;
    else if (auto *v = dynamic_cast<KvLinearVPattern *>(p))
      s = &v->scheme, amount = v->amount, frequency = v->frequency, tiling = v->tiling;
    else if (auto *z = dynamic_cast<KvLinearZPattern *>(p))
      s = &z->scheme, amount = z->amount, frequency = z->frequency, tiling = z->tiling;
    else if (auto *r = dynamic_cast<KvRadialPattern *>(p))
      s = &r->scheme, amount = r->amount, frequency = r->frequency, tiling = r->tiling;
  };
  for (const Type &type : types) {
    SCOPED_TRACE(type.name);
    KvTurbulenceScheme *s = nullptr;
    double amount = -1, frequency = -1;
    long tiling = -1;
    fields(Make(type.name, Args()), s, amount, frequency, tiling);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flagged);
    EXPECT_EQ(amount, 0.0);
    EXPECT_EQ(frequency, 1.0);
    EXPECT_EQ(s->omega, 0.5);
    EXPECT_EQ(s->lambda, 2.0);
    EXPECT_EQ(s->octaves, 6);
    EXPECT_EQ(s->scale, 1.0);
    EXPECT_EQ(s->depthAmount, 0.1);
    EXPECT_EQ(tiling, 0);

    fields(Make(type.name, Args("tiling", 3L, "turbulence.amount", 0.25, "turbulence.frequency",
                                2.0, "turbulence.omega", 0.4, "turbulence.lambda", 3.0,
                                "turbulence.octaves", 2L, "depth", 0.3)),
           s, amount, frequency, tiling);
    EXPECT_EQ(tiling, 3);
    EXPECT_EQ(amount, 0.25);
    EXPECT_EQ(frequency, 2.0);
    EXPECT_EQ(s->omega, 0.4);
    EXPECT_EQ(s->lambda, 3.0);
    EXPECT_EQ(s->octaves, 2);
    EXPECT_EQ(s->depthAmount, 0.3);
    EXPECT_EQ(s->depthGiven, 0);
    EXPECT_TRUE(messages.empty());

    // "tiling" takes an int only; the float is then read as a name.
    fields(Make(type.name, Args("tiling", 1.0, "scale", 2.0)), s, amount, frequency, tiling);
    EXPECT_EQ(tiling, 0);
    EXPECT_EQ(s->scale, 2.0);
    Make(type.name, Args("scale", 2.0, "tiling"));
    EXPECT_EQ(messages, (std::vector<std::string>{"wrong type for \"tiling\" parameter",
                                                  "wrong type for parameter id",
                                                  "wrong type for \"tiling\" parameter"}));
    for (const std::string &l : locations)
      EXPECT_EQ(l, type.location);
    messages.clear();
    locations.clear();
  }
}

// A scale of 0 (and settings that make the point non-finite) never reach
// the noise, and every result is finite, before and after Init.
TEST_F(LinearRadialTest, ScaleZeroGivesFiniteValues) {
  std::vector<KvPattern *> patterns;
  for (const char *type :
       {"angular", "directional-displacement", "linear-u", "linear-v", "linear-z", "radial"})
    for (double amount : {0.0, 0.5})
      for (long tiling : {0L, 1L}) {
        KvArgList args = Args("scale", 0.0, "turbulence.amount", amount, "value", 0.0, 0.0, 0.0,
                              1.0, 1.0, 1.0, "depth", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
        if (std::string(type).rfind("linear", 0) == 0 || std::string(type) == "radial")
          args.Add(KvArgType("tiling")), args.Add(KvArgType(tiling));
        patterns.push_back(Make(type, args));
      }
  EXPECT_TRUE(messages.empty());
  for (double r : {0.0, 0.01}) {
    Footprint(r);
    for (bool init : {false, true})
      for (KvPattern *p : patterns) {
        if (init)
          p->Init();
        for (KvVector3 q : {KvVector3(0, 0, 0), KvVector3(0.3, -2, 5)}) {
          KvNode node = At(q);
          node.origin = KvVector3(1, 1, 1);
          node.u = q.y;
          node.v = q.z;
          double v;
          KvVector3 c, d;
          p->Evaluate(node, 1.0, v);
          p->Evaluate(node, KvVector3(1, 1, 1), c);
          p->Displace(node, d);
          EXPECT_TRUE(std::isfinite(v));
          EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
          EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        }
      }
  }
}
