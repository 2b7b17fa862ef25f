// Text, byte and display forms of the math values and parameter values.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/file_stream.h"
#include "foundation/value_forms.h"
#include "tests/support/temp_files.h"

namespace {

using kvtest::Contents;
using kvtest::Put;

std::string TempName(const char *stem) { return kvtest::TempPath("value_forms_test_", stem); }

std::string TextOf(const KvArgType &a) {
  std::string path = TempName("text.txt");
  {
    KvFileIOAStream s(path.c_str(), "w");
    s << a;
  }
  return Contents(path);
}

std::string BytesOf(const KvArgType &a) {
  std::string path = TempName("bytes.bin");
  {
    KvFileIOBStream s(path.c_str(), "wb");
    s << a;
  }
  return Contents(path);
}

// Reads values one after another from the given text.
std::vector<KvArgType> FromText(const std::string &text, int count) {
  std::string path = TempName("in.txt");
  Put(path, text);
  KvFileIOAStream s(path.c_str(), "r");
  std::vector<KvArgType> out(count);
  for (KvArgType &a : out)
    s >> a;
  return out;
}

KvArgType FromBytes(const std::string &bytes) {
  std::string path = TempName("in.bin");
  Put(path, bytes);
  KvFileIOBStream s(path.c_str(), "rb");
  KvArgType a;
  s >> a;
  return a;
}

std::string Le32(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i)
    out[i] = char(uint32_t(v) >> (8 * i));
  return out;
}

std::string Le64(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i)
    out[i] = char(u >> (8 * i));
  return out;
}

template <class T>
bool SameDoubles(const T *a, const T *b, long n) {
  return n == 0 || std::memcmp(a, b, sizeof(T) * size_t(n)) == 0;
}

// Deep, bit-exact comparison of two values.
bool Same(const KvArgType &a, const KvArgType &b) {
  if (a.type != b.type)
    return false;
  switch (a.type) {
    case KV_ARG_NONE:
      return true;
    case KV_ARG_LIST: {
      const KvArgList *x = a.GetList(), *y = b.GetList();
      if (x->GetSize() != y->GetSize())
        return false;
      for (long i = 0; i < x->GetSize(); ++i)
        if (!Same(x->Get(i), y->Get(i)))
          return false;
      return true;
    }
    case KV_ARG_INT:
      return a.GetInt() == b.GetInt();
    case KV_ARG_STRING: {
      const char *x = a.GetString(), *y = b.GetString();
      return std::string(x ? x : "") == std::string(y ? y : "") && (x == nullptr) == (y == nullptr);
    }
    case KV_ARG_FLOAT:
      return std::memcmp(&(const double &)a.GetFloat(), &(const double &)b.GetFloat(), 8) == 0;
    case KV_ARG_VECTOR2:
      return a.GetVector2() == b.GetVector2();
    case KV_ARG_VECTOR3:
      return a.GetVector3() == b.GetVector3();
    case KV_ARG_VECTOR4:
      return a.GetVector4() == b.GetVector4();
    case KV_ARG_MATRIX2:
      return a.GetMatrix2() == b.GetMatrix2();
    case KV_ARG_MATRIX3:
      return a.GetMatrix3() == b.GetMatrix3();
    case KV_ARG_MATRIX4:
      return a.GetMatrix4() == b.GetMatrix4();
    case KV_ARG_TRANSFORM:
      return a.GetTransform() == b.GetTransform();
  }
  long n = a.GetArraySize();
  if (n != b.GetArraySize())
    return false;
  switch (a.type) {
    case KV_ARG_INT_ARRAY:
      return SameDoubles(a.GetIntArray(), b.GetIntArray(), n);
    case KV_ARG_FLOAT_ARRAY:
      return SameDoubles(a.GetFloatArray(), b.GetFloatArray(), n);
    case KV_ARG_VECTOR2_ARRAY:
      return SameDoubles(a.GetVector2Array(), b.GetVector2Array(), n);
    case KV_ARG_VECTOR3_ARRAY:
      return SameDoubles(a.GetVector3Array(), b.GetVector3Array(), n);
    case KV_ARG_VECTOR4_ARRAY:
      return SameDoubles(a.GetVector4Array(), b.GetVector4Array(), n);
    case KV_ARG_MATRIX2_ARRAY:
      return SameDoubles(a.GetMatrix2Array(), b.GetMatrix2Array(), n);
    case KV_ARG_MATRIX3_ARRAY:
      return SameDoubles(a.GetMatrix3Array(), b.GetMatrix3Array(), n);
    case KV_ARG_MATRIX4_ARRAY:
      return SameDoubles(a.GetMatrix4Array(), b.GetMatrix4Array(), n);
    case KV_ARG_TRANSFORM_ARRAY:
      return SameDoubles(a.GetTransformArray(), b.GetTransformArray(), n);
  }
  return true;
}

