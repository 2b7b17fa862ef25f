// The box hierarchy over scene objects: nearest hits equal a linear scan
// (flat objects lying in candidate planes included), the division rules, and
// the descent's pruning.
#include "foundation/bbox.h"
#include "tests/accel/test_shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Sphere = TestSphereOf<KvObject>;

// A square of half size h in the plane x = c, centred on (c, y, z): its box
// has no extent on x.
class FlatSquare : public KvObject {
 public:
  double c, y, z, h;
  FlatSquare(double c_, double y_, double z_, double h_)
      : KvObject(nullptr), c(c_), y(y_), z(z_), h(h_) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    if (ray.direction.x == 0.0)
      return 0;
    double t = (c - ray.origin.x) / ray.direction.x;
    if (!(t >= tmin && t <= tmax))
      return 0;
    KvVector3 p = ray.origin + ray.direction * t;
    if (std::fabs(p.y - y) > h || std::fabs(p.z - z) > h)
      return 0;
    node.distance = t;
    node.point = p;
    node.point.x = c;
    node.primitive = this;
    node.object = this;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(c, y - h, z - h);
    hi = KvVector3(c, y + h, z + h);
  }
};

bool LinearNearest(const std::vector<KvObject *> &all, const KvRay &ray, double tmin, double tmax,
                   KvNode &out) {
  bool hit = false;
  for (KvObject *o : all) {
    if (static_cast<void *>(o) == ray.lastHit)
      continue;
    KvNode rec;
    if (o->Intersect(ray, rec, tmin, tmax)) {
      out = rec;
      tmax = rec.distance;
      hit = true;
    }
  }
  return hit;
}

// Leaves holding the object.
int LeavesHolding(const KvBBox::Hierarchy &n, KvObject *o) {
  if (n.divided)
    return LeavesHolding(*n.child[0], o) + LeavesHolding(*n.child[1], o);
  int k = 0;
  for (long i = 0; i < n.count; ++i)
    k += n.objects[i] == o;
  return k;
}

struct Group {
  std::vector<std::unique_ptr<KvObject>> owned;
  std::vector<KvObject *> all;
  KvBBox box{nullptr};
  template <class T>
  T *Add(T *o) {
    owned.emplace_back(o);
    all.push_back(o);
    return o;
  }
  void Build() {
    box.SetObjectCount((long)all.size());
    for (size_t i = 0; i < all.size(); ++i)
      box.SetObject((long)i, all[i]);
    box.Init();
  }
};

TEST(BBox, NearestHitEqualsLinearScanWithFlatObjectsInCandidatePlanes) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> pos(-10.0, 10.0), rad(0.1, 1.5), u(0.0, 1.0);
    Group g;
    std::vector<Sphere *> spheres;
    for (int i = 0; i < 300; ++i)
      spheres.push_back(g.Add(new Sphere(KvVector3(pos(rng), pos(rng), pos(rng)), rad(rng))));
    // Squares on the faces of spheres and pairs sharing one plane, so that
    // candidate planes run through flat objects.
    for (int i = 0; i < 40; ++i) {
      Sphere *s = spheres[rng() % spheres.size()];
      double c = (i % 2 ? s->c.x - s->r : s->c.x + s->r);
      double y = pos(rng), z = pos(rng);
      g.Add(new FlatSquare(c, y, z, rad(rng)));
      g.Add(new FlatSquare(c, y + 4.0, z, rad(rng)));  // apart: no equal hits
    }
    g.Build();
    ASSERT_TRUE(g.box.Root().divided);
    int hits = 0;
    for (int i = 0; i < 4000; ++i) {
      KvRay ray;
      ray.origin = KvVector3(pos(rng), pos(rng), pos(rng)) * (i % 3 == 0 ? 1.8 : 1.0);
      ray.direction = RandomUnit(rng);
      if (i % 5 == 0) {  // axis-aligned, parallel to two of the planes
        ray.direction = KvVector3();
        ray.direction[i % 3] = (i % 2) ? 1.0 : -1.0;
      }
      if (i % 11 == 0) {  // leaving a sphere's surface
        Sphere *s = spheres[rng() % spheres.size()];
        ray.origin = s->c + RandomUnit(rng) * s->r;
        ray.lastHit = s;
      }
      double tmin = 1e-9, tmax = 1e10;
      if (i % 7 == 0) {
        tmin = u(rng) * 10.0;
        tmax = tmin + u(rng) * 10.0;
      }
      KvNode got, want;
      got.distance = -5.0;
      bool g1 = g.box.Intersect(ray, got, tmin, tmax) != 0;
      bool w = LinearNearest(g.all, ray, tmin, tmax, want);
      ASSERT_EQ(g1, w) << "seed " << seed << " ray " << i;
      if (g1) {
        ++hits;
        EXPECT_EQ(got.distance, want.distance) << "ray " << i;
        EXPECT_EQ(got.primitive, want.primitive) << "ray " << i;
      } else {
        EXPECT_EQ(got.distance, -5.0);
      }
    }
    EXPECT_GT(hits, 1000);
  }
}

