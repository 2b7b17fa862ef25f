// The cell-cache records and their least-recently-used owner: the
// destruction rule, a long list freed in a loop, and miss, hit, reuse at the
// tail and reset over the bubbles, crackle and crackle-uv records.
#include <gtest/gtest.h>

#include "patterns/cellular/cell_cache.h"

namespace {

// A record that counts the live entries.
struct Counted : KvCellCacheLinks<Counted, KvVector3> {
  static inline long alive = 0;
  Counted() { alive++; }
  ~Counted() { alive--; }
};

template <class E>
E *Chain(int n) {
  E *head = new E();
  E *last = head;
  for (int k = 1; k < n; k++) {
    E *e = new E();
    e->previous = last;
    last->next = e;
    last = e;
  }
  return head;
}

}  // namespace

TEST(CellCacheRecords, DestroyingAnEntryFreesItAndTheEntriesAfterIt) {
  Counted *head = Chain<Counted>(3);
  delete head;
  EXPECT_EQ(Counted::alive, 0);

  head = Chain<Counted>(3);
  delete head->next;
  EXPECT_EQ(head->next, nullptr);
  EXPECT_EQ(Counted::alive, 1);
  delete head;
  EXPECT_EQ(Counted::alive, 0);

  delete new KvBubblesCache();  // as made: no links
  KvCrackleUVCache *uv = Chain<KvCrackleUVCache>(3);
  delete uv->next;
  EXPECT_EQ(uv->next, nullptr);
  delete uv;
}

TEST(CellCacheRecords, AMillionEntriesAreFreedWithoutDeepRecursion) {
  Counted *head = Chain<Counted>(1000000);
  EXPECT_EQ(Counted::alive, 1000000);
  delete head;
  EXPECT_EQ(Counted::alive, 0);
}

TEST(CellCacheRecords, PayloadsStartAtZero) {
  KvCrackleCache crackle;
  KvBubblesCache bubbles;
  KvCrackleUVCache uv;
  EXPECT_EQ(crackle.points[80].z, 0.0);
  EXPECT_EQ(bubbles.centres[26].x, 0.0);
  EXPECT_EQ(bubbles.inverseRadii[26], 0.0);
  EXPECT_EQ(uv.points[20].y, 0.0);
}

namespace {

KvVector3 Key3(double k) { return KvVector3(k, -k, 2 * k); }
KvVector2 Key2(double k) { return KvVector2(k, -k); }

// Miss, hit (moving to the head), reuse of the tail at capacity and reset,
// for one record type.
template <class Key, class Entry>
void Exercise(Key (*key)(double)) {
  KvCellCache<Key, Entry> cache(&KvCellKeyHash, 3);
  bool miss;
  Entry *a = cache.Find(key(1), miss);
  EXPECT_TRUE(miss);
  Entry *b = cache.Find(key(2), miss);
  Entry *c = cache.Find(key(3), miss);
  EXPECT_EQ(cache.Head(), c);
  EXPECT_EQ(cache.Tail(), a);
  EXPECT_EQ(cache.Find(key(1), miss), a);
  EXPECT_FALSE(miss);
  EXPECT_EQ(cache.Head(), a);
  EXPECT_EQ(cache.Tail(), b);
  EXPECT_EQ(cache.Find(key(2), miss), b);  // the tail to the head
  EXPECT_EQ(cache.Tail(), c);
  // At capacity: the tail takes each new key and stays the tail.
  EXPECT_EQ(cache.Find(key(4), miss), c);
  EXPECT_TRUE(miss);
  EXPECT_EQ(cache.Find(key(5), miss), c);
  EXPECT_EQ(cache.Tail(), c);
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_EQ(cache.Table()->GetCount(), 3);
  EXPECT_EQ(c->key.x, key(5).x);
  cache.Find(key(3), miss);
  EXPECT_TRUE(miss);  // its entry went to key 4, then 5
  cache.Reset();
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Head(), nullptr);
  EXPECT_EQ(cache.Tail(), nullptr);
  cache.Find(key(1), miss);
  EXPECT_TRUE(miss);
  EXPECT_EQ(cache.Head(), cache.Tail());
}

}  // namespace

TEST(CellCacheOwner, MissHitReuseAndResetForEachRecord) {
  Exercise<KvVector3, KvBubblesCache>(&Key3);
  Exercise<KvVector3, KvCrackleCache>(&Key3);
  Exercise<KvVector3, KvScalesCache>(&Key3);
  Exercise<KvVector2, KvCrackleUVCache>(&Key2);
}
