// Rays through a small root table answered from its elements as one set:
// every answer the set gives is the walk's, record bytes included, on
// random rays and on the rays where the two could part (ties between equal
// elements, shared triangle edges, cell planes, axis-parallel rays, rays
// that start on an element).
#include "accel/accel_impl.h"
#include "accel/cseads.h"
#include "foundation/shortcuts.h"
#include "foundation/transform.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "objects/primitives/sphere.h"
#include "scene/ray.h"
#include "scene/object.h"
#include "scene/scene.h"
#include "tests/support/reports.h"
#include "tests/support/scene_objects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using kvtest::List;

// A floor of two triangles, a sky sphere round everything and a grid of
// balls, as the example scenes have them; twice-made balls and a
// twice-made floor triangle give exact ties.
struct SetScene {
  KvScene scene{1024};
  std::vector<KvObject *> objects;

  void Add(const char *type, const KvArgList &args, const KvVector3 *at = nullptr) {
    KvTransform move;
    if (at)
      move.Translation(*at);
    Add(type, args, at ? &move : nullptr);
  }
  void Add(const char *type, const KvArgList &args, const KvTransform *move) {
    ASSERT_GE(AddMovedObject(scene, type, args, move), 0);
  }
  void Floor(double half) {
    const KvVector3 a(-half, -half, 0), b(half, -half, 0), c(half, half, 0), d(-half, half, 0);
    const KvVector3 one[3] = {a, b, c}, two[3] = {a, c, d};
    Add("triangle", List({"points", KvArgType(3, one)}));
    Add("triangle", List({"points", KvArgType(3, two)}));
  }
  KvCSEADS &Accel() {
    KvRay warm(KvVector3(0, 0, 50), KvVector3(0, 0, -1));
    KvNode node;
    scene.Trace(warm, node, 1e-6, 1e10);
    return *scene.GetInternal()->accelerator;
  }
};

void MakeExampleLike(SetScene &s, bool twins) {
  s.Add("sphere", List({"radius", 80.0}));
  s.Floor(30.0);
  if (twins)
    s.Floor(30.0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const KvVector3 at(2.6 * (i - 2), 2.6 * (j - 2), 1.0);
      s.Add("sphere", List({"radius", 1.0}), &at);
      if (twins && (i + j) % 3 == 0)
        s.Add("sphere", List({"radius", 1.0}), &at);
    }
}

// Sets the shortcuts' switch for a scope and puts it back after.
struct ShortcutsSetTo {
  const bool was = KvShortcutsEnabled();
  explicit ShortcutsSetTo(bool on) { KvSetShortcutsEnabled(on); }
  ~ShortcutsSetTo() { KvSetShortcutsEnabled(was); }
};

// The tests that compare the accelerator's entry with the plain walk run
// with the shortcuts on and off while the scene is made: off, no set is
// made and the entry is the walk; on, the set's answers must be the walk's.
class WholeSetBothWays : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { KvSetShortcutsEnabled(GetParam()); }
  void TearDown() override { KvSetShortcutsEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Shortcuts, WholeSetBothWays, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "On" : "Off");
                         });

struct Outcome {
  long whole = 0, walked = 0;
};

// The set's answer (when the table has one) and the entry's against the
// walk's for one ray; counts which answered.
void Compare(KvCSEADS &g, const KvRay &ray, double tmin, double tmax, Outcome &out) {
  KvVector3 inv;
  kv_accel::InverseDirection(ray.direction, inv);
  alignas(KvNode) unsigned char a[sizeof(KvNode)], b[sizeof(KvNode)], c[sizeof(KvNode)];
  KvNode *setNode = KvFreshNode(a), *walkNode = KvFreshNode(b), *entryNode = KvFreshNode(c);
  const long walked = TableNearest<KvCSEADSTraits>(g, WalkRay(ray, inv), *walkNode, tmin, tmax);
  ASSERT_EQ(walked, g.Intersect(ray, *entryNode, tmin, tmax));
  ASSERT_EQ(0, std::memcmp(b, c, sizeof(KvNode))) << "entry's record differs";
  const long found =
      g.whole.count ? WholeNearest<KvCSEADSTraits>(g, ray, inv, *setNode, tmin, tmax) : -1;
  if (found < 0) {
    ++out.walked;
    return;
  }
  ++out.whole;
  ASSERT_EQ(found, walked) << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z << " / "
                           << ray.direction.x << " " << ray.direction.y << " " << ray.direction.z;
  ASSERT_EQ(0, std::memcmp(a, b, sizeof(KvNode))) << "record differs at t " << walkNode->distance;
}

