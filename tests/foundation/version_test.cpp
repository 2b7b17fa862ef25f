#include <gtest/gtest.h>

#include <cstring>

extern "C" const char *KvLibraryVersionString();

TEST(Version, IsTwoPointZero) { EXPECT_STREQ(KvLibraryVersionString(), "2.0"); }
