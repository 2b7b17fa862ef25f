// Hash functions and both hash tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/hash_table.h"

TEST(Hash, FunctionValues) {
  struct Case {
    const char *text;
    long hash;
  } cases[] = {
      {"", 0},
      {"abc", 26499},
      {"abcdefgh", 144358056},     // folds the top nibble back
      {"zzzzzzzzzzzz", 97797178},  // bit 31 set: the arithmetic shift flips bits 8 to 27
      {"soft-conic", 146866467},
      {"\xff\xfe\xe9", 3785},  // bytes are signed
  };
  for (const Case &c : cases) {
    EXPECT_EQ(KvStringHash(c.text), c.hash) << c.text;
    EXPECT_EQ(KvByteHash(c.text, (int)std::strlen(c.text)), c.hash) << c.text;
  }
  // Byte runs go past a NUL and stop at the count.
  const char withNul[] = {'a', 'b', 'c', 0, 'x'};
  EXPECT_EQ(KvByteHash(withNul, 3), 26499);
  EXPECT_NE(KvByteHash(withNul, 5), 26499);
  EXPECT_EQ(KvByteHash("abc", 0), 0);
  EXPECT_EQ(KvByteHash("abc", -4), 0);

  EXPECT_EQ(KvDoubleHash(1.0), 63);
  EXPECT_EQ(KvFloatHash(1.0f), 1855);
  EXPECT_EQ(KvLongHash(10), 6);
  EXPECT_EQ(KvLongHash(-10), -6);
  EXPECT_EQ(KvLongHash(0), 0);
  // Full-width keys (object addresses) hash without overflow.
  EXPECT_GT(KvLongHash(0x7fffffffffffL), 0);
}

TEST(HashTable, NamesShadowAndRemove) {
  KvHashTable t(7);
  EXPECT_EQ(t.GetSymbol("sphere"), nullptr);
  t.AddSymbol("sphere", 1);
  t.AddSymbol("cone", 2);
  t.AddSymbol("sphere", 3);
  EXPECT_EQ(t.GetSymbol("sphere")->value, 3);
  t.RemSymbol("sphere");
  EXPECT_EQ(t.GetSymbol("sphere")->value, 1);
  t.RemSymbol("sphere");
  EXPECT_EQ(t.GetSymbol("sphere"), nullptr);
  t.RemSymbol("sphere");  // absent: nothing happens
  EXPECT_EQ(t.GetSymbol("cone")->value, 2);

  // Many names in few buckets.
  KvHashTable one(1);
  for (long i = 0; i < 50; i++)
    one.AddSymbol(("n" + std::to_string(i)).c_str(), i);
  for (long i = 0; i < 50; i++)
    EXPECT_EQ(one.GetSymbol(("n" + std::to_string(i)).c_str())->value, i);
  one.RemSymbol("n0");
  one.RemSymbol("n49");
  EXPECT_EQ(one.GetSymbol("n0"), nullptr);
  EXPECT_EQ(one.GetSymbol("n25")->value, 25);

  t.Destroy();
  EXPECT_EQ(t.GetSymbol("cone"), nullptr);
  t.AddSymbol("cone", 4);
  EXPECT_EQ(t.GetSymbol("cone")->value, 4);
}

TEST(HashTable, LongNamesAreKeptWhole) {
  // Names of 64 characters and more are stored whole and told apart by
  // their last characters.
  std::string a(100, 'q'), b(100, 'q');
  a += "-alpha";
  b += "-beta";
  KvHashTable t(1000);
  t.AddSymbol(a.c_str(), 1);
  t.AddSymbol(b.c_str(), 2);
  EXPECT_EQ(t.GetSymbol(a.c_str())->value, 1);
  EXPECT_EQ(t.GetSymbol(b.c_str())->value, 2);
  EXPECT_STREQ(t.GetSymbol(a.c_str())->name, a.c_str());
  EXPECT_EQ(t.GetSymbol(std::string(100, 'q').c_str()), nullptr);
  std::string exact(64, 'z');
  t.AddSymbol(exact.c_str(), 3);
  EXPECT_EQ(t.GetSymbol(exact.c_str())->value, 3);
  EXPECT_EQ(t.GetSymbol(std::string(63, 'z').c_str()), nullptr);
}

