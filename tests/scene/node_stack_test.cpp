// Hit records: fresh state, and the growth of the hit list.
#include <gtest/gtest.h>

#include <cstring>

#include "scene/node.h"
#include "scene/ray.h"

TEST(KvNodeTest, FreshRecordAndRay) {
  KvNode n;
  EXPECT_EQ(n.object, nullptr);
  EXPECT_EQ(n.material, nullptr);
  EXPECT_EQ(n.primitive, nullptr);
  EXPECT_EQ(n.distance, 0.0);
  EXPECT_EQ(n.du, 1e-6);
  EXPECT_EQ(n.dv, 1e-6);
  EXPECT_EQ(n.channel, 0);
  KvRay r;
  EXPECT_EQ(r.direction, KvVector3(0, 1, 0));
  EXPECT_EQ(r.lastHit, nullptr);
}

TEST(KvNodeTest, FreshNodeOverJunkIsANewRecordByteForByte) {
  KvFreshNodeStore store;
  std::memset(store.bytes, 0xA5, sizeof store.bytes);
  KvNode *fresh = KvFreshNode(store.bytes);
  EXPECT_EQ(static_cast<void *>(fresh), static_cast<void *>(store.bytes));
  EXPECT_EQ(fresh->du, 1e-6);
  EXPECT_EQ(fresh->object, nullptr);
  KvFreshNodeStore other;
  EXPECT_EQ(std::memcmp(&other.Node(), fresh, sizeof(KvNode)), 0);
  EXPECT_EQ(other.Node().dv, 1e-6);
  EXPECT_EQ(other.Node().flag, 0);
  EXPECT_EQ(other.Node().channel, 0);
  EXPECT_EQ(other.Node().u, 0.0);
  EXPECT_EQ(other.Node().geometricNormal, KvVector3());
}

TEST(KvNodeStackTest, GrowsByDoublingAndKeepsRecords) {
  KvNodeStack s;
  s.SetSize(1);
  EXPECT_EQ(s.capacity, 4);
  s[0].distance = 7.0;
  s.SetSize(5);
  EXPECT_EQ(s.capacity, 8);
  s[4].distance = 3.0;
  s.SetSize(9);
  EXPECT_EQ(s.capacity, 16);
  EXPECT_EQ(s.count, 9);
  EXPECT_EQ(s[0].distance, 7.0);
  EXPECT_EQ(s[4].distance, 3.0);
  EXPECT_EQ(s[8].du, 1e-6);
  s.SetSize(2);
  EXPECT_EQ(s.capacity, 16);
  EXPECT_EQ(s.count, 2);
}

TEST(KvNodeStackTest, EmptyListStartsOverAtMultipleOfFour) {
  KvNodeStack s;
  s.SetSize(4);
  EXPECT_EQ(s.capacity, 8);
  s.SetSize(0);
  s.SetSize(3);
  EXPECT_EQ(s.capacity, 4);
  EXPECT_EQ(s.count, 3);
  // Growing to exactly the capacity reallocates at the same size.
  s[0].u = 0.5;
  s.SetSize(4);
  EXPECT_EQ(s.capacity, 4);
  EXPECT_EQ(s[0].u, 0.5);
}