KvVector3 Unit(std::mt19937 &rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  KvVector3 d(g(rng), g(rng), g(rng));
  return d.Normalize();
}

TEST_P(WholeSetBothWays, AnswersAsTheWalkOnRandomAndSecondaryRays) {
  for (bool twins : {false, true}) {
    SCOPED_TRACE(twins ? "twins" : "single");
    SetScene s;
    MakeExampleLike(s, twins);
    KvCSEADS &g = s.Accel();
    ASSERT_EQ(g.whole.count > 0, GetParam());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Outcome out;
    for (int k = 0; k < 20000; ++k) {
      KvRay ray(KvVector3(12 * u(rng), 12 * u(rng), 4 + 4 * u(rng)), Unit(rng));
      const double tmax = k % 3 == 0 ? 1e10 : 5 + 20 * (u(rng) + 1);
      Compare(g, ray, 1e-6, tmax, out);
      // The ray the hit spawns: from the hit, leaving that element out.
      KvNode hit;
      if (g.Intersect(ray, hit, 1e-6, 1e10)) {
        KvRay next(hit.point, Unit(rng), hit.object);
        Compare(g, next, 1e-6, 1e10, out);
        KvRay back(hit.point, ray.direction * -1.0, hit.object);
        Compare(g, back, 0.0, 1e10, out);
      }
    }
    // Most rays are the set's; the twins tie on every floor hit, and ties
    // are the walk's.
    if (!GetParam()) {
      EXPECT_EQ(out.whole, 0);
    } else if (twins) {
      EXPECT_GT(out.walked, 1000);
      EXPECT_GT(out.whole, 1000);
    } else {
      EXPECT_GT(out.whole, 10 * out.walked);
    }
  }
}

TEST_P(WholeSetBothWays, AnswersAsTheWalkOnPlanesEdgesAndAxes) {
  SetScene s;
  MakeExampleLike(s, false);
  KvCSEADS &g = s.Accel();
  ASSERT_EQ(g.whole.count > 0, GetParam());
  Outcome out;
  std::vector<double> planes[3];
  for (int a = 0; a < 3; ++a)
    for (long i = 0; i <= g.resolution; ++i)
      planes[a].push_back(
          kv_accel::CellPlane(kv_accel::Comp(g.boxMin, a), kv_accel::Comp(g.cellSize, a), i));
  const double offsets[] = {-2.6, -1.0, 0.0, 0.3, 1.0, 2.6, 13.0};
  for (double x : offsets)
    for (double y : offsets) {
      // Down onto the floor's shared diagonal and on the balls' tops.
      Compare(g, KvRay(KvVector3(x, x, 10), KvVector3(0, 0, -1)), 1e-6, 1e10, out);
      Compare(g, KvRay(KvVector3(x, y, 10), KvVector3(0, 0, -1)), 1e-6, 1e10, out);
      // Along the axes through the balls' rows, and in the floor's plane.
      Compare(g, KvRay(KvVector3(-40, x, y), KvVector3(1, 0, 0)), 1e-6, 1e10, out);
      Compare(g, KvRay(KvVector3(x, -40, 0), KvVector3(0, 1, 0)), 1e-6, 1e10, out);
      // In the table's cell planes.
      for (int a = 0; a < 3; ++a)
        for (double p : planes[a]) {
          KvVector3 o(x, y, 3.0), d(0.3, -0.4, 0.5);
          o[a] = p;
          d[a] = 0.0;
          Compare(g, KvRay(o, d.Normalize()), 1e-6, 1e10, out);
          d[a] = 1e-3;
          Compare(g, KvRay(o, d.Normalize()), 1e-6, 1e10, out);
        }
    }
  // Onto each ball's outermost points, where a hit meets the faces of the
  // boxes on the way to the ball, from around the scene and from the balls.
  std::mt19937 aim(5);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int a = 0; a < 6; ++a) {
        KvVector3 target(2.6 * (i - 2), 2.6 * (j - 2), 1.0);
        target[a % 3] += a < 3 ? 1.0 : -1.0;
        for (int k = 0; k < 4; ++k) {
          const KvVector3 from = k < 2 ? Unit(aim) * 20.0 : target + Unit(aim) * 3.0;
          Compare(g, KvRay(from, (target - from).Normalize()), 1e-6, 1e10, out);
        }
      }
  // Rays that start on a ball, with and without leaving it out.
  std::mt19937 rng(3);
  for (int k = 0; k < 2000; ++k) {
    const KvVector3 d = Unit(rng);
    const KvVector3 on(2.6 + d.x, 0.0 + d.y, 1.0 + d.z);
    Compare(g, KvRay(on, Unit(rng)), 1e-6, 1e10, out);
    Compare(g, KvRay(on, Unit(rng)), 0.0, 1e10, out);
  }
  if (GetParam())
    EXPECT_GT(out.whole, out.walked);
}

