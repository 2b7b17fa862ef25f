// Parameter values and parameter lists.
#include <gtest/gtest.h>

#include <utility>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"

namespace {

// Slot counts of a list's blocks, in chain order.
std::vector<long> Blocks(const KvArgList &l) {
  std::vector<long> counts;
  for (auto *b = l.FirstBlock(); b; b = b->next)
    counts.push_back(b->count);
  return counts;
}

KvArgList IntList(std::initializer_list<long> values) {
  KvArgList l(0, 0);
  for (long v : values)
    l.Add(KvArgType(v));
  return l;
}

}  // namespace

TEST(ArgType, KindsAndGetters) {
  KvVector3 v(1, 2, 3);
  KvMatrix2 m2;
  m2(1, 0) = 4;
  KvTransform t;
  t.Translation(v);
  EXPECT_EQ(KvArgType().type, 0);
  EXPECT_EQ(KvArgType(7L).GetInt(), 7);
  EXPECT_EQ(KvArgType(7).type, KV_ARG_INT);
  EXPECT_EQ(KvArgType(2.5).GetFloat(), 2.5);
  EXPECT_STREQ(KvArgType("radius").GetString(), "radius");
  EXPECT_EQ(KvArgType(KvVector2(1, 2)).GetVector2(), KvVector2(1, 2));
  EXPECT_EQ(KvArgType(v).GetVector3(), v);
  EXPECT_EQ(KvArgType(KvVector4(1, 2, 3, 4)).type, 7);
  EXPECT_EQ(KvArgType(m2).GetMatrix2(), m2);
  EXPECT_EQ(KvArgType(KvMatrix3::IdentityMatrix()).type, 9);
  EXPECT_EQ(KvArgType(KvMatrix4()).type, 10);
  EXPECT_EQ(KvArgType(t).GetTransform(), t);

  long ints[] = {4, -5, 6};
  KvArgType ia(3, ints);
  ints[0] = 99;
  EXPECT_EQ(ia.type, 12);
  EXPECT_EQ(ia.GetArraySize(), 3);
  EXPECT_EQ(ia.GetIntArray()[0], 4);
  EXPECT_EQ(ia.GetIntArray()[2], 6);

  KvInstanceArray<KvVector3> vs(0, 0);
  for (int i = 0; i < 5; i++)
    vs.Add(KvVector3(i, 0, 0));
  KvArgType va(vs);
  EXPECT_EQ(va.type, 15);
  EXPECT_EQ(va.GetArraySize(), 5);
  EXPECT_EQ(va.GetVector3Array()[4], KvVector3(4, 0, 0));
  KvInstanceArray<KvTransform> ts(2, 0);
  ts[1] = t;
  EXPECT_EQ(KvArgType(ts).GetTransformArray()[1], t);
  EXPECT_EQ(KvArgType(0, (const double *)nullptr).type, 13);

  // Kind keywords.
  EXPECT_STREQ(KvArgKindName(0), "none");
  EXPECT_STREQ(KvArgKindName(20), "transform-array");
  EXPECT_EQ(KvArgKindName(21), nullptr);
  EXPECT_EQ(KvArgKindFromName("matrix3-array"), 18);
  EXPECT_EQ(KvArgKindFromName("quaternion"), -1);
}

TEST(ArgType, EdgeValues) {
  // The empty text holds no string, nor does its copy; null acts the same.
  KvArgType empty("");
  EXPECT_EQ(empty.type, KV_ARG_STRING);
  EXPECT_EQ(empty.GetString(), nullptr);
  EXPECT_EQ(KvArgType(empty).GetString(), nullptr);
  EXPECT_EQ(KvArgType((const char *)nullptr).GetString(), nullptr);

  // An empty array is still an allocated array.
  KvArgType none(0, (const long *)nullptr);
  EXPECT_EQ(none.type, KV_ARG_INT_ARRAY);
  EXPECT_EQ(none.GetArraySize(), 0);
  EXPECT_NE(none.GetIntArray(), nullptr);
  EXPECT_NE(KvArgType(none).GetIntArray(), nullptr);

  // GetArraySize reads the int member with no kind check.
  EXPECT_EQ(KvArgType(42L).GetArraySize(), 42);
  EXPECT_EQ(KvArgType(2.0).GetArraySize(), 0);

  // Free keeps the int member; a second Free changes nothing.
  KvArgType i(9L);
  i.Free();
  EXPECT_EQ(i.type, KV_ARG_NONE);
  EXPECT_EQ(i.GetArraySize(), 9);
  i.Free();
  EXPECT_EQ(i.GetArraySize(), 9);
  KvArgType s("text");
  s.Free();
  EXPECT_EQ(s.type, KV_ARG_NONE);
  // Assignment releases, then sets only the member of the new kind.
  i = KvArgType("text");
  EXPECT_STREQ(i.GetString(), "text");
  EXPECT_EQ(i.GetArraySize(), 9);
  i = KvArgType(3, (const long *)nullptr);
  EXPECT_EQ(i.GetArraySize(), 3);
  EXPECT_EQ(i.GetIntArray()[2], 0);

  // An unknown kind is copied alone.
  KvArgType odd(5L);
  odd.type = 33;
  KvArgType oddCopy(odd);
  EXPECT_EQ(oddCopy.type, 33);
  EXPECT_EQ(oddCopy.GetArraySize(), 0);

  // Self-assignment keeps the value.
  KvArgType self("keep");
  KvArgType &alias = self;
  self = alias;
  EXPECT_STREQ(self.GetString(), "keep");
}

