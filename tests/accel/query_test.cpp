// Ray queries of both accelerators against a brute-force scan over random
// scenes, plus the walk's edge cases and the best-first cluster search.
#include "accel/cseads.h"
#include "accel/meta_cseads.h"
#include "test_shapes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

template <class Base>
struct Fixture;
template <>
struct Fixture<KvObject> {
  using Accel = KvCSEADS;
  static void Build(Accel &a, KvPointerArray<KvObject *> &l, long res, long per, long depth) {
    testing::internal::CaptureStderr();
    a.Build(nullptr, l, res, per, depth);
    testing::internal::GetCapturedStderr();
  }
};
template <>
struct Fixture<KvMetaObject> {
  using Accel = KvMetaCSEADS;
  static void Build(Accel &a, KvPointerArray<KvMetaObject *> &l, long res, long per, long depth) {
    a.Build(nullptr, l, res, per, depth, 0);
  }
};

template <class Base>
struct RandomScene {
  using S = TestSphereOf<Base>;
  std::vector<std::unique_ptr<S>> owned;
  std::vector<S *> all;
  KvPointerArray<Base *> list{10};
  typename Fixture<Base>::Accel accel;

  // How many times the spheres have been asked for a hit so far.
  long Calls() const {
    long n = 0;
    for (const S *s : all)
      n += s->calls;
    return n;
  }

  // Many small spheres and a few large ones that span many cells.
  RandomScene(std::mt19937 &rng, int n, long res, long per, long depth) {
    std::uniform_real_distribution<double> pos(-10.0, 10.0), small(0.02, 0.6), big(2.0, 6.0);
    std::uniform_int_distribution<int> pick(0, 19);
    for (int i = 0; i < n; ++i) {
      double r = pick(rng) == 0 ? big(rng) : small(rng);
      owned.emplace_back(new S(KvVector3(pos(rng), pos(rng), pos(rng) * 0.3), r));
      all.push_back(owned.back().get());
      list.Add(owned.back().get());
    }
    Fixture<Base>::Build(accel, list, res, per, depth);
  }

  KvVector3 PointIn(std::mt19937 &rng, double grow) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    KvVector3 p;
    for (int a = 0; a < 3; ++a) {
      double lo = accel.boxMin[a], hi = accel.boxMax[a], ext = hi - lo;
      p[a] = lo - grow * ext + u(rng) * ext * (1 + 2 * grow);
    }
    return p;
  }

  // Rays from inside, from outside, from a face of the root box, from an
  // element's surface (leaving that element), and axis-aligned ones.
  KvRay MakeRay(std::mt19937 &rng, int kind) {
    KvRay ray;
    ray.direction = RandomUnit(rng);
    switch (kind % 5) {
      case 0:
        ray.origin = PointIn(rng, 0.0);
        break;
      case 1:
        ray.origin = PointIn(rng, 1.0);
        // Aim at the box half of the time.
        if (kind % 2)
          ray.direction = (PointIn(rng, 0.0) - ray.origin).Normalize();
        break;
      case 2: {
        ray.origin = PointIn(rng, 0.0);
        int a = (int)(rng() % 3);
        ray.origin[a] = rng() % 2 ? accel.boxMin[a] : accel.boxMax[a];
        break;
      }
      case 3: {
        S *s = all[rng() % all.size()];
        KvVector3 n = RandomUnit(rng);
        ray.origin = s->c + n * s->r;
        ray.lastHit = s;
        break;
      }
      case 4: {
        ray.origin = PointIn(rng, 0.2);
        int a = (int)(rng() % 3);
        ray.direction = KvVector3();
        ray.direction[a] = rng() % 2 ? 1.0 : -1.0;
        break;
      }
    }
    return ray;
  }
};

template <class Base>
void CompareWithBruteForce(long res, long per, long depth, unsigned seed) {
  std::mt19937 rng(seed);
  RandomScene<Base> scene(rng, 400, res, per, depth);
  ASSERT_EQ(scene.accel.cells != nullptr, per < 400);  // cut root, or one cluster tree
  std::uniform_real_distribution<double> u(0.0, 1.0);
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    KvRay ray = scene.MakeRay(rng, i);
    double tmin = 1e-9, tmax = 1e10;
    if (i % 7 == 0) {
      tmin = u(rng) * 15.0;
      tmax = tmin + u(rng) * 15.0;
    }
    KvNode got, want;
    got.distance = -5.0;
    bool g = scene.accel.Intersect(ray, got, tmin, tmax) != 0;
    bool w = BruteNearest(scene.all, ray, tmin, tmax, want);
    ASSERT_EQ(g, w) << "ray " << i;
    if (g) {
      ++hits;
      EXPECT_EQ(got.distance, want.distance) << "ray " << i;
      EXPECT_EQ(got.primitive, want.primitive) << "ray " << i;
    } else {
      EXPECT_EQ(got.distance, -5.0);
    }

    KvNodeStack stack;
    long n = scene.accel.Intersect(ray, stack);
    EXPECT_EQ(n, stack.count);
    for (long j = 1; j < stack.count; ++j)
      ASSERT_LE(stack.nodes[j - 1].distance, stack.nodes[j].distance);
    ASSERT_EQ(StackHits(stack), BruteAll(scene.all, ray)) << "ray " << i;
  }
  EXPECT_GT(hits, 500);
}