TEST(WholeSet, LeavesOutTheLastHitWithOrWithoutItsSlotTable) {
  SetScene s;
  MakeExampleLike(s, false);
  KvCSEADS &g = s.Accel();
  ASSERT_GT(g.whole.count, 0);
  ASSERT_TRUE(g.whole.skipSlots);
  for (bool table : {true, false}) {
    SCOPED_TRACE(table ? "slot table" : "search");
    if (!table) {
      std::free(g.whole.skipSlots);
      g.whole.skipSlots = nullptr;
    }
    std::mt19937 rng(11);
    Outcome out;
    long left = 0;
    for (int k = 0; k < 3000; ++k) {
      KvRay ray(KvVector3(0.0, -15.0, 7.5), Unit(rng));
      KvNode hit;
      if (!g.Intersect(ray, hit, 1e-6, 1e10))
        continue;
      // Back along the ray from the hit: the element hit is met again at
      // once unless it is left out; a tag that is no element leaves none.
      for (const void *last : {static_cast<const void *>(hit.object), (const void *)(uintptr_t)1}) {
        KvRay back(hit.point, ray.direction * -1.0, const_cast<void *>(last));
        Compare(g, back, 0.0, 1e10, out);
        KvNode again;
        left +=
            last == hit.object && g.Intersect(back, again, 0.0, 1e10) && again.object != hit.object;
      }
    }
    EXPECT_GT(out.whole, 10 * out.walked);
    EXPECT_GT(left, 100);
  }
}

TEST(WholeSet, SphereRoundTheSceneLeftOutOnlyWhereItHasNoHit) {
  // A sky sphere as it is made, moved and scaled the same on every axis,
  // and scaled unevenly (an ellipsoid, which is no ball): rays from inside
  // with bounds just short of the surface and just past it.
  struct Sky {
    KvVector3 scale, at;
    bool ball;
  };
  const Sky skies[] = {{KvVector3(1, 1, 1), KvVector3(0, 0, 0), true},
                       {KvVector3(2, 2, 2), KvVector3(3, -5, 7), true},
                       {KvVector3(-2, 2, 2), KvVector3(0, 0, 0), true},
                       {KvVector3(2, 2, 2.5), KvVector3(0, 0, 0), false}};
  for (const Sky &sky : skies) {
    SCOPED_TRACE(sky.scale.z);
    SetScene s;
    KvTransform move, scale;
    move.Translation(sky.at);
    scale.Scaling(sky.scale);
    const KvTransform both = move * scale;
    s.Add("sphere", List({"radius", 40.0}), &both);
    s.Floor(30.0);
    for (int i = 0; i < 4; ++i) {
      const KvVector3 at(3.0 * i - 4.5, 1.0, 1.0);
      s.Add("sphere", List({"radius", 1.0}), &at);
    }
    KvCSEADS &g = s.Accel();
    ASSERT_GT(g.whole.count, 0);
    // The sky sphere alone has a ball (it comes first in the set).
    const KvObject *skySphere = g.whole.objects[0];
    const KvSphere *sphere = dynamic_cast<const KvSphere *>(skySphere);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(g.whole.ballMask, sky.ball ? 1ULL : 0ULL);
    const KvVector3 centre = sphere->GetLCS()->Point(KvVector3(0, 0, 0));
    const double radius = sphere->GetLCS()->Direction(KvVector3(40, 0, 0)).Length();
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Outcome out;
    for (int k = 0; k < 3000; ++k) {
      const KvVector3 o = centre + Unit(rng) * (radius * 0.9 * (u(rng) + 1.0) * 0.5);
      const KvVector3 d = Unit(rng);
      // The distance to the ball's surface along the ray.
      const KvVector3 w = o - centre;
      const double b = Dot(w, d), c = Dot(w, w) - radius * radius;
      const double t = -b + std::sqrt(b * b - c);
      for (double f : {1 - 1e-3, 1 - 1e-7, 1 - 1e-12, 1.0, 1 + 1e-12, 1 + 1e-7})
        Compare(g, KvRay(o, d), k % 2 ? 0.0 : 1e-6, t * f, out);
      // A ray that goes on from a hit of the sky sphere leaves it out.
      KvNode hit;
      if (g.Intersect(KvRay(o, d), hit, 1e-6, 1e10) && hit.object == skySphere)
        Compare(g, KvRay(hit.point, d * -1.0, hit.object), 1e-6, 1e10, out);
    }
    EXPECT_GT(out.whole, 10 * out.walked);
  }
}