TEST(ArgType, DeepCopies) {
  KvArgList inner = IntList({1, 2});
  KvArgList outer(0, 0);
  outer.Add(KvArgType("name"));
  outer.Add(KvArgType(inner));
  KvArgType value(outer);
  EXPECT_EQ(value.GetList()->GetBlockSize(), 0);

  KvArgType copy;
  copy = value;
  // Changing the source, deep inside, leaves the copy alone.
  value.GetList()->Get(1).GetList()->Set(0, KvArgType(100L));
  value.GetList()->Set(0, KvArgType("changed"));
  EXPECT_EQ(copy.GetList()->Get(1).GetList()->Get(0).GetInt(), 1);
  EXPECT_STREQ(copy.GetList()->Get(0).GetString(), "name");
  EXPECT_EQ(value.GetList()->Get(1).GetList()->Get(0).GetInt(), 100);

  // Assigning a value its own nested element.
  KvArgType holder(outer);
  holder = holder.GetList()->Get(1);
  EXPECT_EQ(holder.GetList()->GetSize(), 2);
  EXPECT_EQ(holder.GetList()->Get(1).GetInt(), 2);

  // Copies of strings and arrays are separate storage.
  double fs[] = {1.5, 2.5};
  KvArgType fa(2, fs);
  KvArgType fc(fa);
  EXPECT_NE(fc.GetFloatArray(), fa.GetFloatArray());
  fa.GetFloatArray()[0] = -1;
  EXPECT_EQ(fc.GetFloatArray()[0], 1.5);
  KvArgType str("abc");
  KvArgType strCopy = str;
  EXPECT_NE(str.GetString(), strCopy.GetString());
}

// A value moved into a list or into another value hands over its array (a
// terrain's heights are not copied again) and is left of kind none; one
// moved from inside the value it replaces is taken before it is released.
TEST(ArgType, MovesHandOverWhatTheyOwn) {
  double fs[] = {1.5, 2.5};
  KvArgType fa(2, fs);
  const double *held = fa.GetFloatArray();
  KvArgList list(0, 0);
  list.Add(std::move(fa));
  EXPECT_EQ(held, list.Get(0).GetFloatArray());
  EXPECT_EQ(2, list.Get(0).GetArraySize());
  EXPECT_EQ(KV_ARG_NONE, fa.type);

  KvArgType moved(std::move(list[0]));
  EXPECT_EQ(held, moved.GetFloatArray());
  KvArgType target("text");
  target = std::move(moved);
  EXPECT_EQ(held, target.GetFloatArray());
  EXPECT_EQ(1.5, target.GetFloatArray()[0]);

  KvArgList outer(0, 0);
  outer.Add(KvArgType(IntList({7, 8})));
  KvArgType holder(outer);
  holder = std::move((*holder.GetList())[0]);
  ASSERT_EQ(KV_ARG_LIST, holder.type);
  EXPECT_EQ(8, holder.GetList()->Get(1).GetInt());
}

TEST(ArgTypeDeathTest, WrongKindIsFatal) {
  EXPECT_EXIT(KvArgType(3L).GetFloat(), testing::ExitedWithCode(1),
              "^\nError \\(KvFault\\):\nKvArgType::Get<>\\(\\)\ntype mismatch\n\n$");
  EXPECT_EXIT(KvArgType(2.0).GetInt(), testing::ExitedWithCode(1), "type mismatch");
  EXPECT_EXIT(KvArgType("x").GetIntArray(), testing::ExitedWithCode(1), "type mismatch");
}