TEST(BBox, CubesSharingFacesInTheSplitPlanesAgreeWithALinearScan) {
  for (unsigned seed : {4u, 5u, 6u}) {
    std::mt19937 rng(seed);
    auto cubes = GridCubes<KvObject>(rng);
    KvBBox box(nullptr);
    box.SetObjectCount((long)cubes.size());
    for (size_t i = 0; i < cubes.size(); ++i)
      box.SetObject((long)i, cubes[i].get());
    box.Init();
    ASSERT_TRUE(box.Root().divided);
    auto query = [&](const KvRay &r, KvNode &n, double t0, double t1) {
      return box.Intersect(r, n, t0, t1);
    };
    EXPECT_EQ(0, SharedFaceDisagreements(cubes, query, rng, 4000)) << "seed " << seed;
  }
}

TEST(BBox, FlatObjectInTheSplitPlaneIsFoundFromEitherSide) {
  // Three spheres with the box [0, 2] on x, three with [2, 4], all of one
  // extent on y and z, and a square lying in x = 2: the only candidate plane
  // strictly inside is x = 2, cheaper than the first choice.
  Group g;
  for (int i = 0; i < 3; ++i) {
    g.Add(new Sphere(KvVector3(1.0, 0.0, 0.0), 1.0));
    g.Add(new Sphere(KvVector3(3.0, 0.0, 0.0), 1.0));
  }
  FlatSquare *sq = g.Add(new FlatSquare(2.0, 0.0, 0.0, 1.0));
  g.Build();
  const KvBBox::Hierarchy &r = g.box.Root();
  ASSERT_TRUE(r.divided);
  EXPECT_EQ(r.axis, 0);
  EXPECT_EQ(r.position, 2.0);
  EXPECT_EQ(LeavesHolding(*r.child[0], sq), 1);
  EXPECT_EQ(LeavesHolding(*r.child[1], sq), 1);
  // Rays past the spheres' silhouettes meet the square from both sides.
  for (double dx : {1.0, -1.0}) {
    KvRay ray(KvVector3(2.0 - 5.0 * dx, 0.9, 0.9), KvVector3(dx, 0.0, 0.0));
    KvNode n;
    ASSERT_TRUE(g.box.Intersect(ray, n, 0.0, 1e10)) << dx;
    EXPECT_EQ(n.primitive, sq);
    EXPECT_DOUBLE_EQ(n.distance, 5.0);
  }
}

TEST(BBox, DivisionRules) {
  struct Case {
    const char *name;
    int n;
    bool sameBox;
    bool divided;
  } cases[] = {
      {"five objects stay one leaf", 5, false, false},
      {"six objects are divided", 6, false, true},
      {"six objects with one box are never divided", 6, true, false},
  };
  for (const Case &c : cases) {
    Group g;
    for (int i = 0; i < c.n; ++i)
      g.Add(new Sphere(KvVector3(c.sameBox ? 0.0 : 3.0 * i, 0.0, 0.0), 1.0));
    g.Build();
    EXPECT_EQ(g.box.Root().divided != 0, c.divided) << c.name;
    if (!c.divided) {
      EXPECT_EQ(g.box.Root().count, c.n) << c.name;
    }
  }
}

