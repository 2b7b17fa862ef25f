// Kept memory of the output files' copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/file_copy.h"

// A copy given back is taken again by the next request it can hold, and
// comes back as zeros whatever it held; a request it cannot hold gets fresh
// zeros and leaves it kept.
TEST(FileCopy, KeptMemoryComesBackAsZeros) {
  std::vector<unsigned char> a(1 << 20, 0xAB);
  const unsigned char *memory = a.data();
  KvGiveFileCopy(a);
  EXPECT_TRUE(a.empty());

  std::vector<unsigned char> big;
  KvTakeFileCopy(big, 2 << 20);
  EXPECT_NE(big.data(), memory);
  EXPECT_EQ(big.size(), size_t(2) << 20);

  std::vector<unsigned char> b;
  KvTakeFileCopy(b, (1 << 20) - 7);
  EXPECT_EQ(b.data(), memory);
  ASSERT_EQ(b.size(), size_t(1 << 20) - 7);
  EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](unsigned char c) { return c == 0; }));

  KvGiveFileCopy(b);
  KvGiveFileCopy(big);
}