// Shadow rays from lights' positions: every miss the set tells from the
// point's masks is the walk's, and a ray it does not tell gets the same
// answer and record as through Intersect.  The rays end on the balls, in
// the table at random, and just past the faces of the balls' pre-test
// boxes, where a mask that left out a box the pre-test passes would show.
TEST(WholeSet, RaysFromAPointMissAsTheWalk) {
  for (bool sky : {false, true}) {
    SCOPED_TRACE(sky ? "sky and floor" : "balls alone");
    SetScene s;
    if (sky)
      MakeExampleLike(s, false);
    else
      for (int k = 0; k < 9; ++k) {
        const KvVector3 at(2.4 * (k % 3 - 1), 0.0, 2.4 * (1 - k / 3));
        s.Add("sphere", List({"radius", 1.0}), &at);
      }
    KvCSEADS &g = s.Accel();
    ASSERT_GT(g.whole.count, 0);
    const KvVector3 centre(g.tableCentre[0], g.tableCentre[1], g.tableCentre[2]);
    // Around and inside the table, one far beyond the pre-test's reach, and
    // more points than the set takes in.
    std::vector<KvVector3> lights = {KvVector3(-6, -10, 8), KvVector3(8, -6, -2),
                                     KvVector3(0.5, -1.5, 0.25), KvVector3(1e4, 2e4, -3e4)};
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < 8; ++k)
      lights.push_back(centre + Unit(rng) * (15.0 + 10.0 * u(rng)));
    // Of the rays onto the balls: how many, and how many the set told.
    long told = 0, asked = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (size_t li = 0; li < lights.size(); ++li) {
        const KvVector3 &light = lights[li];
        for (int k = 0; k < 600; ++k) {
          KvVector3 target;
          const int i = (int)(rng() % (unsigned)g.whole.count);
          float lo[3], hi[3];
          g.WholeBox(i, lo, hi);
          if (k % 3 == 0) {
            // On a ball's lit side, as a shaded point is.
            const KvObject *o = g.whole.objects[i];
            const KvSphere *ball = dynamic_cast<const KvSphere *>(o);
            if (!ball || !ball->GetLCS())
              continue;
            const KvVector3 at = ball->GetLCS()->Point(KvVector3(0, 0, 0));
            KvVector3 n = Unit(rng);
            if (Dot(n, light - at) < 0.0)
              n = n * -1.0;
            target = at + n * ball->GetRadius();
          } else if (k % 3 == 1) {
            target = centre + KvVector3(u(rng), u(rng), u(rng)) * g.tableHalfExtent;
          } else {
            // Just by a face of element i's pre-test box, on either side.
            KvVector3 b;
            for (int a = 0; a < 3; ++a)
              b[a] = centre[a] + lo[a] + (hi[a] - lo[a]) * 0.5 * (u(rng) + 1.0);
            const int a = (int)(rng() % 3);
            const double side = rng() % 2 ? hi[a] : lo[a];
            if (!std::isfinite(side))
              continue;
            b[a] = centre[a] + side + u(rng) * 1e-3;
            // On past it, so that the ray runs by the face.
            target = b + (b - light).Normalize() * (0.5 * (u(rng) + 1.0));
          }
          KvShadowRayAhead ahead;
          const KvVector3 d = target - light;
          const double dist = d.Length();
          KvShadowRayAheadOf(d * (1.0 / dist), dist, ahead);
          if (dist < 0.001)
            continue;
          const KvRay ray(light, ahead.direction);
          KvVector3 inv;
          kv_accel::InverseDirection(ray.direction, inv);
          alignas(KvNode) unsigned char a[sizeof(KvNode)], b[sizeof(KvNode)], c[sizeof(KvNode)];
          KvNode *walkNode = KvFreshNode(a), *fromNode = KvFreshNode(b), *node = KvFreshNode(c);
          const long walked =
              TableNearest<KvCSEADSTraits>(g, WalkRay(ray, inv), *walkNode, ahead.tmin, ahead.tmax);
          // Counted for the light above the scene, outside it.
          const bool counted = k % 3 == 0 && li == 0;
          asked += counted;
          if (WholeMissFromPoint<KvCSEADSTraits>(g, ray, ahead.tmin, ahead.tmax)) {
            told += counted;
            ASSERT_EQ(walked, 0) << "light " << light.x << " " << light.y << " " << light.z
                                 << " to " << target.x << " " << target.y << " " << target.z;
          }
          const long from = g.IntersectFromPoint(ray, *fromNode, ahead.tmin, ahead.tmax);
          ASSERT_EQ(from, g.Intersect(ray, *node, ahead.tmin, ahead.tmax));
          ASSERT_EQ(from, walked);
          ASSERT_EQ(0, std::memcmp(b, c, sizeof(KvNode)));
        }
      }
    // Most rays from there onto the balls' lit sides are told at once.
    EXPECT_GT(told, asked / 2);
    // The set took in as many points as it has room for, and no point
    // beyond the pre-test's reach.
    EXPECT_EQ(g.whole.pointCount, KvCSEADS::WholeSet::kPoints);
    for (int k = 0; k < g.whole.pointCount; ++k)
      EXPECT_NE(g.whole.points[k].at[0], 1e4);
  }
}