// One value of every kind, with `real` among the reals.
std::vector<KvArgType> EveryKind(double real) {
  KvMatrix2 m2;
  KvMatrix3 m3;
  KvMatrix4 m4;
  KvTransform t;
  for (int i = 0; i < 4; ++i)
    m2.m[i] = i - 1.5;
  for (int i = 0; i < 9; ++i)
    m3.m[i] = i * 0.25;
  for (int i = 0; i < 16; ++i)
    m4.m[i] = -i * 0.125;
  t.Identity();
  t.m[3] = real;
  long ints[3] = {-2147483647L - 1, 0, 2147483647L};
  double reals[2] = {real, -1e-300};
  KvVector2 v2[2] = {{1, 2}, {3, real}};
  KvVector3 v3[1] = {{-1, 0, 1e30}};
  KvVector4 v4[1] = {{1, 2, 3, 4}};
  KvArgList inner(0, 0);
  inner.Add(KvArgType(5L));
  KvArgList list(0, 0);
  list.Add(KvArgType(1L));
  list.Add(KvArgType("ab"));
  list.Add(KvArgType(inner));
  list.Add(KvArgType(KvArgList(0, 0)));
  return {KvArgType(),
          KvArgType(list),
          KvArgType(-123456L),
          KvArgType("plain"),
          KvArgType(real),
          KvArgType(KvVector2(0.5, -2)),
          KvArgType(KvVector3(1, 2.5, -3)),
          KvArgType(KvVector4(1, 2, 3, real)),
          KvArgType(m2),
          KvArgType(m3),
          KvArgType(m4),
          KvArgType(t),
          KvArgType(3L, ints),
          KvArgType(2L, reals),
          KvArgType(2L, v2),
          KvArgType(1L, v3),
          KvArgType(1L, v4),
          KvArgType(1L, &m2),
          KvArgType(1L, &m3),
          KvArgType(1L, &m4),
          KvArgType(0L, (const KvTransform *)nullptr)};
}

TEST(ValueForms, EveryKindRoundTripsThroughTextBitForBit) {
  std::vector<KvArgType> values = EveryKind(0.1 + 0.2);
  ASSERT_EQ(values.size(), 21u);
  std::string path = TempName("every.txt");
  {
    KvFileIOAStream s(path.c_str(), "w");
    for (const KvArgType &v : values) {
      s << v;
      s.Write('\n');
    }
  }
  std::vector<KvArgType> back = FromText(Contents(path), 21);
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_TRUE(Same(values[i], back[i])) << "kind " << i;
}

TEST(ValueForms, EveryKindRoundTripsThroughBytesBitForBit) {
  std::vector<KvArgType> values = EveryKind(0.1 + 0.2);
  std::string path = TempName("every.bin");
  {
    KvFileIOBStream s(path.c_str(), "wb");
    for (const KvArgType &v : values)
      s << v;
  }
  KvFileIOBStream s(path.c_str(), "rb");
  for (size_t i = 0; i < values.size(); ++i) {
    KvArgType back;
    s >> back;
    EXPECT_TRUE(Same(values[i], back)) << "kind " << i;
  }
  EXPECT_EQ(s.Tell(), long(Contents(path).size()));
}

