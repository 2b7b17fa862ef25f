// "scales": worked values, cells of negative coordinates, the cache's
// capacity, reuse at the tail and resets, and points that are not finite.
#include <climits>
#include <cmath>

#include "cellular_fixture.h"
#include "patterns/cellular/scales.h"

using namespace kvpat;
using namespace kvcell;

namespace {

struct ScalesTest : CellularTest {
  // A regular lattice: irregularity 0, no turbulence, scale 1.
  KvScalesPattern *Regular() {
    auto *p = Make<KvScalesPattern>("scales", Args("irregularity", 0.0, "turbulence.amount", 0.0));
    p->Init();
    return p;
  }
  KvVector3 HeadKey(KvScalesPattern *p) { return p->cache.Head()->key; }
};

void ExpectKey(const KvVector3 &k, double x, double y, double z) {
  EXPECT_EQ(k.x, x);
  EXPECT_EQ(k.y, y);
  EXPECT_EQ(k.z, z);
}

}  // namespace

TEST_F(ScalesTest, WorkedValuesOfTheRegularLattice) {
  KvScalesPattern *p = Regular();
  EXPECT_DOUBLE_EQ(Value(p, Point({0.5, 0.5, 0.5})), 0.4696699141100894);
  EXPECT_EQ(Value(p, Point({2, -3, 5})), 1.0);
  EXPECT_EQ(Value(p, Point({-1, 0, 7})), 1.0);
  // The scale divides the point.
  p->SetScale(2.0);
  p->Init();
  EXPECT_DOUBLE_EQ(Value(p, Point({1, 1, 1})), 0.4696699141100894);
  // Displace uses the hit point and t unchanged: 0.1 t along the normal.
  p->SetScale(1.0);
  KvNode node = Point({0.5, 0.5, 0.5}, {0, 0, 3});
  node.geometricPoint = KvVector3(9, 9, 9);
  EXPECT_DOUBLE_EQ(Moved(p, node).z, 0.5 + 0.1 * 0.4696699141100894);
  EXPECT_EQ(Value(p, node), 1.0);  // Evaluate uses the geometric point
}

TEST_F(ScalesTest, NegativeWholeNumbersFallInTheCellBelow) {
  KvScalesPattern *p = Regular();
  Value(p, Point({-1.0, 0.5, 0.5}));
  ExpectKey(HeadKey(p), -2, 0, 0);
  Value(p, Point({-0.5, 0.5, 0.5}));
  ExpectKey(HeadKey(p), -1, 0, 0);
  Value(p, Point({-0.0, 0.5, 0.5}));
  ExpectKey(HeadKey(p), 0, 0, 0);
  EXPECT_FALSE(std::signbit(HeadKey(p).x));  // one key for 0 and -0
}

TEST_F(ScalesTest, CentresLieInTheirCells) {
  auto *p = Make<KvScalesPattern>("scales", Args("irregularity", 1.0));
  p->Init();
  const KvVector3 *c = p->Cache(KvVector3(4, -7, 300));
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) {
        const KvVector3 &q = c[9 * i + 3 * j + k];
        EXPECT_EQ(std::floor(q.x), 3 + i);
        EXPECT_EQ(std::floor(q.y), -8 + j);
        EXPECT_EQ(std::floor(q.z), 299 + k);
      }
}

TEST_F(ScalesTest, SetCacheSizesInKiB) {
  KvScalesPattern p(nullptr);
  struct Case {
    long kib, capacity;
  } cases[] = {{1024, 1618}, {1, 1}, {0, 1}, {-5, 1}, {LONG_MAX, 4194303L * 1024 / 648}};
  for (const Case &c : cases) {
    p.SetCache(c.kib);
    EXPECT_EQ(p.cache.Capacity(), c.capacity) << c.kib;
  }
}

TEST_F(ScalesTest, MissesAtCapacityReuseTheTail) {
  KvScalesPattern *p = Regular();
  for (int k = 0; k < 1618; k++)
    Value(p, Point({k + 0.5, 0.5, 0.5}));
  KvScalesCache *tail = p->cache.Tail();
  ExpectKey(tail->key, 0, 0, 0);
  EXPECT_EQ(p->cache.Count(), 1618);
  for (int k = 1618; k < 1620; k++) {
    EXPECT_DOUBLE_EQ(Value(p, Point({k + 0.5, 0.5, 0.5})), 0.4696699141100894);
    EXPECT_EQ(p->cache.Tail(), tail);
    ExpectKey(tail->key, k, 0, 0);
    EXPECT_EQ(p->cache.Count(), 1618);
    EXPECT_EQ(p->cache.Table()->GetCount(), 1618);
  }
}