namespace {
long IdentityHash(long k) { return k; }
long NegatingHash(long k) { return -k; }
long FirstByteHash(KvVector3 v) { return (long)v.x; }
long VectorBytesHash(KvVector2 v) {
  return KvByteHash(reinterpret_cast<const char *>(&v), sizeof v);
}
}  // namespace

TEST(THashTable, GrowthAndLookup) {
  KvTHashTable<long> t(IdentityHash, 1);
  EXPECT_EQ(t.GetCapacity(), 2);
  t.AddSymbol(10, 100);
  EXPECT_EQ(t.GetCapacity(), 2);
  t.AddSymbol(11, 110);
  EXPECT_EQ(t.GetCapacity(), 4);
  t.AddSymbol(12, 120);
  EXPECT_EQ(t.GetCapacity(), 8);
  long v = -1;
  EXPECT_EQ(t.GetSymbol(11, v), 1);
  EXPECT_EQ(v, 110);
  v = -1;
  EXPECT_EQ(t.GetSymbol(13, v), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(KvTHashTable<long>(IdentityHash, 0).GetCapacity(), 2);
  EXPECT_EQ(KvTHashTable<long>(IdentityHash, 50).GetCapacity(), 100);

  // Negative hashes (KvLongHash of a negative key) still land in range.
  KvTHashTable<long> neg(KvLongHash, 4);
  for (long k = -40; k <= 40; k += 3)
    neg.AddSymbol(k, k * 2);
  for (long k = -40; k <= 40; k += 3)
    EXPECT_TRUE(neg.GetSymbol(k, v) && v == k * 2) << k;
  KvTHashTable<long> neg2(NegatingHash, 4);
  neg2.AddSymbol(5, 1);
  EXPECT_EQ(neg2.GetSymbol(5, v), 1);
  neg2.RemSymbol(5);
  EXPECT_EQ(neg2.GetSymbol(5, v), 0);

  // Full 64-bit keys stay distinct.
  KvTHashTable<long> wide(KvLongHash, 4);
  long k1 = 0x100000010L, k2 = 0x200000010L;
  wide.AddSymbol(k1, 1);
  wide.AddSymbol(k2, 2);
  EXPECT_TRUE(wide.GetSymbol(k1, v) && v == 1);
  EXPECT_TRUE(wide.GetSymbol(k2, v) && v == 2);

  KvTHashTable<KvVector2> vt(VectorBytesHash, 8);
  vt.AddSymbol(KvVector2(0.5, -1), 7);
  EXPECT_EQ(vt.GetSymbol(KvVector2(0.5, -1), v), 1);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(vt.GetSymbol(KvVector2(0.5, 1), v), 0);
}

TEST(THashTable, RemovalKeepsProbeRunsWhole) {
  // Capacity 8: keys 6, 14, 22 share home slot 6 and run 6, 7, 0; key 7 is
  // pushed on to slot 1.
  KvTHashTable<KvVector3> t(FirstByteHash, 4);
  ASSERT_EQ(t.GetCapacity(), 8);
  for (double k : {6.0, 14.0, 22.0, 7.0})
    t.AddSymbol(KvVector3(k, 0, 0), (long)k);
  t.RemSymbol(KvVector3(6, 0, 0));
  EXPECT_EQ(t.GetCount(), 3);
  long v;
  for (double k : {14.0, 22.0, 7.0})
    EXPECT_TRUE(t.GetSymbol(KvVector3(k, 0, 0), v) && v == (long)k) << k;
  EXPECT_EQ(t.GetSymbol(KvVector3(6, 0, 0), v), 0);
  t.RemSymbol(KvVector3(6, 0, 0));  // absent
  EXPECT_EQ(t.GetCount(), 3);
  t.RemSymbol(KvVector3(22, 0, 0));  // the run wraps from the last slot to slot 0
  EXPECT_TRUE(t.GetSymbol(KvVector3(14, 0, 0), v) && v == 14);
  EXPECT_TRUE(t.GetSymbol(KvVector3(7, 0, 0), v) && v == 7);
  EXPECT_EQ(t.GetCount(), 2);
  // Keys differ by any component.
  t.AddSymbol(KvVector3(14, 0, 1), 99);
  EXPECT_TRUE(t.GetSymbol(KvVector3(14, 0, 1), v) && v == 99);
  EXPECT_TRUE(t.GetSymbol(KvVector3(14, 0, 0), v) && v == 14);
}