TEST(ArgList, GrowthFromAdd) {
  KvArgList l(0, 0);
  for (long i = 0; i < 5; i++)
    l.Add(KvArgType(i));
  EXPECT_EQ(Blocks(l), (std::vector<long>{1, 2, 4}));
  const KvArgType *first = &l.Get(0);
  l.Add(KvArgType(5L));
  l.Add(KvArgType(6L));
  EXPECT_EQ(Blocks(l), (std::vector<long>{1, 2, 4}));
  l.Add(KvArgType(7L));
  EXPECT_EQ(Blocks(l), (std::vector<long>{1, 2, 4, 8}));
  EXPECT_EQ(first, &l.Get(0));  // never moved
  for (long i = 0; i < 8; i++)
    EXPECT_EQ(l.Get(i).GetInt(), i);

  KvArgList b(0, 4);
  b.SetSize(3);
  EXPECT_EQ(Blocks(b), (std::vector<long>{4}));
  b.SetSize(5);
  EXPECT_EQ(Blocks(b), (std::vector<long>{4, 5}));
  EXPECT_EQ(b.GetCapacity(), 9);
}

TEST(ArgList, ShrinkKeepsSlots) {
  KvArgList l = IntList({0, 1, 2, 3, 4, 5, 6});
  l.SetSize(2);
  EXPECT_EQ(Blocks(l), (std::vector<long>{1, 2}));
  l.SetSize(3);
  EXPECT_EQ(Blocks(l), (std::vector<long>{1, 2}));
  EXPECT_EQ(l.Get(2).GetInt(), 2);
  l.SetSize(4);
  EXPECT_EQ(Blocks(l), (std::vector<long>{1, 2, 4}));
  EXPECT_EQ(l.Get(3).type, KV_ARG_NONE);

  KvArgList one(0, 4);
  one.Add(KvArgType(10L));
  one.Add(KvArgType(11L));
  one.Add(KvArgType(12L));
  one.SetSize(1);
  one.SetSize(3);
  EXPECT_EQ(one.Get(1).GetInt(), 11);
  EXPECT_EQ(one.Get(2).GetInt(), 12);

  // Shrinking below the block size keeps every block.
  KvArgList big(0, 8);
  big.SetSize(8);
  big.SetSize(20);
  big.SetSize(2);
  EXPECT_EQ(Blocks(big), (std::vector<long>{8}));
  l.Reset();
  EXPECT_EQ(l.GetSize(), 0);
  EXPECT_EQ(l.FirstBlock(), nullptr);
}

TEST(ArgList, CompactifyAndCopy) {
  KvArgList full = IntList({1, 2, 3});
  full.Compactify();  // capacity 1 + 2 equals the size
  EXPECT_EQ(Blocks(full), (std::vector<long>{1, 2}));
  KvArgList exact(3, 0);
  exact.Compactify();
  EXPECT_EQ(Blocks(exact), (std::vector<long>{3}));
  KvArgList below(0, 10);
  below.Compactify();  // capacity 0 is below the block size
  EXPECT_EQ(below.FirstBlock(), nullptr);
  below.SetSize(2);
  below.Compactify();  // capacity 10 reaches the block size: cut to the size
  EXPECT_EQ(Blocks(below), (std::vector<long>{2}));

  KvArgList l = IntList({0, 1, 2, 3, 4});
  l.Compactify();
  EXPECT_EQ(Blocks(l), (std::vector<long>{5}));
  for (long i = 0; i < 5; i++)
    EXPECT_EQ(l.Get(i).GetInt(), i);

  KvArgList copy(l);
  copy[0] = KvArgType("zero");
  EXPECT_EQ(l.Get(0).GetInt(), 0);
  EXPECT_EQ(copy.GetSize(), 5);
  KvArgList assigned(0, 0);
  assigned = copy;
  EXPECT_STREQ(assigned.Get(0).GetString(), "zero");
}

TEST(ArgListDeathTest, BadIndexIsFatal) {
  KvArgList l = IntList({1, 2});
  EXPECT_EXIT(l.Get(-1), testing::ExitedWithCode(1),
              "^\nError \\(KvFault\\):\nKvArgList::Get\\(\\)\nbad index\n\n$");
  EXPECT_EXIT(l.Get(2), testing::ExitedWithCode(1), "KvArgList::Get\\(\\)\nbad index");
  EXPECT_EXIT(l.Set(2, KvArgType()), testing::ExitedWithCode(1), "KvArgList::Set\\(\\)\nbad index");
  EXPECT_EXIT(l[5], testing::ExitedWithCode(1), "KvArgList::operator\\[\\]\nbad index");
}