TEST(AccelQuery, NearestAndAllHitsMatchBruteForce) {
  struct Case {
    long res, per, depth;
  } cases[] = {{3, 5, 2}, {3, 5, 1}, {3, 4, 1}, {3, 1000, 1}};
  unsigned seed = 11;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.res << "/" << c.per << "/" << c.depth);
    CompareWithBruteForce<KvObject>(c.res, c.per, c.depth, seed++);
    if (c.per < 1000)
      CompareWithBruteForce<KvMetaObject>(c.res, c.per, c.depth, seed++);
  }
}

// A hit copies the walk's record, made fresh for the cell or node: every
// field the element leaves alone is a new record's, whatever the caller's
// node held (cut cells, single element nodes, cluster trees, the uncut root,
// both accelerators).
template <class Base>
void ExpectUnwrittenFieldsAreFresh(long res, long per, long depth, unsigned seed) {
  std::mt19937 rng(seed);
  RandomScene<Base> scene(rng, 1500, res, per, depth);
  const KvNode fresh;
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    KvRay ray = scene.MakeRay(rng, i);
    KvNode node;
    node.flag = 7;
    node.material = reinterpret_cast<KvMaterial *>(&node);
    node.origin = node.normal = node.geometricNormal = node.geometricPoint = KvVector3(5, 6, 7);
    node.u = node.v = node.du = node.dv = 0.25;
    node.channel = 9;
    if (!scene.accel.Intersect(ray, node, 1e-9, 1e10))
      continue;
    ++hits;
    EXPECT_EQ(node.flag, fresh.flag) << "ray " << i;
    EXPECT_EQ(node.material, fresh.material) << "ray " << i;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(node.origin[a], fresh.origin[a]) << "ray " << i;
      EXPECT_EQ(node.normal[a], fresh.normal[a]) << "ray " << i;
      EXPECT_EQ(node.geometricNormal[a], fresh.geometricNormal[a]) << "ray " << i;
      EXPECT_EQ(node.geometricPoint[a], fresh.geometricPoint[a]) << "ray " << i;
    }
    EXPECT_EQ(node.u, fresh.u) << "ray " << i;
    EXPECT_EQ(node.v, fresh.v) << "ray " << i;
    EXPECT_EQ(node.du, fresh.du) << "ray " << i;
    EXPECT_EQ(node.dv, fresh.dv) << "ray " << i;
    EXPECT_EQ(node.channel, fresh.channel) << "ray " << i;
  }
  EXPECT_GT(hits, 300);
}

TEST(AccelQuery, HitRecordsStartFresh) {
  ExpectUnwrittenFieldsAreFresh<KvObject>(3, 5, 2, 51);
  ExpectUnwrittenFieldsAreFresh<KvObject>(3, 1000, 1, 52);
  ExpectUnwrittenFieldsAreFresh<KvMetaObject>(3, 5, 2, 53);
}

struct Row {
  std::vector<std::unique_ptr<TestSphereOf<KvObject>>> owned;
  KvPointerArray<KvObject *> list{10};
  KvCSEADS accel;
  // n unit spheres along x at 0, 3, 6, ...
  explicit Row(int n) {
    for (int i = 0; i < n; ++i) {
      owned.emplace_back(new TestSphereOf<KvObject>(KvVector3(3.0 * i, 0, 0), 1.0));
      list.Add(owned.back().get());
    }
    testing::internal::CaptureStderr();
    accel.Build(nullptr, list, 3, 1, 1);
    testing::internal::GetCapturedStderr();
  }
};

