// The output files' copies and their kept memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/file_copy.h"

namespace {
bool AllZero(KvFileCopy &c) {
  return std::all_of(c.data(), c.data() + c.size(), [](unsigned char b) { return b == 0; });
}
}  // namespace

// A copy given back is taken again by the next request it can hold, and
// comes back as zeros whatever it held; a request it cannot hold gets fresh
// zeros and leaves it kept.
TEST(FileCopy, KeptMemoryComesBackAsZeros) {
  KvFileCopy a;
  KvTakeFileCopy(a, 1 << 20);
  ASSERT_EQ(a.size(), size_t(1) << 20);
  EXPECT_TRUE(AllZero(a));
  std::memset(a.data(), 0xAB, a.size());
  const unsigned char *memory = a.data();
  const size_t room = a.capacity();
  KvGiveFileCopy(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.data(), nullptr);

  KvFileCopy big;
  KvTakeFileCopy(big, room + 1);
  EXPECT_NE(big.data(), memory);
  ASSERT_EQ(big.size(), room + 1);
  EXPECT_TRUE(AllZero(big));

  KvFileCopy b;
  KvTakeFileCopy(b, (1 << 20) - 7);
  EXPECT_EQ(b.data(), memory);
  ASSERT_EQ(b.size(), size_t(1 << 20) - 7);
  EXPECT_TRUE(AllZero(b));

  // A smaller image through the same copy: its own memory, zeroed again.
  std::memset(b.data(), 0xCD, b.size());
  KvTakeFileCopy(b, 1000);
  EXPECT_EQ(b.data(), memory);
  ASSERT_EQ(b.size(), 1000u);
  EXPECT_TRUE(AllZero(b));
  KvGiveFileCopy(b);
  KvGiveFileCopy(big);
}
