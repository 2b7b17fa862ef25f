// Output files made over an existing file: whatever the name held before
// (nothing, a file of the very size, a longer or a shorter one, stale bytes
// everywhere), the new file is byte for byte the one made from nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/kvt.h"
#include "image/tga.h"
#include "image_test_util.h"

TEST(OutputFile, MadeOverAnyEarlierFileAsFromNothing) {
  char name0[] = "depth", name1[] = "mask";
  char *floats[] = {name0, name1};
  const std::vector<std::pair<const char *, std::function<bool(const char *)>>> makers = {
      {"tga", [](const char *f) { return KvSaveTGAHeader(f, 30, 20, 1, 1) == 1; }},
      {"tga without alpha", [](const char *f) { return KvSaveTGAHeader(f, 30, 20, 1, 0) == 1; }},
      {"kvt", [&](const char *f) {
         return KvSaveTextureHeader(f, 30, 20, 1, 1, 1, 0, nullptr, 2, floats);
       }}};
  for (const auto &m : makers) {
    SCOPED_TRACE(m.first);
    ScratchFile fresh("of_fresh"), over("of_over");
    ASSERT_TRUE(m.second(fresh.c_str()));
    const std::vector<unsigned char> want = ReadBytes(fresh.name);
    const size_t n = want.size();
    for (size_t before : {size_t(0), n, n + 4097, n - 1, size_t(1)}) {
      SCOPED_TRACE(before);
      WriteBytes(over.name, std::vector<unsigned char>(before, 0xA5));
      ASSERT_TRUE(m.second(over.c_str()));
      EXPECT_EQ(want, ReadBytes(over.name));
    }
  }
}