TEST(AccelQuery, EmptyStructureAndMissedBox) {
  KvCSEADS empty;
  KvNode node;
  node.distance = 3.0;
  KvRay ray(KvVector3(0, 0, 0), KvVector3(1, 0, 0));
  EXPECT_EQ(empty.Intersect(ray, node, 0.0, 1e10), 0);  // never built
  KvPointerArray<KvObject *> none(10);
  empty.Build(nullptr, none, 3, 5, 2);
  EXPECT_EQ(empty.Intersect(ray, node, 0.0, 1e10), 0);
  EXPECT_EQ(node.distance, 3.0);
  KvNodeStack stack;
  EXPECT_EQ(empty.Intersect(ray, stack), 0);

  Row row(10);
  ASSERT_NE(row.accel.cells, nullptr);
  struct Case {
    KvVector3 o, d;
    double tmin, tmax;
    double expect;  // -1: no hit
  } cases[] = {
      {{-5, 0, 0}, {1, 0, 0}, 0, 1e10, 4.0},    // enters at the first face
      {{-5, 0, 0}, {-1, 0, 0}, 0, 1e10, -1},    // points away
      {{-5, 5, 0}, {1, 0, 0}, 0, 1e10, -1},     // parallel to a face, outside
      {{-5, 0, 0}, {1, 0, 0}, 0, 3.0, -1},      // tmax before the box
      {{-5, 0, 0}, {1, 0, 0}, 7.0, 1e10, 7.0},  // tmin skips the first cells
      {{4.5, 0, 0}, {1, 0, 0}, 0, 1e10, 0.5},   // inside, between spheres
      {{4.5, 0, 0}, {-1, 0, 0}, 0, 1e10, 0.5},
      {{-5, 0, 0}, {1, 1e-9, 0}, 0, 1e10, 4.0},    // tiny component
      {{13.5, 0, 0}, {0, 0, 0}, 0, HUGE_VAL, -1},  // no direction: no walk
      {{std::nan(""), 0, 0}, {1, 0, 0}, 0, HUGE_VAL, -1},
      {{-5, 0, 0}, {std::nan(""), 1, 0}, 0, HUGE_VAL, -1},
  };
  for (const Case &c : cases) {
    KvNode n;
    n.distance = 99.0;
    KvRay r(c.o, c.d);
    long hit = row.accel.Intersect(r, n, c.tmin, c.tmax);
    EXPECT_EQ(hit != 0, c.expect >= 0) << c.o.x << " " << c.d.x << " " << c.tmin;
    EXPECT_NEAR(n.distance, c.expect >= 0 ? c.expect : 99.0, 1e-9);
  }
}

TEST(AccelQuery, BrokenElementsNeitherCrashNorHideTheOthers) {
  // Null entries, a centre that is not a number and an infinite radius
  // among ordinary spheres: the root box stays finite (the infinite box is
  // clamped to the float range) and every ordinary sphere is still found.
  std::mt19937 rng(3);
  RandomScene<KvObject> scene(rng, 200, 3, 5, 2);
  TestSphereOf<KvObject> lost(KvVector3(std::nan(""), 0, 0), 1.0);
  TestSphereOf<KvObject> huge(KvVector3(0, 0, 0), HUGE_VAL);
  scene.list.Add(nullptr);
  scene.list.Add(&lost);
  scene.list.Add(&huge);
  scene.all.push_back(&lost);
  scene.all.push_back(&huge);
  Fixture<KvObject>::Build(scene.accel, scene.list, 3, 5, 2);
  ASSERT_NE(scene.accel.cells, nullptr);
  for (int a = 0; a < 3; ++a) {
    EXPECT_TRUE(std::isfinite(scene.accel.boxMin[a]));
    EXPECT_TRUE(std::isfinite(scene.accel.boxMax[a]));
  }
  for (int i = 0; i < 500; ++i) {
    KvRay ray = scene.MakeRay(rng, i % 3);
    KvNode got, want;
    bool g = scene.accel.Intersect(ray, got, 1e-9, 1e10) != 0;
    ASSERT_EQ(g, BruteNearest(scene.all, ray, 1e-9, 1e10, want));
    if (g) {
      EXPECT_EQ(got.distance, want.distance);
    }
    KvNodeStack stack;
    scene.accel.Intersect(ray, stack);
    ASSERT_EQ(StackHits(stack), BruteAll(scene.all, ray));
    // Distances that are not numbers sort after all others.
    for (long j = 1; j < stack.count; ++j)
      ASSERT_FALSE(std::isnan(stack.nodes[j - 1].distance) && !std::isnan(stack.nodes[j].distance));
  }
}

TEST(AccelQuery, OwnElementIsSkippedByNearestButNotByAllHits) {
  Row row(10);
  KvObject *own = row.list[2];
  // Leaving the sphere at x = 6 from its near side, towards +x.
  KvRay ray(KvVector3(5.0, 0, 0), KvVector3(1, 0, 0), own);
  KvNode node;
  ASSERT_TRUE(row.accel.Intersect(ray, node, 0.0, 1e10));
  EXPECT_EQ(node.object, row.list[3]);
  EXPECT_DOUBLE_EQ(node.distance, 3.0);
  KvNodeStack stack;
  row.accel.Intersect(ray, stack);
  bool reported = false;
  for (long i = 0; i < stack.count; ++i)
    reported |= stack.nodes[i].object == own;
  EXPECT_TRUE(reported);
}

TEST(AccelQuery, ElementSpanningCellsIsFoundInTheCellOfItsHit) {
  // One long box-like sphere chain plus a big sphere spanning all cells: the
  // big one lies in the first cells too but its hit is further on.
  Row row(10);
  TestSphereOf<KvObject> big(KvVector3(20, 0, 30), 29.2);
  row.list.Add(&big);
  testing::internal::CaptureStderr();
  row.accel.Build(nullptr, row.list, 3, 1, 1);
  testing::internal::GetCapturedStderr();
  KvRay ray(KvVector3(-5, 0, 0), KvVector3(1, 0, 0));
  KvNode node;
  ASSERT_TRUE(row.accel.Intersect(ray, node, 0.0, 1e10));
  EXPECT_EQ(node.object, row.list[0]);
  // Above the chain only the big sphere is met, far from the origin.
  KvRay over(KvVector3(-5, 0, 1.5), KvVector3(1, 0, 0));
  ASSERT_TRUE(row.accel.Intersect(over, node, 0.0, 1e10));
  EXPECT_EQ(node.object, &big);
}