TEST_F(ScalesTest, AHitOnTheTailMovesItToTheHead) {
  KvScalesPattern *p = Regular();
  for (double x : {0.5, 1.5, 2.5})
    Value(p, Point({x, 0.5, 0.5}));
  KvScalesCache *a = p->cache.Tail();
  KvScalesCache *b = a->previous;
  Value(p, Point({0.25, 0.5, 0.5}));
  EXPECT_EQ(p->cache.Head(), a);
  EXPECT_EQ(p->cache.Tail(), b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(a->previous, nullptr);
  EXPECT_EQ(p->cache.Count(), 3);
}

TEST_F(ScalesTest, CapacityChangesAfterInit) {
  KvScalesPattern *p = Regular();
  p->SetCache(0);  // one entry: every new cell reuses it
  p->Init();
  for (double x : {0.5, 7.5, 0.5})
    EXPECT_DOUBLE_EQ(Value(p, Point({x, 0.5, 0.5})), 0.4696699141100894);
  EXPECT_EQ(p->cache.Count(), 1);
  // Raised after Init: the key table grows as the cache fills past what it
  // was made for, and every cell stays findable.
  p->SetCache(1024);
  for (int k = 0; k < 300; k++)
    Value(p, Point({0.5, k + 0.5, 0.5}));
  EXPECT_EQ(p->cache.Count(), 300);
  KvScalesCache *head = p->cache.Head();
  for (int k = 299; k >= 0; k--)
    Value(p, Point({0.5, k + 0.25, 0.5}));
  EXPECT_EQ(p->cache.Count(), 300);
  EXPECT_EQ(p->cache.Table()->GetCount(), 300);
  EXPECT_NE(p->cache.Head(), head);
}

TEST_F(ScalesTest, InitEmptiesTheCacheWithoutChangingResults) {
  auto *p = Make<KvScalesPattern>("scales", Args());
  p->Init();
  const KvVector3 points[] = {{0.3, 1.7, -2.2}, {4.1, -0.4, 3.3}, {-5.5, 2.9, 0.6}};
  double before[3];
  for (int k = 0; k < 3; k++)
    before[k] = Value(p, Point(points[k]));
  p->Init();
  p->Init();
  EXPECT_EQ(p->cache.Count(), 0);
  EXPECT_EQ(p->cache.Head(), nullptr);
  EXPECT_EQ(p->cache.Table()->GetCount(), 0);
  for (int k = 0; k < 3; k++)
    EXPECT_EQ(Value(p, Point(points[k])), before[k]);
}

TEST_F(ScalesTest, PointsThatAreNotFiniteGiveZero) {
  KvScalesPattern *p = Regular();
  KvScalesPattern unprepared(nullptr);  // never initialised: makes its table
  for (KvScalesPattern *q : {p, &unprepared}) {
    EXPECT_GE(Value(q, Point({1e300, 0.5, -1e300})), 0.0);
    EXPECT_EQ(Value(q, Point({NAN, 0.5, 0.5})), 0.0);
    EXPECT_EQ(Value(q, Point({INFINITY, 0.5, 0.5})), 0.0);
  }
  p->SetScale(0.0);
  p->Init();
  EXPECT_EQ(Value(p, Point({0.5, 0.5, 0.5})), 0.0);
  EXPECT_TRUE(std::isfinite(Moved(p, Point({0.5, 0.5, 0.5})).z));
  EXPECT_EQ(p->cache.Count(), 0);
}

TEST_F(ScalesTest, EmptyRampsClampTheValueAndColour) {
  auto *p =
      Make<KvScalesPattern>("scales", Args("irregularity", 0.0, "turbulence.amount", 0.0, "color",
                                           0.0, KvVector3(0, 0, 0), KvVector3(0, 0, 0), 1.0,
                                           KvVector3(1, 2, 3), KvVector3(1, 2, 3)));
  p->Init();
  KvVector3 c = Color(p, Point({0.5, 0.5, 0.5}));
  double t = 0.4696699141100894;
  EXPECT_DOUBLE_EQ(c.x, t);
  EXPECT_DOUBLE_EQ(c.z, 3 * t);
  EXPECT_DOUBLE_EQ(Value(p, Point({0.5, 0.5, 0.5})), t);
}