// A ray from a point that keeps clear of a sphere by the set's clearance
// is never hit by the sphere's own test: rays that graze balls of several
// sizes and scales, ending just short of the grazing point, at it and past
// it, and head-on rays that end just short of the surface.
TEST(WholeSet, ASphereTheRayKeepsClearOfIsNotHit) {
  SetScene s;
  struct Ball {
    KvVector3 at;
    double radius, scale;
  };
  const Ball balls[] = {{KvVector3(0, 0, 0), 1.0, 1.0},
                        {KvVector3(3, 0.5, -1), 1.0, 0.25},
                        {KvVector3(-4, 2, 1), 0.5, 3.0},
                        {KvVector3(30, 0, 0), 2.0, 1.0}};
  // Among a grid of balls, so that the table has a set.
  for (int k = 0; k < 16; ++k) {
    const KvVector3 at(2.6 * (k % 4) - 4, 6.0, 2.6 * (k / 4) - 4);
    s.Add("sphere", List({"radius", 1.0}), &at);
  }
  for (const Ball &b : balls) {
    KvTransform move, scale;
    move.Translation(b.at);
    scale.Scaling(KvVector3(b.scale, b.scale, b.scale));
    const KvTransform both = move * scale;
    s.Add("sphere", List({"radius", b.radius}), &both);
  }
  KvCSEADS &g = s.Accel();
  ASSERT_GT(g.whole.count, 0);
  const KvVector3 light(-6, -10, 8);
  ASSERT_TRUE(g.PointOf(light));
  const auto &p = *g.PointOf(light);
  ASSERT_NE(p.clearMask, 0ULL);
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  long clear = 0, grazing = 0;
  for (int i = 0; i < g.whole.count; ++i) {
    if (!(p.clearMask >> i & 1))
      continue;
    const auto &c = g.whole.clears[i];
    const KvVector3 centre(c.centre[0], c.centre[1], c.centre[2]);
    for (int k = 0; k < 4000; ++k) {
      // A point on the sphere's outline as seen from the light, or on its
      // near side, moved off the surface by a little.
      const KvVector3 axis = (centre - light).Normalize();
      KvVector3 side = Unit(rng);
      side = (side - axis * Dot(side, axis)).Normalize();
      const double dist = (centre - light).Length();
      const double off = c.radius * std::pow(10.0, -2.0 - 10.0 * (u(rng) + 1.0) * 0.5) * u(rng);
      KvVector3 target;
      if (k % 2 == 0) {
        // The tangent point of the outline.
        const double along = c.radius * c.radius / dist;
        const double across = std::sqrt(c.radius * c.radius - along * along);
        target = centre - axis * along + side * (across + off);
      } else {
        const KvVector3 n = (axis * -1.0 + side * (0.9 * u(rng))).Normalize();
        target = centre + n * (c.radius + off);
      }
      const KvVector3 d = (target - light).Normalize();
      const double reach = Dot(target - light, d) * (1.0 + 1e-3 * u(rng));
      const KvRay ray(light, d);
      const double dir[3] = {d.x, d.y, d.z};
      KvFreshNodeStore node;
      const bool hit = g.whole.objects[i]->Intersect(ray, node.Node(), 1e-6, reach);
      if (WholeClearOf(p, i, dir, reach)) {
        ++clear;
        grazing += k % 2 == 0 && std::fabs(off) < 1e-4 * c.radius;
        ASSERT_FALSE(hit) << "ball " << i << " target " << target.x << " " << target.y << " "
                          << target.z << " reach " << reach;
      }
    }
  }
  EXPECT_GT(clear, 1000);
  EXPECT_GT(grazing, 100);
}