TEST(AccelQuery, ElementWhoseBoxPassesTheFloatRangeIsStillFound) {
  // A unit sphere reporting a conservative box beyond the float range on
  // every axis: once the grid is cut its cluster box must still hold it.
  struct Wide : TestSphereOf<KvObject> {
    using TestSphereOf<KvObject>::TestSphereOf;
    void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
      lo = KvVector3(-1e39, -1e39, -HUGE_VAL);
      hi = KvVector3(1e39, 1e39, HUGE_VAL);
    }
  };
  Row row(10);
  Wide wide(KvVector3(4.5, 0, 10), 1.0);
  row.list.Add(&wide);
  testing::internal::CaptureStderr();
  row.accel.Build(nullptr, row.list, 3, 1, 1);
  testing::internal::GetCapturedStderr();
  KvRay down(KvVector3(4.5, 0, 20), KvVector3(0, 0, -1));
  KvNode node;
  ASSERT_TRUE(row.accel.Intersect(down, node, 0.0, 1e10));
  EXPECT_EQ(node.object, &wide);
  EXPECT_DOUBLE_EQ(node.distance, 9.0);
  KvNodeStack stack;
  row.accel.Intersect(down, stack);
  EXPECT_EQ(stack.count, 2);
  // The ordinary spheres are found as before.
  KvRay along(KvVector3(-5, 0, 0), KvVector3(1, 0, 0));
  ASSERT_TRUE(row.accel.Intersect(along, node, 0.0, 1e10));
  EXPECT_EQ(node.object, row.list[0]);
}

// A sphere reporting a box that passes the float range on one axis.
template <class Base>
struct WideSphere : TestSphereOf<Base> {
  int axis;
  double lo, hi;
  WideSphere(const KvVector3 &c, int a, double l, double h)
      : TestSphereOf<Base>(c, 1.0), axis(a), lo(l), hi(h) {}
  void BoundingBox(KvVector3 &l, KvVector3 &h) override {
    this->Bounds(l, h);
    if (!std::isnan(lo))
      l[axis] = lo;
    if (!std::isnan(hi))
      h[axis] = hi;
  }
};

template <class Base>
void WideBoxIsFound(int axis, double lo, double hi) {
  std::mt19937 rng(axis + 7);
  RandomScene<Base> scene(rng, 120, 3, 2, 3);
  // Above the random spheres (they reach z = 9), so that aimed rays meet it.
  WideSphere<Base> wide(KvVector3(1.5, -2.5, 11.0), axis, lo, hi);
  scene.list.Add(&wide);
  scene.all.push_back(&wide);
  Fixture<Base>::Build(scene.accel, scene.list, 3, 2, 3);
  ASSERT_NE(scene.accel.cells, nullptr);
  // The rays start in and around the spheres (the grid's own box now
  // reaches the float range); every other one is aimed at the wide sphere.
  std::uniform_real_distribution<double> around(-15.0, 15.0);
  int found = 0;
  for (int i = 0; i < 600; ++i) {
    KvRay ray(KvVector3(around(rng), around(rng), around(rng)), RandomUnit(rng));
    if (i % 2)
      ray.direction = (wide.c + RandomUnit(rng) * 0.9 - ray.origin).Normalize();
    KvNode got, want;
    bool g = scene.accel.Intersect(ray, got, 1e-9, 1e10) != 0;
    ASSERT_EQ(g, BruteNearest(scene.all, ray, 1e-9, 1e10, want)) << "ray " << i;
    if (g) {
      EXPECT_EQ(got.distance, want.distance) << "ray " << i;
      found += got.primitive == &wide;
    }
    KvNodeStack stack;
    scene.accel.Intersect(ray, stack);
    ASSERT_EQ(StackHits(stack), BruteAll(scene.all, ray)) << "ray " << i;
  }
  EXPECT_GT(found, 100);
}

TEST(AccelQuery, ElementWhoseBoxPassesTheFloatRangeOnOneAxisIsFoundByBothGrids) {
  const double none = std::nan("");
  struct Case {
    double lo, hi;
  } cases[] = {{-1e39, 1e39}, {none, 1e39}, {-1e39, none}, {-HUGE_VAL, HUGE_VAL}, {none, 4e38}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << "axis " << axis << " box " << c.lo << " " << c.hi);
      WideBoxIsFound<KvObject>(axis, c.lo, c.hi);
      WideBoxIsFound<KvMetaObject>(axis, c.lo, c.hi);
    }
  }
}

