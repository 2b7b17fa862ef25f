// The C-locale number forms of the library's texts: the real writer is
// printf's "%g" of the C locale in every locale, the reader accepts what
// strtod accepts in the C locale, and the file and standard-stream forms
// read back in a locale other than the one that wrote them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/arg_type.h"
#include "foundation/file_stream.h"
#include "foundation/number_text.h"
#include "foundation/value_forms.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_files.h"

namespace {

std::string Formatted(double v) {
  char text[KV_REAL_TEXT_SIZE];
  size_t n = KvFormatReal(v, text);
  EXPECT_EQ(n, std::strlen(text));
  return text;
}

std::string Printf(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// Every kind of double: the edges, NaNs and infinities, subnormals, values
// whose sixth digit rounds up to a new power of ten, and random bit
// patterns of doubles and of floats widened (as the float writers pass them).
std::vector<double> Reals() {
  std::vector<double> v = {0.0,      -0.0,     0.8,          -2.5e-7,        1.0 / 3,
                           1e-4,     9.99999e-5, 0.0001,     999999.5,       999999.4,
                           123456.0, 1234567.0, 1e15,        DBL_MAX,        -DBL_MAX,
                           DBL_MIN,  5e-324,   -5e-324,      FLT_MAX,        double(0.1f),
                           INFINITY, -INFINITY, std::nan(""), -std::nan(""), 9.5,
                           0.5e-5,   99999.95, 1e100};
  uint64_t s = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 20000; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    double d;
    std::memcpy(&d, &s, 8);
    v.push_back(d);
    float f;
    uint32_t u = uint32_t(s >> 32);
    std::memcpy(&f, &u, 4);
    v.push_back(double(f));
  }
  return v;
}

TEST(NumberText, FormatRealIsPrintfGOfTheCLocaleInEveryLocale) {
  const std::vector<double> reals = Reals();
  std::vector<std::string> expected;
  for (double d : reals) {
    expected.push_back(Printf(d));
    ASSERT_EQ(Formatted(d), expected.back()) << "bits of " << expected.back();
  }
  KV_NEED_COMMA_LOCALE(comma);
  kvtest::ProcessLocale locale(comma);
  ASSERT_EQ(Printf(0.5), "0,5");
  for (size_t i = 0; i < reals.size(); ++i)
    ASSERT_EQ(Formatted(reals[i]), expected[i]);
}

TEST(NumberText, ParseRealReadsWhatStrtodReadsInTheCLocale) {
  const char *const texts[] = {"0.8",  "+1.5",   " \t2.5e3", "-0",     "1e-400", "4e-320",
                               "1e400", "-1e400", "0x1.8p1", "0X.8",  "inf",    "-Infinity",
                               "nan",  "NAN(12)", "1.5x",    "0,8",    ".5",     "5.",
                               "e5",   "",        "abc",     "1e",     "1e+",    "- 1",
                               "1.7976931348623159e308",   "0.000001e-2"};
  struct Read {
    double value;
    long used;
    int error;
  };
  auto read = [](const char *text, bool ours) {
    char *end = nullptr;
    errno = 0;
    double v = ours ? KvParseReal(text, &end) : std::strtod(text, &end);
    return Read{v, long(end - text), errno};
  };
  std::vector<Read> expected;
  for (const char *text : texts)
    expected.push_back(read(text, false));
  auto check = [&](const char *where) {
    for (size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
      Read got = read(texts[i], true);
      const Read &want = expected[i];
      EXPECT_EQ(got.used, want.used) << where << " \"" << texts[i] << "\"";
      EXPECT_EQ(got.error, want.error) << where << " \"" << texts[i] << "\"";
      EXPECT_TRUE(std::memcmp(&got.value, &want.value, 8) == 0 ||
                  (std::isnan(got.value) && std::isnan(want.value)))
          << where << " \"" << texts[i] << "\": " << got.value << " for " << want.value;
    }
  };
  check("C locale");
  // The comma is no decimal point: "0,8" reads as 0 and stops at it.
  EXPECT_EQ(expected[15].used, 1);
  KV_NEED_COMMA_LOCALE(comma);
  kvtest::ProcessLocale locale(comma);
  check(comma.c_str());
}

// Reals written through a file stream, by the value forms and one by one,
// in one locale and read back in the other, each way.
TEST(NumberText, FileStreamsReadBackInTheOtherLocale) {
  KV_NEED_COMMA_LOCALE(comma);
  const KvVector3 vector(0.5, -1.25, 3e-7);
  const double values[] = {0.8, 1234.5, -0.0625};
  const std::string path = kvtest::TempPath("number_text_", "stream.txt");
  std::string written;
  for (const std::string &writer : {std::string("C"), comma}) {
    {
      kvtest::ProcessLocale locale(writer);
      KvFileIOAStream out(path.c_str(), "w");
      out << KvArgType(3, values);
      out.Write(' ');
      out << vector;
      out.Write(' ');
      out.Write(0.75f);
      out.Write(' ');
      out.Write(-1.5);
    }
    if (written.empty())
      written = kvtest::Contents(path);
    EXPECT_EQ(kvtest::Contents(path), written) << "written in " << writer;
    EXPECT_EQ(written, "float-array 3 0.8 1234.5 -0.0625 0.5 -1.25 3e-07 0.75 -1.5");
    for (const std::string &reader : {std::string("C"), comma}) {
      SCOPED_TRACE("written in " + writer + ", read in " + reader);
      kvtest::ProcessLocale locale(reader);
      KvFileIOAStream in(path.c_str(), "r");
      KvArgType array;
      KvVector3 v;
      float f = 0;
      double d = 0;
      in >> array >> v;
      in.Read(f);
      in.Read(d);
      ASSERT_EQ(array.GetArraySize(), 3);
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array.GetFloatArray()[i], values[i]);
      EXPECT_EQ(v, vector);
      EXPECT_EQ(f, 0.75f);
      EXPECT_EQ(d, -1.5);
    }
  }
}

// The display and reading forms on a standard stream, with the comma
// locale made the global C++ locale (and so the new streams' locale).
TEST(NumberText, StandardStreamFormsIgnoreTheStreamsLocale) {
  KV_NEED_COMMA_LOCALE(comma);
  const std::string classic = [] {
    std::ostringstream s;
    s << KvVector2(0.5, -1.25) << ' ' << KvMatrix2{{0.25, 1, 2, 3.5}};
    return s.str();
  }();
  EXPECT_EQ(classic, "(     0.5,    -1.25) [(    0.25,        1), (       2,      3.5)]");
  std::locale::global(std::locale(comma.c_str()));
  std::ostringstream out;
  out << KvVector2(0.5, -1.25) << ' ' << KvMatrix2{{0.25, 1, 2, 3.5}};
  std::istringstream in("0.5 -1.25 7.75");
  KvVector3 v;
  in >> v;
  // The streams keep their own locale for what the caller writes.
  out << ' ' << 0.5;
  std::locale::global(std::locale::classic());
  EXPECT_EQ(out.str(), classic + " 0,5");
  EXPECT_EQ(v, KvVector3(0.5, -1.25, 7.75));
}

}  // namespace