// A real is written in the fewest digits that read back as the same bits;
// infinities and NaNs as before, and texts of six digits still read.
TEST(ValueForms, TextRealsKeepTheirBits) {
  const struct {
    double value;
    const char *text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"}, {0.3, "0.3"},
      {1e6 + 1.1, "1000001.1"},           {1e6 + 4.4, "1000004.4"},
      {-0.0, "-0"},                       {5e-324, "5e-324"},
      {2.2250738585072009e-308, "2.225073858507201e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1e300, "1e+300"},                  {-1.0 / 3, "-0.3333333333333333"},
      {123456789012345.67, "123456789012345.67"}, {1e-7, "1e-07"},
      {INFINITY, "inf"},                  {-INFINITY, "-inf"},
      {NAN, "nan"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TextOf(KvArgType(c.value)), std::string("float ") + c.text);
    double back = FromText(std::string("float ") + c.text, 1)[0].GetFloat();
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(std::memcmp(&back, &c.value, 8), 0) << back;
      // Written again, the same text.
      EXPECT_EQ(TextOf(KvArgType(back)), std::string("float ") + c.text);
    }
  }
  EXPECT_EQ(FromText("float 0.3", 1)[0].GetFloat(), 0.3);
  EXPECT_EQ(FromText("float 1e+06", 1)[0].GetFloat(), 1e6);
  EXPECT_EQ(TextOf(KvArgType(7L)), "int 7");
  EXPECT_EQ(TextOf(KvArgType(KvVector3(1, 2.5, -3))), "vector3 1 2.5 -3");
  EXPECT_EQ(TextOf(KvArgType()), "none ");
  long ints[2] = {4, 5};
  EXPECT_EQ(TextOf(KvArgType(2L, ints)), "int-array 2 4 5");
  EXPECT_EQ(TextOf(KvArgType(0L, ints)), "int-array 0 ");
}

TEST(ValueForms, ListLayouts) {
  KvArgList list(0, 0);
  list.Add(KvArgType(1L));
  list.Add(KvArgType("ab"));
  KvArgType value(list);
  EXPECT_EQ(TextOf(value), "list 2 int 1 string ab");
  std::string bytes = Le32(1) + Le32(2) + Le32(2) + Le32(1) + Le32(3) + Le32(2) + "ab";
  EXPECT_EQ(bytes.size(), 26u);
  EXPECT_EQ(BytesOf(value), bytes);
  KvArgType back = FromBytes(bytes);
  EXPECT_TRUE(Same(value, back));
  EXPECT_EQ(back.GetList()->GetBlockSize(), 0);
  EXPECT_TRUE(Same(value, FromText("list 2 int 1 string ab", 1)[0]));

  KvArgType empty{KvArgList(0, 0)};
  EXPECT_EQ(TextOf(empty), "list 0 ");
  EXPECT_EQ(BytesOf(empty), Le32(1) + Le32(0));
  KvArgType emptyBack = FromText("list 0 ", 1)[0];
  ASSERT_EQ(emptyBack.type, KV_ARG_LIST);
  EXPECT_EQ(emptyBack.GetList()->GetSize(), 0);
}

TEST(ValueForms, ByteLayouts) {
  long ints[2] = {4, 5};
  EXPECT_EQ(BytesOf(KvArgType(2L, ints)), Le32(12) + Le32(2) + Le32(4) + Le32(5));
  KvTransform t;
  t.Identity();
  t.m[3] = 7.5;
  std::string bytes = BytesOf(KvArgType(t));
  ASSERT_EQ(bytes.size(), 4u + 128u);
  EXPECT_EQ(bytes.substr(4 + 24, 8), Le64(7.5));
  EXPECT_EQ(BytesOf(KvArgType(-1.0)), Le32(4) + Le64(-1.0));
  EXPECT_EQ(BytesOf(KvArgType("")), Le32(3) + Le32(0));
}