TEST(AccelQuery, AllHitsIsALineQueryWhateverTheOrigin) {
  // A long row whose centre lies behind an origin that sits outside the box
  // but in front of its near end: every crossing of the line is reported.
  Row row(30);
  for (double x : {-50.0, 95.0, 200.0}) {
    for (double dir : {1.0, -1.0}) {
      KvRay ray(KvVector3(x, 0, 0), KvVector3(dir, 0, 0));
      KvNodeStack stack;
      EXPECT_EQ(row.accel.Intersect(ray, stack), 60) << x << " " << dir;
    }
  }
  // From beside the far end, heading down across the row: the centre of the
  // box lies behind the origin, but the line enters the box ahead of it.
  KvRay slant(KvVector3(80, 3, 0), KvVector3(1, -1, 0));
  KvNodeStack crossing;
  EXPECT_EQ(row.accel.Intersect(slant, crossing), 2);
  EXPECT_EQ(crossing.nodes[0].object, row.list[28]);
  // A line that misses the box appends nothing; earlier records are kept and
  // sorted with the new ones.
  KvNodeStack stack;
  stack.SetSize(2);
  stack.nodes[0].distance = 50.0;
  stack.nodes[1].distance = -50.0;
  KvRay miss(KvVector3(0, 5, 0), KvVector3(1, 0, 0));
  EXPECT_EQ(row.accel.Intersect(miss, stack), 2);
  EXPECT_EQ(stack.nodes[0].distance, -50.0);
  KvRay hit(KvVector3(0, 0, 0), KvVector3(0, 0, 1));
  EXPECT_EQ(row.accel.Intersect(hit, stack), 4);
  EXPECT_EQ(stack.nodes[0].distance, -50.0);
  EXPECT_EQ(stack.nodes[1].distance, -1.0);
  EXPECT_EQ(stack.nodes[2].distance, 1.0);
  EXPECT_EQ(stack.nodes[3].distance, 50.0);
}

TEST(AccelQuery, NearestAsksEachElementOnlyWithinItsCells) {
  // A ray down the row stops in the first cell with a hit: spheres further
  // on are never asked.
  Row row(30);
  KvRay ray(KvVector3(-5, 0, 0), KvVector3(1, 0, 0));
  KvNode node;
  ASSERT_TRUE(row.accel.Intersect(ray, node, 0.0, 1e10));
  EXPECT_EQ(node.object, row.list[0]);
  long asked = 0;
  for (auto &s : row.owned)
    asked += s->calls;
  EXPECT_LT(asked, 10);
}

// Best-first driver over the cluster tree of an uncut meta structure.
long BestFirst(KvMetaCSEADSLeaf *root, const KvRay &ray, KvNode &node, double tmin, double tmax,
               long capacity) {
  KvVector3 inv;
  for (int a = 0; a < 3; ++a)
    inv[a] = 1.0 / ray.direction[a];
  KvMetaCSEADSQueue queue(capacity);
  double e = root->IsHit(ray, tmax, inv);
  if (e < 0)
    return 0;
  queue.count = 1;
  queue.entries[1] = {e, root};
  long found = 0;
  while (queue.count > 0 && queue.entries[1].key <= tmax) {
    KvMetaCSEADSLeaf *top = queue.entries[1].node;
    KvMetaCSEADSQueueEntry last = queue.entries[queue.count--];
    long i = 1;
    while (2 * i <= queue.count) {
      long c = 2 * i;
      if (c + 1 <= queue.count && queue.entries[c + 1].key < queue.entries[c].key)
        ++c;
      if (!(queue.entries[c].key < last.key))
        break;
      queue.entries[i] = queue.entries[c];
      i = c;
    }
    queue.entries[i] = last;
    found |= top->Intersect(ray, node, tmin, tmax, inv, nullptr, queue);
  }
  return found;
}

TEST(AccelQuery, BestFirstClusterSearchMatchesBruteForce) {
  std::mt19937 rng(5);
  RandomScene<KvMetaObject> scene(rng, 300, 3, 1000, 1);
  ASSERT_EQ(scene.accel.cells, nullptr);
  for (int i = 0; i < 500; ++i) {
    KvRay ray = scene.MakeRay(rng, i % 4);
    KvNode got, want;
    bool g = BestFirst(scene.accel.leaf, ray, got, 1e-9, 1e10, 4096) != 0;
    bool w = BruteNearest(scene.all, ray, 1e-9, 1e10, want);
    ASSERT_EQ(g, w) << i;
    if (g) {
      EXPECT_EQ(got.distance, want.distance);
    }
  }
}

TEST(AccelQuery, BestFirstQueueKeepsEqualKeysBelowAndRefusesOverflow) {
  std::vector<std::unique_ptr<TestSphereOf<KvMetaObject>>> owned;
  KvMetaCSEADSLeaf root;
  for (int i = 0; i < 30; ++i) {
    owned.emplace_back(new TestSphereOf<KvMetaObject>(KvVector3(i, 0, 0), 0.4));
    root.AddObject(owned.back().get());
  }
  root.Build(8);  // 4 children
  ASSERT_EQ(root.count, 4);
  KvRay ray(KvVector3(-5, 0, 0), KvVector3(1, 0, 0));
  KvVector3 inv(1.0, 1e8, 1e8);
  KvNode node;
  double tmax = 1e10;
  double e = root.IsHit(ray, tmax, inv);
  EXPECT_NEAR(e, 4.6, 1e-6);
  // A parent entry with the same key stays on top of the pushed children.
  KvMetaCSEADSQueue queue(5);
  queue.count = 1;
  queue.entries[1] = {e, nullptr};
  EXPECT_EQ(root.Intersect(ray, node, 0.0, tmax, inv, nullptr, queue), 0);
  EXPECT_EQ(queue.count, 5);
  EXPECT_EQ(queue.entries[1].node, nullptr);
  for (long i = 2; i <= 5; ++i)
    EXPECT_EQ(queue.entries[i].key, e);
  KvMetaCSEADSQueue small(3);
  EXPECT_DEATH(root.Intersect(ray, node, 0.0, tmax, inv, nullptr, small),
               "priority queue overflow");
}

}  // namespace