TEST(BBox, EmptyHierarchyOverlapsNoBoxAndHitsNothing) {
  KvBBox box(nullptr);
  box.Init();
  KvVector3 lo, hi;
  box.BoundingBox(lo, hi);
  EXPECT_EQ(lo.x, 1e10);
  EXPECT_EQ(hi.x, -1e10);
  EXPECT_EQ(box.IntersectBox(KvVector3(-1e12, -1e12, -1e12), KvVector3(1e12, 1e12, 1e12)), 0);
  KvNode n;
  EXPECT_EQ(box.Intersect(KvRay(KvVector3(), KvVector3(1, 0, 0)), n, 0.0, 1e10), 0);
}

TEST(BBox, DescentVisitsOnlyTheSidesTheRayCanReach) {
  // Three spheres at x = -5 and three at x = 5: the root splits on x.
  Group g;
  std::vector<Sphere *> left, right;
  for (int i = 0; i < 3; ++i) {
    left.push_back(g.Add(new Sphere(KvVector3(-5.0, 3.0 * i, 0.0), 1.0)));
    right.push_back(g.Add(new Sphere(KvVector3(5.0, 3.0 * i, 0.0), 1.0)));
  }
  g.Build();
  ASSERT_TRUE(g.box.Root().divided);
  ASSERT_EQ(g.box.Root().axis, 0);
  auto calls = [](const std::vector<Sphere *> &v) {
    long n = 0;
    for (Sphere *s : v)
      n += s->calls;
    return n;
  };
  // Parallel to the plane on the left side: only the left is asked.
  KvNode n;
  KvRay along(KvVector3(-5.0, -10.0, 0.0), KvVector3(0.0, 1.0, 0.0));
  ASSERT_TRUE(g.box.Intersect(along, n, 0.0, 1e10));
  EXPECT_EQ(n.primitive, left[0]);
  EXPECT_EQ(calls(right), 0);
  EXPECT_GT(calls(left), 0);
  // Below the box on the division axis and moving further down: nothing asked.
  long before = calls(left) + calls(right);
  KvRay away(KvVector3(-20.0, 0.0, 0.0), KvVector3(-1.0, 0.2, 0.0));
  EXPECT_EQ(g.box.Intersect(away, n, 0.0, 1e10), 0);
  EXPECT_EQ(calls(left) + calls(right), before);
  // A near hit ends the descent before the far side.
  KvRay across(KvVector3(-20.0, 0.0, 0.0), KvVector3(1.0, 0.0, 0.0));
  ASSERT_TRUE(g.box.Intersect(across, n, 0.0, 1e10));
  EXPECT_EQ(n.primitive, left[0]);
  EXPECT_EQ(calls(right), 0);
}

TEST(BBox, ContainmentAsksTheObjectsInTheLeaves) {
  struct Solid : Sphere {
    using Sphere::Sphere;
    unsigned char IsContaining(const KvVector3 &p) const override {
      return (p - c).SqLength() < r * r;
    }
  };
  Group g;
  for (int i = 0; i < 8; ++i)
    g.Add(new Solid(KvVector3(3.0 * i, 0.0, 0.0), 1.0));
  g.Build();
  ASSERT_TRUE(g.box.Root().divided);
  KvVector3 in(21.5, 0.0, 0.0), out(1.5, 0.0, 0.0);
  EXPECT_EQ(g.box.IsContaining(in), 1);
  EXPECT_EQ(g.box.IsContaining(out), 0);
}

TEST(BBox, LeafIgnoresHitsOutsideItsBox) {
  Group g;
  Sphere *s = g.Add(new Sphere(KvVector3(), 1.0));
  g.box.SetObjectCount(1);
  g.box.SetObject(0, s);
  g.box.SetObject(1, s);  // outside the array: ignored
  KvRay ray(KvVector3(-5.0, 0.0, 0.0), KvVector3(1.0, 0.0, 0.0));
  KvNode n;
  g.box.InitBBoxes(KvVector3(-0.5, -0.5, -0.5), KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(g.box.Intersect(ray, n, 0.0, 1e10), 0);  // hit at x = -1
  g.box.InitBBoxes(KvVector3(-1.0 + 5e-7, -2, -2), KvVector3(2, 2, 2));
  EXPECT_EQ(g.box.Intersect(ray, n, 0.0, 1e10), 1);  // within 1e-6
  EXPECT_DOUBLE_EQ(n.distance, 4.0);
}

}  // namespace