TEST(ValueForms, MathValuesOnTheirOwn) {
  std::string path = TempName("math.txt");
  KvMatrix3 m;
  for (int i = 0; i < 9; ++i)
    m.m[i] = i + 1;
  {
    KvFileIOAStream s(path.c_str(), "w");
    s << KvVector2(1, 0.5);
    s.Write(' ');
    s << m;
  }
  EXPECT_EQ(Contents(path), "1 0.5 1 2 3 4 5 6 7 8 9");
  KvFileIOAStream in(path.c_str(), "r");
  KvVector2 v;
  KvMatrix3 back;
  in >> v >> back;
  EXPECT_EQ(v, KvVector2(1, 0.5));
  EXPECT_EQ(back, m);

  std::string bin = TempName("math.bin");
  {
    KvFileIOBStream s(bin.c_str(), "wb");
    s << KvVector3(1, 2, 3) << m;
  }
  EXPECT_EQ(Contents(bin).size(), 24u + 72u);
  EXPECT_EQ(Contents(bin).substr(0, 8), Le64(1.0));
  KvFileIOBStream bs(bin.c_str(), "rb");
  KvVector3 v3;
  bs >> v3 >> back;
  EXPECT_EQ(v3, KvVector3(1, 2, 3));
  EXPECT_EQ(back, m);
}

TEST(ValueForms, StringsRoundTripWhole) {
  const char *cases[] = {"two words",   "",   "say \"hi\"", "tab\there",  "line\nbreak",
                         "back\\slash", "\"", "trailing ",  "plain-word", "\\040"};
  for (const char *text : cases) {
    std::string written = TextOf(KvArgType(text));
    // Followed by another value, which must still read as itself.
    std::vector<KvArgType> back = FromText(written + "\nint 9", 2);
    ASSERT_EQ(back[0].type, KV_ARG_STRING) << written;
    const char *got = back[0].GetString();
    EXPECT_EQ(std::string(got ? got : ""), text) << written;
    EXPECT_EQ(back[1].GetInt(), 9) << written;
  }
  // Words without blanks or quotes keep the plain form.
  EXPECT_EQ(TextOf(KvArgType("back\\slash")), "string back\\slash");
  EXPECT_EQ(TextOf(KvArgType("two words")), "string \"two\\040words\"");
  EXPECT_EQ(TextOf(KvArgType("")), "string \"\"");
  // The empty text reads back as a string value without text.
  EXPECT_EQ(FromText("string \"\"", 1)[0].GetString(), nullptr);
  EXPECT_EQ(FromBytes(Le32(3) + Le32(0)).GetString(), nullptr);
}

TEST(ValueForms, UnknownKindsReadAsDocumented) {
  // A word that is no keyword is a none value and consumes only itself.
  std::vector<KvArgType> v = FromText("Int 7", 2);
  EXPECT_EQ(v[0].type, KV_ARG_NONE);
  EXPECT_EQ(v[1].type, KV_ARG_NONE);  // "7" is no keyword either
  v = FromText(std::string(100, 'k') + " int 3", 2);
  EXPECT_EQ(v[0].type, KV_ARG_NONE);
  EXPECT_EQ(v[1].GetInt(), 3);
  // A byte kind outside 0..20 is kept without content, and writes back alone.
  KvArgType odd = FromBytes(Le32(99) + Le32(1));
  EXPECT_EQ(odd.type, 99);
  EXPECT_EQ(BytesOf(odd), Le32(99));
  EXPECT_EQ(TextOf(odd), "");
}