namespace {

// Drops the flat cell tables of a grid and of every cut cell below it, so
// the walk goes through the cells themselves.
void DropCellTables(KvCSEADS &g) {
  g.FreeCellTable();
  if (g.cells)
    for (long s = 0; s < g.resolution * g.planeSize; ++s)
      if (g.cells[s])
        DropCellTables(*g.cells[s]);
}

// Traces the rays through the grid's tables, drops the tables and traces
// them again through the cells themselves: the same hits, distances and
// elements.  Returns the number of hits; calls (when given) counts the
// element tests of the first pass.
template <class Calls>
int ExpectTableWalkEqualsPointerWalk(KvCSEADS &accel, const std::vector<KvRay> &rays, Calls calls,
                                     long *tabled = nullptr) {
  std::vector<long> found;
  std::vector<KvNode> nodes;
  const long before = calls();
  for (const KvRay &ray : rays) {
    KvNode node;
    found.push_back(accel.Intersect(ray, node, 1e-9, 1e10));
    nodes.push_back(node);
  }
  if (tabled)
    *tabled = calls() - before;
  DropCellTables(accel);
  EXPECT_EQ(accel.cellIndex, nullptr);
  int hits = 0;
  for (size_t i = 0; i < rays.size(); ++i) {
    KvNode node;
    EXPECT_EQ(accel.Intersect(rays[i], node, 1e-9, 1e10), found[i]) << "ray " << i;
    if (!found[i])
      continue;
    ++hits;
    EXPECT_EQ(node.distance, nodes[i].distance) << "ray " << i;
    EXPECT_EQ(node.primitive, nodes[i].primitive) << "ray " << i;
  }
  return hits;
}

// Calls f with every record of the grid's own cell table.
template <class F>
void ForEachTableCell(const KvCSEADS &accel, F f) {
  for (long s = 0; s < accel.resolution * accel.planeSize; ++s)
    if (accel.cellIndex[s] >= 0)
      f(accel.cellTable[accel.cellIndex[s]]);
}

int ExpectTableWalkEqualsPointerWalk(KvCSEADS &accel, const std::vector<KvRay> &rays) {
  return ExpectTableWalkEqualsPointerWalk(accel, rays, [] { return 0L; });
}

}  // namespace

TEST(AccelQuery, CellTableWalkGivesWhatTheCellWalkGives) {
  std::mt19937 rng(29);
  RandomScene<KvObject> scene(rng, 3000, 3, 5, 2);
  // The table must hold every kind of cell: cut, a single element node and
  // a cluster tree with inner nodes.
  ASSERT_NE(scene.accel.cellIndex, nullptr);
  long cut = 0, flat = 0, inner = 0;
  ForEachTableCell(scene.accel, [&](const KvCSEADSCell &c) {
    cut += c.grid != nullptr;
    flat += c.objects != nullptr;
    inner += !c.grid && !c.objects;
  });
  EXPECT_GT(cut, 0);
  EXPECT_GT(flat, 0);
  EXPECT_GT(inner, 0);

  std::vector<KvRay> rays;
  for (int i = 0; i < 4000; ++i)
    rays.push_back(scene.MakeRay(rng, i));
  EXPECT_GT(ExpectTableWalkEqualsPointerWalk(scene.accel, rays), 1000);
}

TEST(AccelQuery, SingleNodeCellsOfNineToSixteenElementsGiveWhatThePointerWalkGives) {
  // Cells of one element node of more than eight elements are pre-tested in
  // the walk itself, like the smaller ones; each cell's kind is set once.
  std::mt19937 rng(43);
  RandomScene<KvObject> scene(rng, 3000, 3, 10, 2);
  ASSERT_NE(scene.accel.cellIndex, nullptr);
  long large = 0, small = 0;
  for (long s = 0; s < scene.accel.resolution * scene.accel.planeSize; ++s) {
    const int k = scene.accel.cellIndex[s];
    if (k < 0) {
      EXPECT_EQ(scene.accel.cellKind[s], KvCSEADS::kCellEmpty);
      continue;
    }
    const KvCSEADSCell &c = scene.accel.cellTable[k];
    const bool elements = c.objects && c.boxes && c.count >= 1 && c.count <= 16;
    EXPECT_EQ(scene.accel.cellKind[s] == KvCSEADS::kCellElements, elements) << "slot " << s;
    EXPECT_NE(scene.accel.cellKind[s], KvCSEADS::kCellEmpty);
    large += elements && c.count > 8;
    small += elements && c.count <= 8;
  }
  ASSERT_GT(large, 3);
  ASSERT_GT(small, 10);

  std::vector<KvRay> rays;
  for (int i = 0; i < 20000; ++i)
    rays.push_back(scene.MakeRay(rng, i));
  EXPECT_GT(ExpectTableWalkEqualsPointerWalk(scene.accel, rays), 5000);
}