// The set is a shortcut: a table made with the shortcuts off has none, and
// its entries, rays from a point too, answer through the walk (the point
// is taken in for its masks only with the set).
TEST(WholeSet, NoneMadeWithTheShortcutsOff) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    const ShortcutsSetTo shortcuts(on);
    SetScene s;
    MakeExampleLike(s, false);
    KvCSEADS &g = s.Accel();
    EXPECT_EQ(g.whole.count > 0, on);
    const KvRay ray(KvVector3(-6, -10, 8),
                    (KvVector3(0, 0, 2) - KvVector3(-6, -10, 8)).Normalize());
    KvVector3 inv;
    kv_accel::InverseDirection(ray.direction, inv);
    KvFreshNodeStore walked, from;
    const long hit = TableNearest<KvCSEADSTraits>(g, WalkRay(ray, inv), walked.Node(), 1e-6, 20.0);
    EXPECT_EQ(hit, g.IntersectFromPoint(ray, from.Node(), 1e-6, 20.0));
    EXPECT_EQ(g.whole.pointCount, on ? 1 : 0);
  }
  EXPECT_TRUE(KvShortcutsEnabled());
}

TEST(WholeSet, MadeOnlyForElementsThatReportFirstHits) {
  // A torus among the balls: its root finder's answer depends on the
  // interval, so the table keeps to the walk.
  SetScene s;
  MakeExampleLike(s, false);
  s.Add("torus", List({"radii", 2.0, 0.5}));
  EXPECT_EQ(s.Accel().whole.count, 0);
  // Too many elements for one set.
  SetScene many;
  for (int i = 0; i < 70; ++i) {
    const KvVector3 at(3.0 * (i % 9), 3.0 * (i / 9), 0.0);
    many.Add("sphere", List({"radius", 1.0}), &at);
  }
  EXPECT_EQ(many.Accel().whole.count, 0);
  // A full set still finds each element's slot for the ray's last hit.
  SetScene full;
  for (int i = 0; i < 64; ++i) {
    const KvVector3 at(3.0 * (i % 8), 3.0 * (i / 8), 0.0);
    full.Add("sphere", List({"radius", 1.0}), &at);
  }
  KvCSEADS &g = full.Accel();
  ASSERT_EQ(g.whole.count, 64);
  ASSERT_TRUE(g.whole.skipSlots);
  for (int i = 0; i < 64; ++i) {
    const void *e = g.whole.objects[i];
    const auto &a = g.whole.skipSlots[g.whole.SkipIndex(e, 0)];
    const auto &b = g.whole.skipSlots[g.whole.SkipIndex(e, 1)];
    EXPECT_EQ((a.element == e ? a.bit : 0ULL) | (b.element == e ? b.bit : 0ULL), 1ULL << i);
  }
}

}  // namespace