TEST(ValueForms, MalformedTextStopsWithAWarningAndAValidValue) {
  testing::internal::CaptureStderr();
  std::vector<KvArgType> v = FromText("int-array 3 1 x 2", 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error (KvWarning):"), std::string::npos);
  EXPECT_NE(err.find("malformed value"), std::string::npos);
  // The array ends at the elements read.
  ASSERT_EQ(v[0].type, KV_ARG_INT_ARRAY);
  ASSERT_EQ(v[0].GetArraySize(), 1);
  EXPECT_EQ(v[0].GetIntArray()[0], 1);

  testing::internal::CaptureStderr();
  v = FromText("list 3 int 1 float", 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("malformed value"), std::string::npos);
  ASSERT_EQ(v[0].type, KV_ARG_LIST);
  // The list ends at the entries read: the int and the broken float.
  ASSERT_EQ(v[0].GetList()->GetSize(), 2);
  EXPECT_EQ(v[0].GetList()->Get(0).GetInt(), 1);
  EXPECT_EQ(v[0].GetList()->Get(1).type, KV_ARG_FLOAT);

  // Numbers that do not fit 32 bits, and broken quoted strings.
  for (const char *text : {"int 4294967296", "int 12abc", "string \"open", "string \"a\"b\"",
                           "string \"bad\\q\"", "vector3 1 2"}) {
    testing::internal::CaptureStderr();
    KvArgType a = FromText(text, 1)[0];
    EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed value"), std::string::npos)
        << text;
    EXPECT_NE(a.type, KV_ARG_NONE) << text;
  }

  // A transform reader stopped early leaves the rest of its target alone.
  KvTransform t;
  t.Identity();
  std::string path = TempName("short.txt");
  Put(path, "2 3");
  testing::internal::CaptureStderr();
  {
    KvFileIOAStream s(path.c_str(), "r");
    s >> t;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(t.m[0], 2);
  EXPECT_EQ(t.m[1], 3);
  EXPECT_EQ(t.m[5], 1);
}

// An array takes every count its form carries, up to INT32_MAX elements
// (36,000,000 is a 6000 x 6000 height field), gathering the elements as
// they arrive: a count the stream does not back runs into its end and
// costs only the bytes that came, in 64 MiB of memory.
TEST(ValueFormsDeathTest, ArrayCountsReachTheFormsLimit) {
  auto bounded = [](auto read) {
#if !defined(__SANITIZE_ADDRESS__)
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = 64L << 20;
    setrlimit(RLIMIT_AS, &limit);
#endif
    read();
    std::exit(0);
  };
  for (int32_t n : {36000000, 2147483647}) {
    SCOPED_TRACE(n);
    for (long kind : {KV_ARG_INT_ARRAY, KV_ARG_FLOAT_ARRAY, KV_ARG_TRANSFORM_ARRAY}) {
      EXPECT_EXIT(bounded([&] { FromBytes(Le32(int32_t(kind)) + Le32(n) + Le64(1) + Le64(2)); }),
                  testing::ExitedWithCode(1), "reading error");
      const std::string text =
          std::string(KvArgKindName(kind)) + " " + std::to_string(n) + " 1 2";
      EXPECT_EXIT(bounded([&] { FromText(text, 1); }), testing::ExitedWithCode(0),
                  "malformed value");
    }
    testing::internal::CaptureStderr();
    KvArgType cut = FromText("float-array " + std::to_string(n) + " 1 2", 1)[0];
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(cut.GetArraySize(), 2);
    EXPECT_EQ(cut.GetFloatArray()[1], 2);
  }
  // Past the count field's 32 bits, the text's count is malformed.
  testing::internal::CaptureStderr();
  EXPECT_EQ(FromText("float-array 2147483648 1", 1)[0].GetArraySize(), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("malformed value"), std::string::npos);
}

TEST(ValueFormsDeathTest, RefusedCountsAndValues) {
  EXPECT_EXIT(FromText("float-array -1", 1), testing::ExitedWithCode(1),
              "invalid element count -1");
  EXPECT_EXIT(FromBytes(Le32(3) + Le32(-5)), testing::ExitedWithCode(1), "invalid element count");
  EXPECT_EXIT(FromBytes(Le32(1) + Le32(2147483647)), testing::ExitedWithCode(1),
              "invalid element count");
  EXPECT_EXIT(FromText("list 70000 none", 1), testing::ExitedWithCode(1),
              "invalid element count 70000");
  // A large count that the stream does not back runs into its end.
  EXPECT_EXIT(FromBytes(Le32(15) + Le32(2000000) + Le64(1)), testing::ExitedWithCode(1),
              "reading error");
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += Le32(1) + Le32(1);
  EXPECT_EXIT(FromBytes(deep), testing::ExitedWithCode(1), "lists nested deeper than 64");
  std::string deepText;
  for (int i = 0; i < 1000; ++i)
    deepText += "list 1 ";
  EXPECT_EXIT(FromText(deepText, 1), testing::ExitedWithCode(1), "lists nested deeper");
  // A string claiming more bytes than the stream holds ends at the stream.
  EXPECT_EXIT(FromBytes(Le32(3) + Le32(1000) + "abc"), testing::ExitedWithCode(1), "reading error");
  // ... and costs only what arrives: a 200 MiB claim fits in 64 MiB of memory
  // (not capped under AddressSanitizer, whose shadow alone is larger).
  EXPECT_EXIT(
      {
#if !defined(__SANITIZE_ADDRESS__)
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 64L << 20;
        setrlimit(RLIMIT_AS, &limit);
#endif
        FromBytes(Le32(3) + Le32(200L << 20) + "abc");
      },
      testing::ExitedWithCode(1), "reading error");
  // Integers beyond 32 bits are refused, never truncated.
  EXPECT_EXIT(BytesOf(KvArgType(long(1) << 40)), testing::ExitedWithCode(1),
              "integer 1099511627776 does not fit 32 bits");
  long big[1] = {-(long(1) << 33)};
  EXPECT_EXIT(TextOf(KvArgType(1L, big)), testing::ExitedWithCode(1), "does not fit 32 bits");
}

TEST(ValueForms, DisplayAndReadingOnStandardStreams) {
  std::ostringstream out;
  out << KvVector2(1, 0.5);
  EXPECT_EQ(out.str(), "(       1,      0.5)");
  EXPECT_EQ(out.width(), 0);
  std::ostringstream m;
  KvMatrix2 m2;
  m2.m[0] = 1;
  m2.m[3] = 2;
  m.fill('.');
  m << m2;
  EXPECT_EQ(m.str(), "[(.......1, .......0), (.......0, .......2)]");
  std::istringstream in("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16");
  KvTransform t;
  in >> t;
  EXPECT_EQ(t.m[0], 1);
  EXPECT_EQ(t.m[15], 16);
}

}  // namespace

namespace {

// Reads one byte-form value under a limit of `total` value bytes, ending
// the process with status 0 when it was taken.
[[noreturn]] void ReadUnder(const std::string &bytes, long long total) {
  std::string path = TempName("limited.bin");
  Put(path, bytes);
  KvFileIOBStream s(path.c_str(), "rb");
  KvValueLimits limits = {"reader", 16, total, total};
  KvArgType a;
  KvReadLimitedValue(s, a, limits);
  std::exit(0);
}

// n integers of an integer array, or n reals of a float array, each in
// its byte form.
std::string ArrayBytes(long kind, int n) {
  std::string out = Le32(int32_t(kind)) + Le32(n);
  for (int i = 0; i < n; ++i)
    out += kind == KV_ARG_INT_ARRAY ? Le32(i) : Le64(i);
  return out;
}

}  // namespace

// The limit counts each value as the byte form carries it: 4 bytes an
// integer (also in an array), 8 a real, a string's characters.
TEST(ValueFormsDeathTest, LimitsCountTheBytesAsSent) {
  const KvMatrix4 m4{};
  const struct {
    const char *what;
    std::string bytes;
    long long size;
  } cases[] = {
      {"int", Le32(KV_ARG_INT) + Le32(7), 4},
      {"float", Le32(KV_ARG_FLOAT) + Le64(0.5), 8},
      {"vector3", Le32(KV_ARG_VECTOR3) + Le64(1) + Le64(2) + Le64(3), 24},
      {"transform", BytesOf(KvArgType(KvTransform())), 128},
      {"int array", ArrayBytes(KV_ARG_INT_ARRAY, 1000), 4000},
      {"float array", ArrayBytes(KV_ARG_FLOAT_ARRAY, 1000), 8000},
      {"matrix4 array", BytesOf(KvArgType(1L, &m4)), 128},
      {"string", Le32(KV_ARG_STRING) + Le32(3) + "abc", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(ReadUnder(c.bytes, c.size), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(ReadUnder(c.bytes, c.size - 1), testing::ExitedWithCode(1),
                "reader\nvalues exceed the limit of " + std::to_string(c.size - 1) + " bytes");
  }
  EXPECT_EXIT(ReadUnder(Le32(KV_ARG_STRING) + Le32(17) + std::string(17, 's'), 100),
              testing::ExitedWithCode(1), "string value of 17 bytes is longer than 16");
}