TEST(AccelQuery, CellTreesWithInnerNodesGiveWhatThePointerWalkGives) {
  // Crowded cells the depth limit keeps uncut: each holds a cluster tree
  // with inner nodes, walked from one pre-tested node to the next.
  std::mt19937 rng(41);
  RandomScene<KvObject> scene(rng, 4000, 3, 200, 1);
  ASSERT_NE(scene.accel.cellIndex, nullptr);
  long trees = 0;
  ForEachTableCell(scene.accel, [&](const KvCSEADSCell &c) {
    bool inner = false;
    for (int i = 0; i < c.nodes; ++i)
      inner |= c.tree[i].count < 0;
    trees += inner && c.boxes;
  });
  ASSERT_GT(trees, 10);

  std::vector<KvRay> rays;
  for (int i = 0; i < 20000; ++i)
    rays.push_back(scene.MakeRay(rng, i));
  EXPECT_GT(ExpectTableWalkEqualsPointerWalk(scene.accel, rays), 5000);
}

namespace {

// Rays on the edges of the elements' boxes (in a face's plane, along an
// edge, nearly in a face's plane) and rays the pre-test leaves alone (not
// numbers, from far away, along axes).
std::vector<KvRay> EdgeRays(RandomScene<KvObject> &scene, std::mt19937 &rng, int count) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const double nan = std::nan("");
  const double offsets[] = {-1e-7, -1e-15, 0.0, 1e-15, 1e-7};
  std::vector<KvRay> rays;
  for (int i = 0; i < count; ++i) {
    auto *s = scene.all[rng() % scene.all.size()];
    const int a = (int)(rng() % 3), b = (a + 1) % 3, c = (a + 2) % 3;
    const double side = rng() % 2 ? 1.0 : -1.0;
    const double grow = offsets[i % 5];
    KvRay ray;
    switch (i % 3) {
      case 0:
        // In the plane of a face of the element's box (and tangent to the
        // sphere there), moving across the box.
        ray.direction[b] = u(rng);
        ray.direction[c] = u(rng);
        ray.origin = s->c - ray.direction * 3.0;
        ray.origin[a] = s->c[a] + side * s->r * (1.0 + grow);
        break;
      case 1:
        // Along an edge of the box.
        ray.direction[a] = side;
        ray.origin = s->c;
        ray.origin[a] -= side * 4.0 * s->r;
        ray.origin[b] += s->r * (1.0 + grow);
        ray.origin[c] -= s->r * (1.0 + grow);
        break;
      case 2:
        // Nearly in the face's plane: a tiny component across it.
        ray.direction = RandomUnit(rng);
        ray.direction[a] = side * 1e-9 * (1 + i % 7);
        ray.origin = s->c - ray.direction * 3.0;
        ray.origin[a] = s->c[a] + side * s->r * (1.0 + grow);
        break;
    }
    rays.push_back(ray);
  }
  // Rays the pre-test leaves alone: not numbers, from far away, along axes.
  for (int i = 0; i < 60; ++i) {
    KvRay ray = scene.MakeRay(rng, i);
    if (i % 4 == 0)
      ray.origin[i % 3] = nan;
    else if (i % 4 == 1)
      ray.direction[i % 3] = nan;
    else if (i % 4 == 2)
      ray.origin = ray.origin - ray.direction * 1e5;
    else
      ray.direction = KvVector3(i % 3 == 0, i % 3 == 1, i % 3 == 2);
    rays.push_back(ray);
  }
  return rays;
}

}  // namespace

TEST(AccelQuery, PreTestedTableWalkGivesWhatThePointerWalkGivesOnEdgeRays) {
  std::mt19937 rng(43);
  RandomScene<KvObject> scene(rng, 3000, 3, 5, 2);
  const std::vector<KvRay> rays = EdgeRays(scene, rng, 3000);
  auto calls = [&] { return scene.Calls(); };
  long tabled = 0;
  const long before = calls();
  EXPECT_GT(ExpectTableWalkEqualsPointerWalk(scene.accel, rays, calls, &tabled), 1000);
  // The pre-test spares element tests even on these rays.
  EXPECT_LT(tabled, calls() - before - tabled);
}

