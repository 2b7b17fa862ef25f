// The "sphere": worked hits, regions, all-hits, containment, bounds,
// parametrisation, projection and the factory's reading and reports.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "objects/primitives/sphere.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

KvRay Ray(KvVector3 o, KvVector3 d) { return KvRay(o, d); }


// v at unit length, also where its squares overflow.
KvVector3 Unit(KvVector3 v) {
  v *= 1.0 / KvLargestMagnitude(v);
  return v.Normalize();
}

struct SphereTest : ::testing::Test {
  CollectingScene s;
  KvSphere *Make(const KvArgList &args = KvArgList()) { return s.New<KvSphere>("sphere", args); }
};

}  // namespace

TEST_F(SphereTest, WorkedHitsOfTheDefaultSphere) {
  KvSphere *sphere = Make();
  ASSERT_NE(nullptr, sphere);
  struct Case {
    KvVector3 o, d, point;
    double tmin, tmax, t, u, v;
  } cases[] = {
      {{0, 0, -5}, {0, 0, 1}, {0, 0, -1}, 1e-6, 1e10, 4, 0, 0},
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, 1e-6, 1e10, 1, 0, 1},
      {{0, 0, -5}, {0, 0, 1}, {0, 0, -1}, 4, 4, 4, 0, 0},  // tmin = tmax = root
      {{5, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 1e-6, 1e10, 4, 0, 0.5},
      {{0, 5, 0}, {0, -1, 0}, {0, 1, 0}, 1e-6, 1e10, 4, 0.25, 0.5},
      {{-5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, 1e-6, 1e10, 4, 0.5, 0.5},
      {{0, -5, 0}, {0, 1, 0}, {0, -1, 0}, 1e-6, 1e10, 4, 0.75, 0.5},
  };
  for (const Case &c : cases) {
    KvNode node;
    ASSERT_TRUE(sphere->Intersect(Ray(c.o, c.d), node, c.tmin, c.tmax));
    EXPECT_DOUBLE_EQ(c.t, node.distance);
    ExpectNear(c.point, node.point);
    ExpectNear(c.point, node.geometricNormal);
    ExpectNear(c.point, node.normal);
    EXPECT_NEAR(c.u, node.u, 1e-12);
    EXPECT_NEAR(c.v, node.v, 1e-12);
    EXPECT_EQ(sphere, node.object);
    EXPECT_EQ(nullptr, node.primitive);
    ExpectNear(c.o, node.origin);
  }
  KvNode node;
  EXPECT_FALSE(sphere->Intersect(Ray({0, 0, -5}, {0, 0, 1}), node, 0, 3));
  EXPECT_FALSE(sphere->Intersect(Ray({0, 0, -5}, {1, 0, 0}), node, 0, 1e10));
  // Behind the origin and the far root beyond tmax.
  EXPECT_FALSE(sphere->Intersect(Ray({0, 0, 5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_FALSE(sphere->Intersect(Ray({0, 0, 0}, {0, 0, 1}), node, 1e-6, 0.5));
}

TEST_F(SphereTest, VouchesForAFiniteParametricNormalOnlyWhereItIsOne) {
  // Whether the parametric normal at a hit's (u, v), pending or resolved,
  // has finite components: every vouched normal must be finite, and plain,
  // moved and scaled spheres are vouched for on every hit.  A transform
  // whose normal matrix could overflow, and parameters out of the domain
  // or NaN, are not.
  KvTransform move;
  move.Translation(KvVector3(0.3, -1.7, 2.25));
  KvTransform scale;
  scale.Scaling(KvVector3(1.5, 0.75, 2.0));
  KvTransform huge;
  huge.Scaling(KvVector3(1e-302, 1e-302, 1e-302));
  KvSphere *plain = Make(List({"radius", 1.3}));
  s.scene.TransformBegin(move * scale);
  KvSphere *scaled = Make();
  s.scene.TransformEnd();
  s.scene.TransformBegin(huge);
  KvSphere *tiny = Make(List({"radius", 1e302}));
  s.scene.TransformEnd();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> any(-1.0, 1.0);
  long vouched = 0;
  for (KvSphere *sphere : {plain, scaled}) {
    for (int i = 0; i < 100; ++i) {
      KvVector3 o(4 * any(rng), 4 * any(rng), 4 * any(rng));
      KvVector3 at(0.3 + any(rng), -1.7 + any(rng), 2.25 + any(rng));
      for (bool defer : {false, true}) {
        KvFreshNodeStore store;
        KvNode &node = store.Node();
        bool hit;
        {
          KvDeferUV deferred;
          KvDeferUV::on = defer;
          hit = sphere->Intersect(Ray(o, at - o), node, 1e-6, 1e10);
        }
        if (!hit)
          continue;
        bool finite = sphere->ParametricNormalIsFinite(node);
        EXPECT_TRUE(finite);
        node.ResolveUV();
        KvVector3 n;
        sphere->NParametrize(node.u, node.v, n);
        if (finite) {
          ++vouched;
          EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
        }
      }
    }
  }
  EXPECT_GT(vouched, 100);
  struct Case {
    unsigned char pending;
    double u, v;
    bool finite;
  } cases[] = {{0, 0.0, 1.0, true},      {0, 1.0, 0.0, true},   {0, -0.25, 0.5, false},
               {0, 0.5, 1.5, false},     {0, NAN, 0.5, false},  {1, -1.0, 1.0, true},
               {2, 1.0, -1.0, true},     {1, -1.5, 0.0, false}, {2, 0.0, NAN, false},
               {0, 0.5, HUGE_VAL, false}};
  for (const Case &c : cases) {
    KvNode node;
    node.uvPending = c.pending;
    node.u = c.u;
    node.v = c.v;
    EXPECT_EQ(c.finite, plain->ParametricNormalIsFinite(node)) << c.u << " " << c.v;
    EXPECT_FALSE(tiny->ParametricNormalIsFinite(node));
  }
}

TEST_F(SphereTest, DeferredSurfaceParametersResolveToTheSameBits) {
  // Moved and scaled spheres, hits all round (poles, both sides of y, the
  // seam, grazing lines, a ray from inside) and a sphere of radius 0: the
  // record made with the surface parameters deferred and then resolved is
  // the record made without, byte for byte.
  KvTransform move;
  move.Translation(KvVector3(0.3, -1.7, 2.25));
  KvTransform scale;
  scale.Scaling(KvVector3(1.5, 0.75, 2.0));
  KvSphere *plain = Make(List({"radius", 1.3}));
  s.scene.TransformBegin(move);
  KvSphere *moved = Make(List({"radius", 0.9}));
  s.scene.TransformEnd();
  s.scene.TransformBegin(move * scale);
  KvSphere *scaled = Make();
  s.scene.TransformEnd();
  KvSphere *point = Make(List({"radius", 0.0}));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> any(-1.0, 1.0);
  std::vector<KvRay> rays = {Ray({0, 0, -5}, {0, 0, 1}),       Ray({0, 0, 5}, {0, 0, -1}),
                             Ray({5, 0, 0}, {-1, 0, 0}),       Ray({0, -5, 0}, {0, 1, 0}),
                             Ray({5, -1e-300, 0}, {-1, 0, 0}), Ray({1.3, -5, 0}, {0, 1, 0}),
                             Ray({0, 0, 0}, {0.6, -0.8, 0})};
  for (int i = 0; i < 200; ++i) {
    KvVector3 o(4 * any(rng), 4 * any(rng), 4 * any(rng));
    KvVector3 at(0.3 + any(rng), -1.7 + any(rng), 2.25 + any(rng));
    rays.push_back(Ray(o, at - o));
  }
  long hits = 0;
  for (KvSphere *sphere : {plain, moved, scaled, point}) {
    for (const KvRay &ray : rays) {
      KvFreshNodeStore a, b;
      bool hit = sphere->Intersect(ray, a.Node(), 1e-6, 1e10);
      bool deferredHit;
      {
        KvDeferUV deferred;
        deferredHit = sphere->Intersect(ray, b.Node(), 1e-6, 1e10);
      }
      ASSERT_EQ(hit, deferredHit);
      if (!hit)
        continue;
      ++hits;
      EXPECT_EQ(0, a.Node().uvPending);
      EXPECT_NE(0, b.Node().uvPending);
      b.Node().ResolveUV();
      EXPECT_EQ(0, b.Node().uvPending);
      EXPECT_EQ(0, std::memcmp(&a.Node(), &b.Node(), sizeof(KvNode)))
          << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z;
    }
  }
  EXPECT_GT(hits, 300);
  // A region is tested on the parameters themselves: nothing deferred.
  KvSphere *cut = Make(List({"region", 0.0, 0.0, 0.5, 1.0}));
  KvNode node;
  KvDeferUV deferred;
  ASSERT_TRUE(cut->Intersect(Ray({0, 5, 0}, {0, -1, 0}), node, 1e-6, 1e10));
  EXPECT_EQ(0, node.uvPending);
  EXPECT_NEAR(0.25, node.u, 1e-12);
}

TEST_F(SphereTest, TransformCarriesHitsAndNormals) {
  KvTransform t;
  t.Scaling(KvVector3(2, 2, 2));
  KvTransform m;
  m.Translation(KvVector3(10, 0, 0));
  s.scene.TransformBegin(m * t);
  KvSphere *sphere = Make();
  s.scene.TransformEnd();
  KvNode node;
  ASSERT_TRUE(sphere->Intersect(Ray({10, 0, -10}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(8, node.distance);
  ExpectNear({10, 0, -2}, node.point);
  // Normals go through the inverse transpose: a scale of 2 halves them.
  ExpectNear({0, 0, -0.5}, node.geometricNormal);
  KvVector3 lo, hi, c;
  double r;
  sphere->BoundingBox(lo, hi);
  ExpectNear({8, -2, -2}, lo);
  ExpectNear({12, 2, 2}, hi);
  sphere->BoundingSphere(c, r);
  ExpectNear({10, 0, 0}, c);
  EXPECT_NEAR(2 * std::sqrt(3.0), r, 1e-12);
  EXPECT_EQ(1, sphere->IsContaining(KvVector3(11, 0, 0)));
  EXPECT_EQ(2, sphere->IsContaining(KvVector3(12, 0, 0)));
  EXPECT_EQ(0, sphere->IsContaining(KvVector3(0, 0, 0)));
}

TEST_F(SphereTest, RegionCutsTheSurface) {
  KvSphere *sphere = Make();
  KvNode node;
  // Only y >= 0 kept: the near root fails, the far one at (0, 1, 0) is hit.
  sphere->SetRegion(0, 0, 0.5, 1);
  ASSERT_TRUE(sphere->Intersect(Ray({0, -5, 0}, {0, 1, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(6, node.distance);
  ExpectNear({0, 1, 0}, node.point);
  EXPECT_FALSE(sphere->IsSolid());
  // Upper half: from above the north pole, from below its inside.
  sphere->SetRegion(0, 0.5, 1, 1);
  ASSERT_TRUE(sphere->Intersect(Ray({0, 0, 5}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  ASSERT_TRUE(sphere->Intersect(Ray({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(6, node.distance);
  ExpectNear({0, 0, 1}, node.point);
  // A pole is in any u range.
  sphere->SetRegion(0.25, 0, 0.5, 1);
  ASSERT_TRUE(sphere->Intersect(Ray({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  EXPECT_EQ(0, node.u);
  // The region is not consulted for containment or bounds.
  EXPECT_EQ(1, sphere->IsContaining(KvVector3(0, -0.5, 0)));
  KvVector3 lo, hi;
  sphere->BoundingBox(lo, hi);
  ExpectNear({-1, -1, -1}, lo);
  sphere->SetRegion(0, 0, 1, 0.999);
  EXPECT_FALSE(sphere->IsSolid());
  sphere->SetRegion(0, 0, 1, 1);
  EXPECT_TRUE(sphere->IsSolid());
  double u0, v0, u1, v1;
  sphere->SetRegion(0.1, 0.2, 0.3, 0.4);
  sphere->BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(0.1f, u0);
  EXPECT_EQ(0.4f, v1);
  EXPECT_TRUE(sphere->IsContaining(0.1f, 0.4f));
  EXPECT_FALSE(sphere->IsContaining(0.5, 0.3));
}

TEST_F(SphereTest, AllHitsListEveryCrossingOfTheLine) {
  KvSphere *sphere = Make();
  KvNodeStack stack;
  // Both roots behind the origin, near first.
  EXPECT_EQ(2, sphere->Intersect(Ray({0, 0, 5}, {0, 0, 1}), stack));
  ASSERT_EQ(2, stack.count);
  EXPECT_DOUBLE_EQ(-6, stack[0].distance);
  EXPECT_DOUBLE_EQ(-4, stack[1].distance);
  // Grazing: one point, two records at the same distance.
  KvNodeStack graze;
  EXPECT_EQ(2, sphere->Intersect(Ray({1, 0, -5}, {0, 0, 1}), graze));
  EXPECT_EQ(graze[0].distance, graze[1].distance);
  KvNode node;
  ASSERT_TRUE(sphere->Intersect(Ray({1, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  ExpectNear({1, 0, 0}, node.point);
  // A region keeps one crossing; a miss appends nothing.
  sphere->SetRegion(0, 0.5, 1, 1);
  KvNodeStack half;
  EXPECT_EQ(1, sphere->Intersect(Ray({0, 0, -5}, {0, 0, 1}), half));
  EXPECT_EQ(0, sphere->Intersect(Ray({0, 0, -5}, {1, 0, 0}), half));
  EXPECT_EQ(1, half.count);
}

// A sphere so far from the ray's origin (or so large) that |o|^2 or r^2
// leaves the doubles: its roots are found all the same, never a NaN taken
// for a hit, whether the sphere was prepared (the short form of its space)
// or not.  A ray aimed well clear of it misses it.  One aimed at its centre
// meets it at |c| - r within an interval that reaches that far, where the
// aim can resolve it (a unit sphere 1e155 away is far smaller than the
// rounding of any direction towards it).
TEST_F(SphereTest, SquaresBeyondTheDoublesNeitherHitNorHideTheSphere) {
  struct Case {
    KvVector3 centre;
    double radius;
  } cases[] = {
      {{1e155, 0, 0}, 1},           {{0, -1e155, 0}, 1},        {{0, 0, 1e155}, 1},
      {{1e155, -1e155, 1e155}, 1},  {{-1e200, 0, 0}, 1},        {{0, 1e300, -1e300}, 1},
      {{1.7e308, 0, 0}, 1},         {{1e155, 0, 0}, 1e152},     {{-1e155, 1e155, 0}, 1e152},
      {{0, 0, -1e300}, 1e297},      {{0, 0, 0}, 1e155},
  };
  const KvVector3 origin(0.5, -0.25, 0.125);
  for (const Case &c : cases) {
    for (bool prepared : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.centre.x << " " << c.centre.y << " " << c.centre.z
                                      << " radius " << c.radius << " prepared " << prepared);
      KvTransform t;
      t.Translation(c.centre);
      s.scene.TransformBegin(t);
      KvSphere *sphere = Make(List({"radius", c.radius}));
      s.scene.TransformEnd();
      ASSERT_NE(nullptr, sphere);
      if (prepared)
        sphere->Init();
      KvNode node;
      const double far = KvLargestMagnitude(c.centre);
      if (far > 0) {
        // Halfway out, turned off the line by far more than the radius and
        // the rounding of the aim.
        KvVector3 off;
        off[std::fabs(c.centre.z) < far ? 2 : 0] = 1e-2 * far + 1e3 * c.radius;
        const KvVector3 aside = Unit(c.centre * 0.5 + off - origin);
        EXPECT_FALSE(sphere->Intersect(Ray(origin, aside), node, 1e-6, 1.7e308));
        if (c.radius < 1e-6 * far)
          continue;
      }
      const KvVector3 at = far > 0 ? Unit(c.centre - origin) : KvVector3(1, 0, 0);
      const KvVector3 scaled = (c.centre - origin) * (1.0 / far);
      const double distance = far > 0 ? scaled.Length() * far - c.radius : c.radius - 0.5;
      EXPECT_FALSE(sphere->Intersect(Ray(origin, at), node, 1e-6, 1e10));
      ASSERT_TRUE(sphere->Intersect(Ray(origin, at), node, 1e-6, 1.7e308));
      EXPECT_NEAR(distance, node.distance, 1e-12 * distance);
      KvNodeStack all;
      EXPECT_EQ(2, sphere->Intersect(Ray(origin, at), all));
      EXPECT_TRUE(std::isfinite(all[0].distance) && std::isfinite(all[1].distance));
    }
  }
}

// Rays from far away, aimed at the sphere through its middle or off it:
// the near and far crossings come out where the geometry puts them, to a
// few units of rounding of the ray's start distance.  The squares of the
// start distance in |o + t d|^2 = r^2 cancel, so taking the crossings from
// them would lose all of that but their rounding: at 1e7 the squares'
// last bits are 1e-2.  Plain, moved (the short form of its space once
// prepared), turned (the full matrices) and huge (the scaled form of
// squares beyond the doubles) spheres alike.
TEST_F(SphereTest, RaysFromFarAwayMeetTheSphereWhereItIs) {
  KvTransform turn;
  turn.RotationAroundAxis(KvVector3(0, 0, 0), KvVector3(0.3, -0.5, 0.8), 0.7);
  struct Case {
    KvVector3 centre;
    double radius;
    bool turned;
  } cases[] = {
      {{0, 0, 0}, 1, false},
      {{3, -2, 5}, 2, false},
      {{0.5, 1, -1.5}, 0.75, true},
      {{0, 0, 0}, 1e150, false},
  };
  const KvVector3 aims[] = {{1, 2, 3}, {-0.3, 0.7, -0.2}, {0.9, -0.1, 0.4}};
  // How far from the middle the line passes, as a share of the radius.
  const double offsets[] = {0, 0.5, 0.99};
  for (const Case &c : cases) {
    for (bool prepared : {false, true}) {
      KvTransform place;
      place.Translation(c.centre);
      s.scene.TransformBegin(place);
      if (c.turned)
        s.scene.TransformBegin(turn);
      KvSphere *sphere = Make(List({"radius", c.radius}));
      if (c.turned)
        s.scene.TransformEnd();
      s.scene.TransformEnd();
      ASSERT_NE(nullptr, sphere);
      if (prepared)
        sphere->Init();
      ExpectNear(c.centre, KvMapPoint(sphere->GetLCS(), KvVector3(0, 0, 0)));
      for (double far : {1e4, 1e7, 3e7, 1e8, 1e10}) {
        for (const KvVector3 &aim : aims) {
          for (double offset : offsets) {
            const double distance = far * c.radius;
            SCOPED_TRACE(testing::Message() << "centre " << c.centre.x << " radius " << c.radius
                                            << " turned " << c.turned << " prepared "
                                            << prepared << " distance " << distance << " offset "
                                            << offset);
            const KvVector3 u = Unit(aim);
            const KvVector3 origin = c.centre + u * distance;
            // Aimed past the middle, across the line of sight.
            const KvVector3 across = Unit(KvVector3(u.y, -u.x, 0.25));
            const KvVector3 d = Unit(c.centre + across * (offset * c.radius) - origin);
            // The crossings of the ray as given, in long double: the
            // distance along it to the foot of the centre and the squared
            // distance of the centre from its line.
            long double w[3] = {(long double)c.centre.x - origin.x,
                                (long double)c.centre.y - origin.y,
                                (long double)c.centre.z - origin.z};
            const long double dd[3] = {d.x, d.y, d.z};
            const long double len2 = dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2];
            const long double along = (w[0] * dd[0] + w[1] * dd[1] + w[2] * dd[2]) / len2;
            const long double cx = w[1] * dd[2] - w[2] * dd[1], cy = w[2] * dd[0] - w[0] * dd[2],
                              cz = w[0] * dd[1] - w[1] * dd[0];
            const long double perp2 = (cx * cx + cy * cy + cz * cz) / len2;
            const long double half = std::sqrt((long double)c.radius * c.radius - perp2) /
                                     std::sqrt(len2);
            const double near = (double)(along - half), farther = (double)(along + half);
            const double within = 1e-13 * distance;
            KvNode node;
            ASSERT_TRUE(sphere->Intersect(Ray(origin, d), node, 1e-6, 1.7e308));
            EXPECT_NEAR(near, node.distance, within);
            // From just past the near crossing the far one is met.
            ASSERT_TRUE(
                sphere->Intersect(Ray(origin, d), node, near + 0.5 * (farther - near), 1.7e308));
            EXPECT_NEAR(farther, node.distance, within);
            KvNodeStack all;
            ASSERT_EQ(2, sphere->Intersect(Ray(origin, d), all));
            EXPECT_NEAR(near, all[0].distance, within);
            EXPECT_NEAR(farther, all[1].distance, within);
          }
        }
      }
    }
  }
}

TEST_F(SphereTest, OverlapTestsAreConservative) {
  KvSphere *sphere = Make();
  EXPECT_TRUE(sphere->IntersectBox(KvVector3(1, -1, -1), KvVector3(2, 1, 1)));  // touching
  EXPECT_FALSE(sphere->IntersectBox(KvVector3(1.5, 1.5, 1.5), KvVector3(3, 3, 3)));
  EXPECT_FALSE(sphere->IntersectBox(KvVector3(-1, -1, 2), KvVector3(1, 1, 3)));
  EXPECT_TRUE(sphere->IntersectSphere(KvVector3(2, 0, 0), 1));
  EXPECT_FALSE(sphere->IntersectSphere(KvVector3(5, 0, 0), 1));
}

TEST_F(SphereTest, Parametrisation) {
  KvSphere *sphere = Make(List({"radius", 2.0}));
  KvNode a, b, c;
  sphere->Parametrize(0.1, -0.25, a);
  sphere->Parametrize(0.1, 1.25, b);
  sphere->Parametrize(0.1, 0.75, c);
  ExpectNear(c.point, a.point);
  ExpectNear(c.point, b.point);
  EXPECT_EQ(-0.25, a.v);
  EXPECT_EQ(1.25, b.v);
  ExpectNear(c.point, c.normal * 2.0);
  KvVector3 p, n, du, dv;
  sphere->PParametrize(0.25, 0.5, p);
  ExpectNear({0, 2, 0}, p);
  sphere->NParametrize(0.0, 1.0, n);
  ExpectNear({0, 0, 1}, n);
  sphere->dUParametrize(0.0, 0.5, du);
  ExpectNear({0, -1, 0}, du);
  // dv at the equator: (0, 0, 2); near a pole the divisor stays at 1e-4.
  sphere->dVParametrize(0.0, 0.5, dv);
  ExpectNear({0, 0, 2}, dv);
  sphere->dVParametrize(0.0, 1.0, dv);
  EXPECT_NEAR(-2.0 / std::sqrt(1 - 0.99999999), dv.x, 1e-3);
  sphere->dVParametrize(0.0, 2.25, dv);  // folded to 0.75
  KvVector3 folded;
  sphere->dVParametrize(0.0, 0.75, folded);
  ExpectNear(folded, dv);
  double st, tt;
  sphere->tUVParametrize(1.5, -2, st, tt);
  EXPECT_EQ(1.5, st);
  EXPECT_EQ(-2, tt);
  sphere->SetTexture(0, 0, 2, 0, 0, 3, 2, 3);
  sphere->tUVParametrize(0.25, 0.5, st, tt);
  EXPECT_DOUBLE_EQ(0.5, st);
  EXPECT_DOUBLE_EQ(1.5, tt);
  long nu, nv;
  sphere->Tessellation(nu, nv);
  EXPECT_EQ(4, nu);
  EXPECT_EQ(2, nv);
}

TEST_F(SphereTest, ProjectSendsTenByFivePatches) {
  KvSphere *sphere = Make();
  RecordingCamera camera;
  KvObject *owner = reinterpret_cast<KvObject *>(0x10);
  sphere->Project(camera, owner);
  ASSERT_EQ(50u, camera.patches.size());
  double du = (1 - 1e-8) / 10, dv = (1 - 1e-8) / 5;
  // v varies fastest; corners in the order (u0,v0) (u1,v0) (u1,v1) (u0,v1).
  EXPECT_NEAR(dv, camera.patches[1][0].y, 1e-15);
  EXPECT_EQ(0, camera.patches[1][0].x);
  EXPECT_NEAR(du, camera.patches[5][0].x, 1e-15);
  const auto &last = camera.patches[49];
  EXPECT_NEAR(1 - 1e-8, last[2].x, 1e-12);
  EXPECT_NEAR(1 - 1e-8, last[2].y, 1e-12);
  EXPECT_EQ(last[0].x, last[3].x);
  EXPECT_EQ(last[1].y, last[0].y);
  EXPECT_EQ(sphere, camera.surfaces[0]);
  EXPECT_EQ(owner, camera.owners[0]);
  // An empty or reversed region sends nothing.
  RecordingCamera none;
  sphere->SetRegion(0.5, 0, 0.5, 1);
  sphere->Project(none, nullptr);
  sphere->SetRegion(0.6, 0, 0.2, 1);
  sphere->Project(none, nullptr);
  EXPECT_TRUE(none.patches.empty());
}

TEST_F(SphereTest, FactoryReadsEveryValueForm) {
  KvSphere *a = Make(List({"radius", 2.0, "region", KvVector2(0, 0), KvVector2(0.5, 1)}));
  EXPECT_EQ(2.0, a->GetRadius());
  EXPECT_EQ(0.5, a->iradius);
  EXPECT_EQ(0.5f, a->surface.region[2]);
  KvVector2 corners[2] = {KvVector2(0.1, 0.2), KvVector2(0.3, 0.4)};
  KvSphere *b = Make(
      List({"region", KvArgType(2, corners), "texture", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}));
  EXPECT_EQ(0.1f, b->surface.region[0]);
  EXPECT_EQ(0.4f, b->surface.region[3]);
  EXPECT_EQ(1.0f, b->surface.s[0]);
  EXPECT_EQ(2.0f, b->surface.t[0]);
  EXPECT_EQ(7.0f, b->surface.s[3]);
  EXPECT_EQ(8.0f, b->surface.t[3]);
  KvSphere *c = Make(List({"region", 0.0, 0.5, 1.0, 1.0, "radius", 3.0, "radius", 4.0}));
  EXPECT_EQ(0.5f, c->surface.region[1]);
  EXPECT_EQ(4.0, c->GetRadius());
  EXPECT_TRUE(messages.empty());
}

TEST_F(SphereTest, FactoryReportsAndGoesOn) {
  const char *where = "KvSphereFactory::Create()";
  // A short array is reported and its values are taken.
  KvVector2 one[1] = {KvVector2(0.25, 0.5)};
  KvSphere *a = Make(List({"region", KvArgType(1, one)}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong array size for \"region\" parameter", messages[0]);
  EXPECT_EQ(where, locations[0]);
  EXPECT_EQ(0.25f, a->surface.region[0]);
  EXPECT_EQ(1.0f, a->surface.region[2]);
  // No value form fits: a type report, then the next entry is read as a name.
  messages.clear();
  KvSphere *b = Make(List({"texture", "radius", 5.0}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong type for \"texture\" parameter", messages[0]);
  EXPECT_EQ(5.0, b->GetRadius());
  // Two vector2 values where four are needed, at the end of the list.
  messages.clear();
  Make(List({"radius", 1.0, "texture", "region", KvVector2(0, 0), KvVector2(1, 1)}));
  ASSERT_EQ(1u, messages.size());
  messages.clear();
  Make(List({"colour", "radius", 2.0}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("unknown parameter colour\n", messages[0]);
  // A name longer than any fixed buffer is reported whole.
  messages.clear();
  std::string longName(1000, 'x');
  Make(List({longName.c_str()}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("unknown parameter " + longName + "\n", messages[0]);
}

// A handler that prints the message and returns.
void Print(const KvError &error) { fprintf(stderr, "<%s>\n", error.GetString()); }

TEST(SphereFactoryDeath, FaultsEndTheProcessUnderTheDefaultHandler) {
  // An int radius: the default handler makes the report fatal.
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        scene.NewObject("sphere", List({"radius", 2L}));
      },
      ::testing::ExitedWithCode(1), Literal("wrong type for \"radius\" parameter"));
}

TEST_F(SphereTest, WrongKindsAreSkippedAndTheListIsNeverReadPast) {
  // The float after an unknown name is reported as a name and skipped.
  KvSphere *a = Make(List({"size", 2.0, "radius", 3.0}));
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("unknown parameter size\n", messages[0]);
  EXPECT_EQ("wrong type for parameter id", messages[1]);
  EXPECT_EQ(3.0, a->GetRadius());
  // A radius of another kind is reported and skipped; the default stays.
  messages.clear();
  KvSphere *b = Make(List({"radius", 2L, "region", 0.0, 0.0, 0.5, 1.0}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong type for \"radius\" parameter", messages[0]);
  EXPECT_EQ(1.0, b->GetRadius());
  EXPECT_EQ(0.5f, b->surface.region[2]);
  // Names that end the list have no value to read.
  for (const char *name : {"radius", "region", "texture"}) {
    messages.clear();
    Make(List({name}));
    ASSERT_EQ(1u, messages.size()) << name;
    EXPECT_EQ(std::string("wrong type for \"") + name + "\" parameter", messages[0]);
  }
}

TEST_F(SphereTest, RadiusZeroIsAPointWithFiniteCoordinates) {
  // The factory refuses the value and keeps the default.
  KvSphere *sphere = s.New<KvSphere>("sphere", List({"radius", 0.0}));
  ASSERT_NE(nullptr, sphere);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("bad value for \"radius\" parameter", messages[0]);
  EXPECT_EQ("KvSphereFactory::Create()", locations[0]);
  EXPECT_EQ(1.0, sphere->GetRadius());
  // Set directly, it makes a point.
  sphere->SetRadius(0.0);
  KvNode node;
  ASSERT_TRUE(sphere->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(5, node.distance);
  EXPECT_TRUE(std::isfinite(node.u));
  EXPECT_TRUE(std::isfinite(node.v));
}

// Init() keeps a copy of the inverse transform for the ray test; a sphere
// given another transform afterwards (without Init) follows the new one.
TEST_F(SphereTest, KeptInverseIsUsedOnlyForTheTransformItCameFrom) {
  KvTransform m;
  m.Translation(KvVector3(10, 0, 0));
  s.scene.TransformBegin(m);
  KvSphere *sphere = Make();
  s.scene.TransformEnd();
  sphere->Init();
  KvNode node;
  KvRay ray = Ray({10, 0, -10}, {0, 0, 1});
  ASSERT_TRUE(sphere->Intersect(ray, node, 1e-6, 1e10));
  EXPECT_EQ(9.0, node.distance);
  // Back at the origin: the ray along x = 10 misses, one along x = 0 hits.
  KvTransform identity;
  identity.Identity();
  const KvTransform *kept = sphere->ilcs;
  sphere->ilcs = &identity;
  EXPECT_FALSE(sphere->Intersect(ray, node, 1e-6, 1e10));
  ASSERT_TRUE(sphere->Intersect(Ray({0, 0, -10}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_EQ(9.0, node.distance);
  sphere->ilcs = kept;
  ASSERT_TRUE(sphere->Intersect(ray, node, 1e-6, 1e10));
  EXPECT_EQ(9.0, node.distance);
}

// The world-ball rejection in front of the ray test changes no result: rays
// near the tangent from outside and inside, far away, along and across the
// axes, under uniform, stretched, rotated and far-off transforms, give the
// same hit, distance and (u, v) with and without it; clear misses are
// rejected by it, and a NaN ray is never rejected.
TEST_F(SphereTest, WorldBallRejectionChangesNoResult) {
  struct Case {
    const char *name;
    KvTransform m;
    double radius;
  };
  std::vector<Case> cases;
  auto add = [&](const char *name, KvTransform m, double radius) {
    cases.push_back({name, m, radius});
  };
  KvTransform id, t, r, sc;
  id.Identity();
  add("identity", id, 1.0);
  t.Translation(KvVector3(1e4, -3e3, 7));
  add("far", t, 0.5);
  sc.Scaling(KvVector3(3, 3, 3));
  t.Translation(KvVector3(-2, 5, 1));
  add("uniform", t * sc, 2.0);
  r.RotationAroundAxis(KvVector3(0, 0, 0), KvVector3(1, 2, 3), 0.7);
  sc.Scaling(KvVector3(0.2, 1.5, 4));
  add("stretched", t * r * sc, 1.0);
  sc.Scaling(KvVector3(1e-3, 1e-3, 1e-3));
  add("tiny", t * sc, 3.0);
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto random_unit = [&]() {
    KvVector3 v(unit(rng), unit(rng), unit(rng));
    return v * (1.0 / std::sqrt(Dot(v, v)));
  };
  const double offsets[] = {-1e-3, -1e-9, -1e-14, 0.0,  1e-14, 1e-9,
                            1e-7,  1e-6,  1e-5,   1e-3, 1.0,   100.0};
  for (const Case &c : cases) {
    s.scene.TransformBegin(c.m);
    KvSphere *sphere = Make();
    s.scene.TransformEnd();
    ASSERT_NE(nullptr, sphere);
    sphere->SetRadius(c.radius);
    sphere->Init();
    ASSERT_TRUE(sphere->ball.valid) << c.name;
    const KvTransform *lcs = sphere->GetLCS();
    int rejected = 0, hits = 0, total = 0;
    for (int i = 0; i < 400; ++i) {
      // An object-space line at (1 + offset) radii from the centre, its
      // origin before or behind the closest point, taken into the world.
      KvVector3 q = random_unit(), side = random_unit();
      KvVector3 along = side - q * Dot(side, q);
      along = along * (1.0 / std::sqrt(Dot(along, along)));
      for (double offset : offsets) {
        KvVector3 closest = q * (c.radius * (1.0 + offset));
        KvVector3 o = closest - along * (c.radius * 4.0 * unit(rng));
        KvVector3 wo = lcs ? lcs->Point(o) : o, wd = lcs ? lcs->Direction(along) : along;
        wd = wd * (1.0 / std::sqrt(Dot(wd, wd)));
        KvRay ray(wo, wd);
        KvNode with, without;
        unsigned char a = sphere->Intersect(ray, with, 1e-9, 1e30);
        bool early = sphere->ball.Misses(ray, sphere->GetRadius());
        sphere->ball.valid = false;
        unsigned char b = sphere->Intersect(ray, without, 1e-9, 1e30);
        sphere->ball.valid = true;
        ++total;
        rejected += early;
        hits += a;
        ASSERT_EQ(b, a) << c.name << " offset " << offset;
        if (a) {
          EXPECT_EQ(without.distance, with.distance);
          EXPECT_EQ(without.u, with.u);
          EXPECT_EQ(without.v, with.v);
        }
      }
    }
    // Lines a hundred radii outside are all rejected early; the tangent
    // ones are hits or misses of the full test.
    EXPECT_GE(rejected, 400) << c.name;
    EXPECT_LT(rejected, total) << c.name;
    EXPECT_GT(hits, 0) << c.name;
  }
  // A NaN ray keeps the full test.  (A flat transform never reaches an
  // object: the scene refuses it.)
  KvSphere *plain = Make();
  plain->Init();
  ASSERT_TRUE(plain->ball.valid);
  EXPECT_FALSE(plain->ball.Misses(KvRay({NAN, 0, -5}, {0, 0, 1}), 1.0));
  EXPECT_FALSE(plain->ball.Misses(KvRay({0, 0, -5}, {INFINITY, 0, 1}), 1.0));
  EXPECT_TRUE(plain->ball.Misses(KvRay({0, 3, -5}, {0, 0, 1}), 1.0));
}

// The interval pre-test (every point of the sphere beyond tmax) rejects
// only what the full test rejects: origins inside and outside, near the
// surface and far, tmax just before, at and just after the true hit.
TEST_F(SphereTest, WorldBallIntervalRejectionChangesNoResult) {
  KvTransform id, t, r, sc, stretched, tiny;
  id.Identity();
  t.Translation(KvVector3(-2, 5, 1));
  r.RotationAroundAxis(KvVector3(0, 0, 0), KvVector3(1, 2, 3), 0.7);
  sc.Scaling(KvVector3(0.2, 1.5, 4));
  stretched = t * r * sc;
  sc.Scaling(KvVector3(1e-3, 1e-3, 1e-3));
  tiny = t * sc;
  const KvTransform *transforms[] = {&id, &stretched, &tiny};
  const double radii[] = {1.0, 60.0, 1.0};
  const double places[] = {0.0, 0.5, 0.999, 0.999999, 1.000001, 1.5, 10.0};
  const double ends[] = {0.5, 1.0 - 1e-3,  1.0 - 1e-7, 1.0 - 1e-12,
                         1.0, 1.0 + 1e-12, 1.0 + 1e-7, 2.0};
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  auto random_unit = [&]() {
    KvVector3 v(unit(rng), unit(rng), unit(rng));
    return v * (1.0 / std::sqrt(Dot(v, v)));
  };
  for (int k = 0; k < 3; ++k) {
    s.scene.TransformBegin(*transforms[k]);
    KvSphere *sphere = Make();
    s.scene.TransformEnd();
    ASSERT_NE(nullptr, sphere);
    sphere->SetRadius(radii[k]);
    sphere->Init();
    ASSERT_TRUE(sphere->ball.valid) << k;
    const KvTransform *lcs = sphere->GetLCS();
    int rejected = 0, compared = 0;
    for (int i = 0; i < 200; ++i) {
      for (double place : places) {
        // An object-space origin at place radii from the centre, aimed at a
        // random point of the sphere, taken into the world.
        KvVector3 o = random_unit() * (radii[k] * place);
        KvVector3 aim = random_unit() * radii[k];
        KvVector3 wo = lcs ? lcs->Point(o) : o, wa = lcs ? lcs->Point(aim) : aim;
        KvVector3 wd = wa - wo;
        if (Dot(wd, wd) == 0.0)
          continue;
        KvRay ray(wo, wd * (1.0 / std::sqrt(Dot(wd, wd))));
        KvNode full;
        if (!sphere->Intersect(ray, full, 0.0, 1e30))
          continue;
        for (double end : ends) {
          double tmax = full.distance * end;
          KvNode with, without;
          unsigned char a = sphere->Intersect(ray, with, 0.0, tmax);
          rejected += sphere->ball.Beyond(ray, sphere->GetRadius(), 0.0, tmax);
          sphere->ball.valid = false;
          unsigned char b = sphere->Intersect(ray, without, 0.0, tmax);
          sphere->ball.valid = true;
          ++compared;
          ASSERT_EQ(b, a) << k << " place " << place << " end " << end;
          if (a) {
            EXPECT_EQ(without.distance, with.distance);
            EXPECT_EQ(without.u, with.u);
            EXPECT_EQ(without.v, with.v);
          }
        }
      }
    }
    // Half-way intervals from near the centre are rejected early.
    EXPECT_GT(rejected, 100) << k;
    EXPECT_LT(rejected, compared) << k;
  }
  // Intervals that start behind the origin, unbounded ones and NaN rays
  // keep the full test.
  KvSphere *plain = Make();
  plain->SetRadius(10.0);
  plain->Init();
  ASSERT_TRUE(plain->ball.valid);
  EXPECT_TRUE(plain->ball.Beyond(KvRay({0, 0, 0}, {0, 0, 1}), 10.0, 0.0, 5.0));
  EXPECT_FALSE(plain->ball.Beyond(KvRay({0, 0, 0}, {0, 0, 1}), 10.0, -1.0, 5.0));
  EXPECT_FALSE(plain->ball.Beyond(KvRay({0, 0, 0}, {0, 0, 1}), 10.0, 0.0, INFINITY));
  EXPECT_TRUE(plain->ball.Beyond(KvRay({0, 3, 0}, {0, 0, 2}), 10.0, 0.0, 3.0));
  EXPECT_FALSE(plain->ball.Beyond(KvRay({0, 3, 0}, {0, 0, 2}), 10.0, 0.0, 4.0));
  EXPECT_FALSE(plain->ball.Beyond(KvRay({NAN, 0, 0}, {0, 0, 1}), 10.0, 0.0, 5.0));
  EXPECT_FALSE(plain->ball.Beyond(KvRay({0, 0, 0}, {0, 0, 0}), 10.0, 0.0, 5.0));
  EXPECT_FALSE(plain->ball.Beyond(KvRay({0, 0, 0}, {0, 0, 1}), 10.0, 0.0, NAN));
}

namespace {

// The bits of a value, so a -0 and a NaN compare as what they are.
uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string BitsOf(const KvVector3 &v) {
  char text[80];
  std::snprintf(text, sizeof text, "%016llx %016llx %016llx", (unsigned long long)Bits(v.x),
                (unsigned long long)Bits(v.y), (unsigned long long)Bits(v.z));
  return text;
}

// Every field a hit record carries, as bits.
std::string RecordBits(const KvNode &n) {
  char text[160];
  std::snprintf(text, sizeof text, "t %016llx u %016llx v %016llx du %016llx dv %016llx %p %p %p",
                (unsigned long long)Bits(n.distance), (unsigned long long)Bits(n.u),
                (unsigned long long)Bits(n.v), (unsigned long long)Bits(n.du),
                (unsigned long long)Bits(n.dv), (void *)n.object, (void *)n.material, n.primitive);
  return std::string(text) + " p " + BitsOf(n.point) + " gp " + BitsOf(n.geometricPoint) + " n " +
         BitsOf(n.normal) + " gn " + BitsOf(n.geometricNormal) + " o " + BitsOf(n.origin);
}

}  // namespace

// A sphere that is only moved and scaled along the axes (or not at all)
// takes rays and hits through short forms of its transforms: every result
// is the full matrices' to the bit.  Rays with zero, signed-zero, infinite
// and NaN components, tangent lines, origins on the surface, inside and at
// the centre, intervals ending at a root; rotated and sheared transforms
// keep the full forms.  The whole surface, which skips the region test,
// gives the records of a region round it.
TEST_F(SphereTest, ShortTransformFormsGiveTheFullFormsBits) {
  struct Placement {
    const char *name;
    bool transformed;
    KvTransform m;
    double radius;
    bool diagonal;
  };
  KvTransform id, moved, onAxis, scaled, mirrored, rotated, sheared, r;
  id.Identity();
  moved.Translation(KvVector3(2.6, -5.2, 1.0));
  onAxis.Translation(KvVector3(0.0, 0.0, 1.0));
  KvTransform sc;
  sc.Scaling(KvVector3(3, 3, 3));
  scaled = moved * sc;
  sc.Scaling(KvVector3(-2, 0.5, 4));
  mirrored = onAxis * sc;
  r.RotationAroundAxis(KvVector3(0, 0, 0), KvVector3(1, 2, 3), 0.7);
  rotated = moved * r;
  sheared.Identity();
  sheared.m[1] = 0.3;
  sheared.m[11] = -2.0;
  const Placement placements[] = {
      {"none", false, id, 80.0, true},        {"identity", true, id, 1.0, true},
      {"moved", true, moved, 1.0, true},      {"on axis", true, onAxis, 1.0, true},
      {"scaled", true, scaled, 0.5, true},    {"mirrored", true, mirrored, 1.5, true},
      {"rotated", true, rotated, 1.0, false}, {"sheared", true, sheared, 1.0, false},
  };
  const double inf = INFINITY, nan = NAN;
  for (const Placement &pl : placements) {
    if (pl.transformed)
      s.scene.TransformBegin(pl.m);
    KvSphere *sphere = Make(List({"radius", pl.radius}));
    if (pl.transformed)
      s.scene.TransformEnd();
    ASSERT_NE(nullptr, sphere);
    sphere->Init();
    EXPECT_EQ(pl.diagonal, sphere->space.rays) << pl.name;
    const KvTransform *lcs = sphere->GetLCS();
    auto world = [&](const KvVector3 &p) { return lcs ? lcs->Point(p) : p; };
    auto along = [&](const KvVector3 &d) { return lcs ? lcs->Direction(d) : d; };
    const double R = pl.radius;
    // Object-space origins and directions, taken into the world.
    struct ObjectRay {
      KvVector3 o, d;
    } objectRays[] = {
        {{0, 0, -5 * R}, {0, 0, 1}},            // through the poles, axis-aligned
        {{R, 0, -5 * R}, {0, 0, 1}},            // tangent at the equator
        {{R, R, -5 * R}, {0, 0, 1}},            // clear miss
        {{0, 0, -R}, {0, 0, 1}},                // origin on the south pole
        {{R, 0, 0}, {0, 1, 0}},                 // origin on the surface, tangent
        {{0, 0, 0}, {1, 0, 0}},                 // from the centre
        {{0.1, 0.2, 0.3}, {0.6, -0.48, 0.64}},  // from inside
        {{-3, 4, 2}, {0.6, -0.8, -0.2}},
        {{-0.0, -0.0, -5 * R}, {-0.0, -0.0, 1}},  // signed zeros
        {{2, -0.0, 0}, {-1, 0, -0.0}},            // along the equator's plane
    };
    std::vector<KvRay> rays;
    for (const ObjectRay &ray : objectRays)
      rays.emplace_back(world(ray.o), along(ray.d));
    // World rays with exact zeros, infinities and NaNs, and random ones near
    // the sphere.
    KvVector3 c = world(KvVector3(0, 0, 0));
    rays.emplace_back(c + KvVector3(0, 0, -10 * R), KvVector3(0, 0, 1));
    rays.emplace_back(c + KvVector3(-10 * R, 0, 0), KvVector3(1, 0, 0));
    rays.emplace_back(KvVector3(0, 0, 0), KvVector3(c.x, c.y, c.z));
    rays.emplace_back(KvVector3(inf, 0, 0), KvVector3(-1, 0, 0));
    rays.emplace_back(c + KvVector3(0, 0, -10 * R), KvVector3(0, inf, 1));
    rays.emplace_back(c + KvVector3(0, 0, -10 * R), KvVector3(nan, 0, 1));
    rays.emplace_back(KvVector3(nan, c.y, c.z), KvVector3(1, 0, 0));
    rays.emplace_back(c + KvVector3(0, 0, -10 * R), KvVector3(0, 0, 1e-300));
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 300; ++i) {
      KvVector3 o = c + KvVector3(unit(rng), unit(rng), unit(rng)) * (3 * R);
      KvVector3 aim = c + KvVector3(unit(rng), unit(rng), unit(rng)) * (1.2 * R);
      KvVector3 d = aim - o;
      rays.emplace_back(o, d * (1.0 / std::sqrt(Dot(d, d))));
    }
    const double intervals[][2] = {{1e-6, 1e10}, {0.0, inf}, {-inf, inf}, {5.0, 1.0}};
    int hits = 0;
    for (int cut = 0; cut < 2; ++cut) {
      sphere->SetRegion(0, 0, cut ? 0.6 : 1, cut ? 0.7 : 1);
      for (const KvRay &ray : rays) {
        // The full forms: no short form, no world ball.
        const KvDiagonalSpace space = sphere->space;
        const KvWorldBall ball = sphere->ball;
        auto full = [&](auto &&test) {
          sphere->space.rays = sphere->space.hits = false;
          sphere->ball.valid = false;
          auto result = test();
          sphere->space = space;
          sphere->ball = ball;
          return result;
        };
        double ends[6][2];
        int n = 0;
        for (const auto &in : intervals) {
          ends[n][0] = in[0];
          ends[n++][1] = in[1];
        }
        // Intervals that end and start exactly at the roots.
        KvNode probe;
        if (full([&] { return sphere->Intersect(ray, probe, 1e-6, 1e10); })) {
          ends[n][0] = 0.0;
          ends[n++][1] = probe.distance;
          ends[n][0] = probe.distance;
          ends[n++][1] = probe.distance;
        }
        for (int k = 0; k < n; ++k) {
          KvNode a, b;
          unsigned char ha = sphere->Intersect(ray, a, ends[k][0], ends[k][1]);
          unsigned char hb =
              full([&] { return sphere->Intersect(ray, b, ends[k][0], ends[k][1]); });
          ASSERT_EQ(hb, ha) << pl.name << " ray " << BitsOf(ray.origin) << " / "
                            << BitsOf(ray.direction) << " interval " << k;
          if (ha) {
            EXPECT_EQ(RecordBits(b), RecordBits(a)) << pl.name;
          }
          hits += ha;
          if (!cut) {
            // The whole surface skips the region test; a region round it
            // takes the test and must give the same record.
            sphere->SetRegion(-1, -1, 2, 2);
            KvNode w;
            unsigned char hw = sphere->Intersect(ray, w, ends[k][0], ends[k][1]);
            sphere->SetRegion(0, 0, 1, 1);
            ASSERT_EQ(ha, hw) << pl.name;
            if (hw) {
              EXPECT_EQ(RecordBits(a), RecordBits(w)) << pl.name;
            }
          }
        }
        KvNodeStack all, allFull;
        long na = sphere->Intersect(ray, all);
        long nb = full([&] { return (long)sphere->Intersect(ray, allFull); });
        ASSERT_EQ(nb, na) << pl.name;
        for (long i = 0; i < na; ++i)
          EXPECT_EQ(RecordBits(allFull[i]), RecordBits(all[i])) << pl.name << " crossing " << i;
      }
    }
    EXPECT_GT(hits, 100) << pl.name;
  }
}