TEST(AccelQuery, CellTreesGiveWhatThePointerWalkGivesOnEdgeRays) {
  // Crowded uncut cells whose trees (with and without inner nodes) are
  // walked node by node in one loop, on the edge rays and on rays from
  // inside the cells.
  std::mt19937 rng(47);
  RandomScene<KvObject> scene(rng, 4000, 3, 200, 1);
  ASSERT_NE(scene.accel.cellIndex, nullptr);
  long trees = 0, inner = 0;
  ForEachTableCell(scene.accel, [&](const KvCSEADSCell &c) {
    trees += !c.grid && !c.objects && c.boxes && c.nodes <= 64;
    for (int i = 0; i < c.nodes; ++i)
      inner += c.tree[i].count < 0;
  });
  ASSERT_GT(trees, 10);
  ASSERT_GT(inner, 10);
  std::vector<KvRay> rays = EdgeRays(scene, rng, 6000);
  for (int i = 0; i < 6000; ++i)
    rays.push_back(scene.MakeRay(rng, i));
  auto calls = [&] { return scene.Calls(); };
  long tabled = 0;
  const long before = calls();
  EXPECT_GT(ExpectTableWalkEqualsPointerWalk(scene.accel, rays, calls, &tabled), 3000);
  EXPECT_LT(tabled, calls() - before - tabled);
}

TEST(AccelQuery, TableWalkOnCrossingTiesAndIntervalEndsAsksWhatThePointerWalkAsks) {
  // Spheres at the corners of a cube fix the root box to the cube, so every
  // axis has the same planes: rays from grid vertices along diagonals cross
  // two or three planes at once at each step, and the intervals end before,
  // inside and beyond the occupied cells (or are empty, or not numbers).
  // The table walk asks no element the pointer walk does not ask (its
  // pre-tests only leave elements out), so none beyond the interval's end.
  std::mt19937 rng(53);
  std::uniform_real_distribution<double> pos(-8.0, 8.0), radius(0.1, 0.6);
  std::vector<std::unique_ptr<TestSphereOf<KvObject>>> owned;
  KvPointerArray<KvObject *> list{10};
  long calls = 0;
  auto add = [&](const KvVector3 &c, double r) {
    owned.emplace_back(new TestSphereOf<KvObject>(c, r));
    list.Add(owned.back().get());
  };
  for (int i = 0; i < 8; ++i)
    add(KvVector3(i & 1 ? 9.0 : -9.0, i & 2 ? 9.0 : -9.0, i & 4 ? 9.0 : -9.0), 0.5);
  for (int i = 0; i < 600; ++i)
    add(KvVector3(pos(rng), pos(rng), pos(rng)), radius(rng));
  KvCSEADS accel;
  Fixture<KvObject>::Build(accel, list, 3, 5, 2);
  ASSERT_NE(accel.cellIndex, nullptr);
  ASSERT_EQ(accel.boxMin.x, accel.boxMin.y);
  ASSERT_EQ(accel.boxMin.x, accel.boxMin.z);
  ASSERT_EQ(accel.cellSize.x, accel.cellSize.y);
  ASSERT_EQ(accel.cellSize.x, accel.cellSize.z);

  const double size = accel.cellSize.x, nan = std::nan("");
  auto plane = [&](long i) { return size * (double)i + accel.boxMin.x; };
  const KvVector3 directions[] = {{1, 1, 1},  {1, 1, 0},  {0, 1, 1},    {1, 0, 1},
                                  {-1, 1, 1}, {1, -1, 0}, {-1, -1, -1}, {0, -1, -1}};
  const double intervals[][2] = {{1e-9, 1e10},       {1e-9, 0.5 * size}, {1.5 * size, 2.5 * size},
                                 {4.0 * size, 1e10}, {3.0, 2.0},         {1e-9, nan},
                                 {1e-9, 2.0 * size}};
  struct Query {
    KvRay ray;
    double tmin, tmax;
  };
  std::vector<Query> queries;
  for (long i = 0; i <= accel.resolution; ++i)
    for (long j : {i, accel.resolution - i})
      for (const KvVector3 &d : directions)
        for (const auto &in : intervals)
          queries.push_back({KvRay(KvVector3(plane(i), plane(j), plane(i)), d), in[0], in[1]});
  auto asked = [&] {
    long n = 0;
    for (const auto &sphere : owned)
      n += sphere->calls;
    const long since = n - calls;
    calls = n;
    return since;
  };
  std::vector<long> found, tabled;
  std::vector<KvNode> nodes;
  asked();
  for (const Query &q : queries) {
    KvNode node;
    found.push_back(accel.Intersect(q.ray, node, q.tmin, q.tmax));
    nodes.push_back(node);
    tabled.push_back(asked());
  }
  DropCellTables(accel);
  long hits = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    KvNode node;
    ASSERT_EQ(accel.Intersect(queries[i].ray, node, queries[i].tmin, queries[i].tmax), found[i])
        << "query " << i;
    EXPECT_LE(tabled[i], asked()) << "query " << i;
    if (std::isnan(queries[i].tmax)) {
      EXPECT_EQ(tabled[i], 0) << "query " << i;
    }
    if (!found[i])
      continue;
    ++hits;
    EXPECT_EQ(node.distance, nodes[i].distance) << "query " << i;
    EXPECT_EQ(node.primitive, nodes[i].primitive) << "query " << i;
  }
  EXPECT_GT(hits, 50);
}
