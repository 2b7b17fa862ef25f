// Text, byte and standard-stream forms of the math values and of KvArgType.
// Readers never overrun a buffer: words are read into growing strings with a
// length bound, counts and lengths are checked before anything is allocated
// (a negative or implausible one is a fault), lists nest at most
// KV_MAX_LIST_DEPTH deep, and a malformed text value is reported as a
// warning and ends that read with every value complete and valid.
#include "foundation/value_forms.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/number_text.h"
#include "foundation/resource.h"

namespace {

// Bounds on what a stream may ask the readers to allocate at once.  An
// array takes any count its form carries (up to INT32_MAX elements): its
// elements are gathered as they arrive, so memory grows only with the bytes
// the stream really brings, and a reader of outside input bounds the total
// with KvValueLimits.
constexpr long KV_MAX_PAYLOAD_BYTES = 256L << 20;
constexpr size_t KV_MAX_NUMBER_LENGTH = 1024;
constexpr size_t KV_MAX_KEYWORD_LENGTH = 31;
// Arrays are grown as their elements arrive, from slots of at most this many
// bytes: a count the stream cannot back costs little, also in a process
// that goes on past the fault it ends in.
constexpr size_t KV_RESERVE_BYTES = 4096;

// The slots an array of n elements of type T starts with.
template <class T>
size_t ReservedSlots(long n) {
  const size_t most = KV_RESERVE_BYTES / sizeof(T);
  return n <= 0 ? 0 : size_t(n) < most ? size_t(n) : most;
}

// What a read gathers on the way to its value (an array's elements, a
// string's bytes), held as work under way rather than on the stack: a fault
// in the middle of the read leaves it to KvFreeCutShortWork (a process that
// goes on past the fault), where the stack's frames would be skipped.
template <class T>
class Gathered {
 public:
  Gathered() : held(new Held) {}
  ~Gathered() { delete held; }
  Gathered(const Gathered &) = delete;
  Gathered &operator=(const Gathered &) = delete;
  T &operator*() { return held->value; }

 private:
  struct Held : KvCutShortWork {
    T value;
  };
  Held *held;
};

const char *const kTextReader = "operator>>(KvIAStream &, KvArgType &)";
const char *const kByteReader = "operator>>(KvIBStream &, KvArgType &)";
const char *const kTextWriter = "operator<<(KvOAStream &, KvArgType)";
const char *const kByteWriter = "operator<<(KvOBStream &, KvArgType)";

void Fault(const char *location, const char *format, long value) {
  char message[96];
  std::snprintf(message, sizeof message, format, value);
  KvReportError(message, location, 1);
}

void Malformed(const char *location) { KvReportError("malformed value", location, 0); }

// The limits of the value being read by KvReadLimitedValue, or null.
thread_local KvValueLimits *gLimits = nullptr;

// Takes `bytes` of a value's payload from the limits in force, before any
// of them is read; a string longer than the limits allow, or a value that
// exceeds what is left, ends the process after a report at the limits'
// location.
void Charge(long bytes, bool isString) {
  KvValueLimits *l = gLimits;
  if (!l)
    return;
  if (isString && l->maxString >= 0 && bytes > l->maxString) {
    KvReportError(
        KvFormatMessage("string value of %ld bytes is longer than %ld", bytes, l->maxString)
            .c_str(),
        l->location, 1);
    std::exit(1);
  }
  if (bytes > l->bytesLeft) {
    KvReportError(KvFormatMessage("values exceed the limit of %lld bytes", l->bytesTotal).c_str(),
                  l->location, 1);
    std::exit(1);
  }
  l->bytesLeft -= bytes;
}

// Element access of the math types, in element order.
template <class T>
struct Math;
template <>
struct Math<KvVector2> {
  static constexpr int N = 2;
  static double Get(const KvVector2 &v, int i) { return v[i]; }
  static void Set(KvVector2 &v, int i, double d) { v[i] = d; }
};
template <>
struct Math<KvVector3> {
  static constexpr int N = 3;
  static double Get(const KvVector3 &v, int i) { return v[i]; }
  static void Set(KvVector3 &v, int i, double d) { v[i] = d; }
};
template <>
struct Math<KvVector4> {
  static constexpr int N = 4;
  static double Get(const KvVector4 &v, int i) { return v[i]; }
  static void Set(KvVector4 &v, int i, double d) { v[i] = d; }
};
template <class M, int Count>
struct MatrixMath {
  static constexpr int N = Count;
  static double Get(const M &m, int i) { return m.m[i]; }
  static void Set(M &m, int i, double d) { m.m[i] = d; }
};
template <>
struct Math<KvMatrix2> : MatrixMath<KvMatrix2, 4> {};
template <>
struct Math<KvMatrix3> : MatrixMath<KvMatrix3, 9> {};
template <>
struct Math<KvMatrix4> : MatrixMath<KvMatrix4, 16> {};
template <>
struct Math<KvTransform> : MatrixMath<KvTransform, 16> {};

// ---- text helpers

template <class T>
void WriteText(KvOAStream &s, const T &v) {
  for (int i = 0; i < Math<T>::N; ++i) {
    if (i)
      s.Write(' ');
    KvWriteTextReal(s, Math<T>::Get(v, i));
  }
}

void WriteText(KvOAStream &s, long v) { s.Write(v); }
void WriteText(KvOAStream &s, double v) { KvWriteTextReal(s, v); }

bool ReadDouble(KvIAStream &s, double &d) {
  std::string word;
  long n = s.ReadWord(word, KV_MAX_NUMBER_LENGTH);
  if (n <= 0 || size_t(n) > KV_MAX_NUMBER_LENGTH)
    return false;
  char *end = nullptr;
  double v = KvParseReal(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0')
    return false;
  d = v;
  return true;
}

// A 32-bit integer in decimal.
bool ReadLong(KvIAStream &s, long &l) {
  std::string word;
  long n = s.ReadWord(word, KV_MAX_NUMBER_LENGTH);
  if (n <= 0 || size_t(n) > KV_MAX_NUMBER_LENGTH)
    return false;
  char *end = nullptr;
  errno = 0;
  long v = std::strtol(word.c_str(), &end, 10);
  if (end == word.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    return false;
  l = v;
  return true;
}

// Reads the elements of a math value in order; on a malformed element the
// rest keep their contents.
template <class T>
bool ReadText(KvIAStream &s, T &v) {
  for (int i = 0; i < Math<T>::N; ++i) {
    double d;
    if (!ReadDouble(s, d))
      return false;
    Math<T>::Set(v, i, d);
  }
  return true;
}

bool ReadText(KvIAStream &s, long &v) { return ReadLong(s, v); }
bool ReadText(KvIAStream &s, double &v) { return ReadDouble(s, v); }

template <class T>
void ReadMathText(KvIAStream &s, T &v, const char *location) {
  if (!ReadText(s, v))
    Malformed(location);
}

bool NeedsQuotes(const char *text) {
  if (!text || !*text)
    return true;
  for (const char *c = text; *c; ++c)
    if (*c == '"' || std::isspace((unsigned char)*c))
      return true;
  return false;
}

std::string Quote(const char *text) {
  std::string out = "\"";
  for (const char *c = text ? text : ""; *c; ++c) {
    unsigned char u = (unsigned char)*c;
    if (u == '"' || u == '\\') {
      out += '\\';
      out += char(u);
    } else if (u < 0x20 || u == 0x7f || std::isspace(u)) {
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", u);
      out += esc;
    } else {
      out += char(u);
    }
  }
  out += '"';
  return out;
}

// Decodes a quoted word; false when it is not a well-formed quoted text.
bool Unquote(const std::string &word, std::string &text) {
  if (word.size() < 2 || word.back() != '"')
    return false;
  text.clear();
  for (size_t i = 1; i + 1 < word.size(); ++i) {
    char c = word[i];
    if (c == '"')
      return false;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i + 2 >= word.size())
      return false;
    char e = word[i + 1];
    if (e == '"' || e == '\\') {
      text += e;
      i += 1;
    } else if (i + 4 < word.size() && e >= '0' && e <= '3' && word[i + 2] >= '0' &&
               word[i + 2] <= '7' && word[i + 3] >= '0' && word[i + 3] <= '7') {
      int v = (e - '0') * 64 + (word[i + 2] - '0') * 8 + (word[i + 3] - '0');
      if (v == 0)
        return false;
      text += char(v);
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

bool FitsInt32(long v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The bytes one element takes in the byte form: 4 for an integer (held in
// a long), 8 for each real of the others.
template <class T>
long WireBytes() {
  return 8 * Math<T>::N;
}
template <>
long WireBytes<long>() {
  return 4;
}
template <>
long WireBytes<double>() {
  return 8;
}

// ---- byte helpers

void PutInt32(KvOBStream &s, long v, const char *location) {
  if (!FitsInt32(v)) {
    Fault(location, "integer %ld does not fit 32 bits", v);
    return;
  }
  KvWriteInt32Bits(s, int32_t(v));
}

template <class T>
void WriteBytes(KvOBStream &s, const T &v, const char *) {
  for (int i = 0; i < Math<T>::N; ++i)
    KvWriteDouble(s, Math<T>::Get(v, i));
}
void WriteBytes(KvOBStream &s, long v, const char *location) { PutInt32(s, v, location); }
void WriteBytes(KvOBStream &s, double v, const char *) { KvWriteDouble(s, v); }

template <class T>
void ReadBytes(KvIBStream &s, T &v) {
  for (int i = 0; i < Math<T>::N; ++i)
    Math<T>::Set(v, i, KvReadDouble(s));
}
void ReadBytes(KvIBStream &s, long &v) { v = KvReadInt32(s); }
void ReadBytes(KvIBStream &s, double &v) { v = KvReadDouble(s); }

// ---- parameter values: per-kind dispatch

// Calls f with a typed null pointer of the element type of an array kind.
template <class F>
void WithArrayKind(long kind, F f) {
  switch (kind) {
    case KV_ARG_INT_ARRAY:
      f((long *)nullptr);
      break;
    case KV_ARG_FLOAT_ARRAY:
      f((double *)nullptr);
      break;
    case KV_ARG_VECTOR2_ARRAY:
      f((KvVector2 *)nullptr);
      break;
    case KV_ARG_VECTOR3_ARRAY:
      f((KvVector3 *)nullptr);
      break;
    case KV_ARG_VECTOR4_ARRAY:
      f((KvVector4 *)nullptr);
      break;
    case KV_ARG_MATRIX2_ARRAY:
      f((KvMatrix2 *)nullptr);
      break;
    case KV_ARG_MATRIX3_ARRAY:
      f((KvMatrix3 *)nullptr);
      break;
    case KV_ARG_MATRIX4_ARRAY:
      f((KvMatrix4 *)nullptr);
      break;
    case KV_ARG_TRANSFORM_ARRAY:
      f((KvTransform *)nullptr);
      break;
  }
}

// Calls f with a typed null pointer of the math type of a math kind.
template <class F>
void WithMathKind(long kind, F f) {
  switch (kind) {
    case KV_ARG_VECTOR2:
      f((KvVector2 *)nullptr);
      break;
    case KV_ARG_VECTOR3:
      f((KvVector3 *)nullptr);
      break;
    case KV_ARG_VECTOR4:
      f((KvVector4 *)nullptr);
      break;
    case KV_ARG_MATRIX2:
      f((KvMatrix2 *)nullptr);
      break;
    case KV_ARG_MATRIX3:
      f((KvMatrix3 *)nullptr);
      break;
    case KV_ARG_MATRIX4:
      f((KvMatrix4 *)nullptr);
      break;
    case KV_ARG_TRANSFORM:
      f((KvTransform *)nullptr);
      break;
  }
}

bool IsMathKind(long kind) { return kind >= KV_ARG_VECTOR2 && kind <= KV_ARG_TRANSFORM; }

const long *ArrayOf(const KvArgType &a, long *) { return a.GetIntArray(); }
const double *ArrayOf(const KvArgType &a, double *) { return a.GetFloatArray(); }
const KvVector2 *ArrayOf(const KvArgType &a, KvVector2 *) { return a.GetVector2Array(); }
const KvVector3 *ArrayOf(const KvArgType &a, KvVector3 *) { return a.GetVector3Array(); }
const KvVector4 *ArrayOf(const KvArgType &a, KvVector4 *) { return a.GetVector4Array(); }
const KvMatrix2 *ArrayOf(const KvArgType &a, KvMatrix2 *) { return a.GetMatrix2Array(); }
const KvMatrix3 *ArrayOf(const KvArgType &a, KvMatrix3 *) { return a.GetMatrix3Array(); }
const KvMatrix4 *ArrayOf(const KvArgType &a, KvMatrix4 *) { return a.GetMatrix4Array(); }
const KvTransform *ArrayOf(const KvArgType &a, KvTransform *) { return a.GetTransformArray(); }

KvVector2 MathOf(const KvArgType &a, KvVector2 *) { return a.GetVector2(); }
KvVector3 MathOf(const KvArgType &a, KvVector3 *) { return a.GetVector3(); }
KvVector4 MathOf(const KvArgType &a, KvVector4 *) { return a.GetVector4(); }
KvMatrix2 MathOf(const KvArgType &a, KvMatrix2 *) { return a.GetMatrix2(); }
KvMatrix3 MathOf(const KvArgType &a, KvMatrix3 *) { return a.GetMatrix3(); }
KvMatrix4 MathOf(const KvArgType &a, KvMatrix4 *) { return a.GetMatrix4(); }
KvTransform MathOf(const KvArgType &a, KvTransform *) { return a.GetTransform(); }

// A list of entries as either reader writes it: its count, then each entry
// read with readEntry one level deeper; the nesting is bounded.  The list
// grows as entries arrive, so a count the stream cannot back costs nothing
// at any depth; a failed read ends the list at the entries read.  Each entry
// is read in its place in the list: what a fault cuts short is all in `a`,
// which its holder deletes (a process that goes on past the fault, too).
template <class Stream>
bool ReadList(Stream &s, KvArgType &a, int depth, const char *reader,
              bool (*readCount)(Stream &, long &, long),
              bool (*readEntry)(Stream &, KvArgType &, int)) {
  if (depth >= KV_MAX_LIST_DEPTH) {
    Fault(reader, "lists nested deeper than %ld", long(KV_MAX_LIST_DEPTH));
    return false;
  }
  long n = 0;
  bool ok = readCount(s, n, KV_MAX_LIST_COUNT);
  a = KvArgType(KvArgList(0, 0));
  KvArgList *list = a.GetList();
  for (long i = 0; ok && i < n; ++i) {
    list->Add(KvArgType());
    ok = readEntry(s, (*list)[i], depth + 1);
  }
  return ok;
}

// ---- text writer

bool FitsText(long v) {
  if (FitsInt32(v))
    return true;
  Fault(kTextWriter, "integer %ld does not fit 32 bits", v);
  return false;
}
template <class T>
bool FitsText(const T &) {
  return true;
}

void WriteArgText(KvOAStream &s, const KvArgType &a) {
  const char *keyword = KvArgKindName(a.type);
  if (!keyword)
    return;
  s.Write((std::string(keyword) + " ").c_str());
  switch (a.type) {
    case KV_ARG_NONE:
      return;
    case KV_ARG_LIST: {
      const KvArgList *list = a.GetList();
      long n = list ? list->GetSize() : 0;
      s.Write(n);
      s.Write(' ');
      for (long i = 0; i < n; ++i) {
        if (i)
          s.Write(' ');
        WriteArgText(s, list->Get(i));
      }
      return;
    }
    case KV_ARG_INT:
      if (FitsText(a.GetInt()))
        s.Write(a.GetInt());
      return;
    case KV_ARG_STRING:
      KvWriteTextWord(s, a.GetString());
      return;
    case KV_ARG_FLOAT:
      KvWriteTextReal(s, a.GetFloat());
      return;
  }
  if (IsMathKind(a.type)) {
    WithMathKind(a.type, [&](auto *tag) { WriteText(s, MathOf(a, tag)); });
    return;
  }
  WithArrayKind(a.type, [&](auto *tag) {
    long n = a.GetArraySize();
    s.Write(n);
    s.Write(' ');
    const auto *elements = ArrayOf(a, tag);
    for (long i = 0; i < n; ++i) {
      if (i)
        s.Write(' ');
      if (!FitsText(elements[i]))
        return;
      WriteText(s, elements[i]);
    }
  });
}

// ---- text reader

// Reads a count and refuses one that is negative or too large to allocate.
bool ReadCountText(KvIAStream &s, long &n, long maxCount) {
  if (!ReadLong(s, n))
    return false;
  if (n < 0 || n > maxCount) {
    Fault(kTextReader, "invalid element count %ld", n);
    n = 0;
    return false;
  }
  return true;
}

// Fills a with the value read; returns false after a malformed or refused
// part, with a complete value of the kind read so far.
bool ReadArgText(KvIAStream &s, KvArgType &a, int depth) {
  a = KvArgType();
  std::string keyword;
  long length = s.ReadWord(keyword, KV_MAX_KEYWORD_LENGTH);
  if (length < 0)
    return false;
  // A word that is no keyword is a value of kind none.
  if (size_t(length) > KV_MAX_KEYWORD_LENGTH)
    return true;
  long kind = KvArgKindFromName(keyword.c_str());
  if (kind <= KV_ARG_NONE)
    return true;

  switch (kind) {
    case KV_ARG_LIST:
      return ReadList(s, a, depth, kTextReader, ReadCountText, ReadArgText);
    case KV_ARG_INT: {
      long v = 0;
      bool ok = ReadLong(s, v);
      a = KvArgType(v);
      return ok;
    }
    case KV_ARG_STRING: {
      std::string word, text;
      long n = s.ReadWord(word, size_t(KV_MAX_PAYLOAD_BYTES));
      if (n > KV_MAX_PAYLOAD_BYTES) {
        Fault(kTextReader, "string of %ld characters is too long", n);
        a = KvArgType("");
        return false;
      }
      bool ok = n > 0 && KvTextWordValue(word, text);
      a = KvArgType(ok ? text.c_str() : "");
      return ok;
    }
    case KV_ARG_FLOAT: {
      double v = 0;
      bool ok = ReadDouble(s, v);
      a = KvArgType(v);
      return ok;
    }
  }
  bool ok = true;
  if (IsMathKind(kind)) {
    WithMathKind(kind, [&](auto *tag) {
      typename std::remove_pointer<decltype(tag)>::type v;
      ok = ReadText(s, v);
      a = KvArgType(v);
    });
    return ok;
  }
  WithArrayKind(kind, [&](auto *tag) {
    using T = typename std::remove_pointer<decltype(tag)>::type;
    long n = 0;
    ok = ReadCountText(s, n, INT32_MAX);
    // Grown as elements arrive, so a count the stream cannot back costs
    // nothing; a malformed element ends the array at the elements read.
    Gathered<std::vector<T>> gathered;
    std::vector<T> &elements = *gathered;
    elements.reserve(ReservedSlots<T>(n));
    for (long i = 0; ok && i < n; ++i) {
      T v{};
      ok = ReadText(s, v);
      if (ok)
        elements.push_back(v);
    }
    a = KvArgType(long(elements.size()), elements.data());
  });
  return ok;
}

// ---- byte writer

void WriteArgBytes(KvOBStream &s, const KvArgType &a) {
  PutInt32(s, a.type, kByteWriter);
  switch (a.type) {
    case KV_ARG_LIST: {
      const KvArgList *list = a.GetList();
      long n = list ? list->GetSize() : 0;
      PutInt32(s, n, kByteWriter);
      for (long i = 0; i < n; ++i) {
        WriteArgBytes(s, list->Get(i));
      }
      return;
    }
    case KV_ARG_INT:
      PutInt32(s, a.GetInt(), kByteWriter);
      return;
    case KV_ARG_STRING: {
      const char *text = a.GetString();
      size_t n = text ? std::strlen(text) : 0;
      if (n > size_t(INT32_MAX)) {
        Fault(kByteWriter, "string of %ld bytes is too long", long(n));
        return;
      }
      PutInt32(s, long(n), kByteWriter);
      if (n)
        s.Write(int(n), text);
      return;
    }
    case KV_ARG_FLOAT:
      KvWriteDouble(s, a.GetFloat());
      return;
  }
  if (IsMathKind(a.type)) {
    WithMathKind(a.type, [&](auto *tag) { WriteBytes(s, MathOf(a, tag), kByteWriter); });
    return;
  }
  WithArrayKind(a.type, [&](auto *tag) {
    long n = a.GetArraySize();
    PutInt32(s, n, kByteWriter);
    const auto *elements = ArrayOf(a, tag);
    for (long i = 0; i < n; ++i)
      WriteBytes(s, elements[i], kByteWriter);
  });
}

// ---- byte reader

bool ReadCountBytes(KvIBStream &s, long &n, long maxCount) {
  n = KvReadInt32(s);
  if (n < 0 || n > maxCount) {
    Fault(kByteReader, "invalid element count %ld", n);
    n = 0;
    return false;
  }
  return true;
}

bool ReadArgBytes(KvIBStream &s, KvArgType &a, int depth) {
  a = KvArgType();
  long kind = KvReadInt32(s);
  if (kind < KV_ARG_NONE || kind >= KV_ARG_KIND_COUNT) {
    // An unknown kind is kept, with no content.
    a.type = kind;
    return true;
  }
  switch (kind) {
    case KV_ARG_NONE:
      return true;
    case KV_ARG_LIST:
      return ReadList(s, a, depth, kByteReader, ReadCountBytes, ReadArgBytes);
    case KV_ARG_INT:
      Charge(4, false);
      a = KvArgType(KvReadInt32(s));
      return true;
    case KV_ARG_STRING: {
      long n = 0;
      if (!ReadCountBytes(s, n, KV_MAX_PAYLOAD_BYTES)) {
        a = KvArgType("");
        return false;
      }
      Charge(n, true);
      // Read in pieces, so a length the stream does not back costs no more
      // memory than the bytes that actually arrive.
      Gathered<std::string> gathered;
      std::string &text = *gathered;
      char piece[65536];
      for (long left = n; left > 0;) {
        int k = int(left < long(sizeof piece) ? left : long(sizeof piece));
        s.Read(k, piece);
        text.append(piece, size_t(k));
        left -= k;
      }
      a = KvArgType(text.c_str());
      return true;
    }
    case KV_ARG_FLOAT:
      Charge(8, false);
      a = KvArgType(KvReadDouble(s));
      return true;
  }
  bool ok = true;
  if (IsMathKind(kind)) {
    WithMathKind(kind, [&](auto *tag) {
      using T = typename std::remove_pointer<decltype(tag)>::type;
      T v;
      Charge(WireBytes<T>(), false);
      ReadBytes(s, v);
      a = KvArgType(v);
    });
    return ok;
  }
  WithArrayKind(kind, [&](auto *tag) {
    using T = typename std::remove_pointer<decltype(tag)>::type;
    long n = 0;
    ok = ReadCountBytes(s, n, INT32_MAX);
    Charge(n * WireBytes<T>(), false);
    Gathered<std::vector<T>> gathered;
    std::vector<T> &elements = *gathered;
    elements.reserve(ReservedSlots<T>(n));
    for (long i = 0; i < n; ++i) {
      T v{};
      ReadBytes(s, v);
      elements.push_back(v);
    }
    a = KvArgType(n, elements.data());
  });
  return ok;
}

// ---- standard streams

// The standard-stream forms write and read their numbers in the classic
// locale, whatever locale the stream was given.
template <class T>
std::ostream &Display(std::ostream &s, const T &v) {
  KvClassicNumbers classic(s);
  s << '(';
  for (int i = 0; i < Math<T>::N; ++i) {
    if (i)
      s << ", ";
    s.width(8);
    s << Math<T>::Get(v, i);
  }
  s << ')';
  s.width(0);
  return s;
}

// A matrix shows as its rows in the vector form of their length.
template <class M, class Row>
std::ostream &DisplayRows(std::ostream &s, const M &m) {
  constexpr int n = Math<Row>::N;
  s << '[';
  for (int r = 0; r < n; ++r) {
    if (r)
      s << ", ";
    Row row;
    for (int c = 0; c < n; ++c)
      Math<Row>::Set(row, c, m.m[r * n + c]);
    Display(s, row);
  }
  s << ']';
  return s;
}

template <class T>
std::istream &Scan(std::istream &s, T &v) {
  KvClassicNumbers classic(s);
  for (int i = 0; i < Math<T>::N; ++i) {
    double d;
    if (!(s >> d))
      break;
    Math<T>::Set(v, i, d);
  }
  return s;
}

const char *const kMathTextReader = "operator>>(KvIAStream &, math value)";

}  // namespace

void KvWriteTextReal(KvOAStream &s, double v) {
  char text[KV_REAL_TEXT_SIZE];
  KvFormatRealExact(v, text);
  s.Write(text);
}

void KvWriteTextWord(KvOAStream &s, const char *text) {
  if (NeedsQuotes(text))
    s.Write(Quote(text).c_str());
  else
    s.Write(text);
}

bool KvTextWordValue(const std::string &word, std::string &text) {
  if (word.empty() || word[0] != '"') {
    text = word;
    return true;
  }
  return Unquote(word, text);
}

void KvWriteInt32Bits(KvOBStream &s, int32_t value) {
  uint32_t u = uint32_t(value);
  unsigned char b[4] = {(unsigned char)u, (unsigned char)(u >> 8), (unsigned char)(u >> 16),
                        (unsigned char)(u >> 24)};
  s.Write(4, b);
}

long KvReadInt32(KvIBStream &s) {
  unsigned char b[4] = {0, 0, 0, 0};
  s.Read(4, b);
  return long(
      int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
}

void KvWriteDouble(KvOBStream &s, double value) {
  uint64_t u;
  std::memcpy(&u, &value, 8);
  unsigned char b[8];
  for (int i = 0; i < 8; ++i)
    b[i] = (unsigned char)(u >> (8 * i));
  s.Write(8, b);
}

double KvReadDouble(KvIBStream &s) {
  unsigned char b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  s.Read(8, b);
  uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= uint64_t(b[i]) << (8 * i);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

KvOAStream &operator<<(KvOAStream &s, KvVector2 v) { return WriteText(s, v), s; }
KvOAStream &operator<<(KvOAStream &s, KvVector3 v) { return WriteText(s, v), s; }
KvOAStream &operator<<(KvOAStream &s, KvVector4 v) { return WriteText(s, v), s; }
KvOAStream &operator<<(KvOAStream &s, KvMatrix2 m) { return WriteText(s, m), s; }
KvOAStream &operator<<(KvOAStream &s, KvMatrix3 m) { return WriteText(s, m), s; }
KvOAStream &operator<<(KvOAStream &s, KvMatrix4 m) { return WriteText(s, m), s; }
KvOAStream &operator<<(KvOAStream &s, KvTransform t) { return WriteText(s, t), s; }
KvOAStream &operator<<(KvOAStream &s, KvArgType a) { return WriteArgText(s, a), s; }

KvIAStream &operator>>(KvIAStream &s, KvVector2 &v) {
  return ReadMathText(s, v, kMathTextReader), s;
}
KvIAStream &operator>>(KvIAStream &s, KvVector3 &v) {
  return ReadMathText(s, v, kMathTextReader), s;
}
KvIAStream &operator>>(KvIAStream &s, KvVector4 &v) {
  return ReadMathText(s, v, kMathTextReader), s;
}
KvIAStream &operator>>(KvIAStream &s, KvMatrix2 &m) {
  return ReadMathText(s, m, kMathTextReader), s;
}
KvIAStream &operator>>(KvIAStream &s, KvMatrix3 &m) {
  return ReadMathText(s, m, kMathTextReader), s;
}
KvIAStream &operator>>(KvIAStream &s, KvMatrix4 &m) {
  return ReadMathText(s, m, kMathTextReader), s;
}
KvIAStream &operator>>(KvIAStream &s, KvTransform &t) {
  return ReadMathText(s, t, kMathTextReader), s;
}

bool KvReadTextValue(KvIAStream &s, KvArgType &a) {
  return ReadArgText(s, a, 0) || a.type == KV_ARG_NONE;
}

KvIAStream &operator>>(KvIAStream &s, KvArgType &a) {
  if (!KvReadTextValue(s, a))
    Malformed(kTextReader);
  return s;
}

KvOBStream &operator<<(KvOBStream &s, KvVector2 v) { return WriteBytes(s, v, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvVector3 v) { return WriteBytes(s, v, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvVector4 v) { return WriteBytes(s, v, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvMatrix2 m) { return WriteBytes(s, m, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvMatrix3 m) { return WriteBytes(s, m, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvMatrix4 m) { return WriteBytes(s, m, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvTransform t) { return WriteBytes(s, t, nullptr), s; }
KvOBStream &operator<<(KvOBStream &s, KvArgType a) { return WriteArgBytes(s, a), s; }

KvIBStream &operator>>(KvIBStream &s, KvVector2 &v) { return ReadBytes(s, v), s; }
KvIBStream &operator>>(KvIBStream &s, KvVector3 &v) { return ReadBytes(s, v), s; }
KvIBStream &operator>>(KvIBStream &s, KvVector4 &v) { return ReadBytes(s, v), s; }
KvIBStream &operator>>(KvIBStream &s, KvMatrix2 &m) { return ReadBytes(s, m), s; }
KvIBStream &operator>>(KvIBStream &s, KvMatrix3 &m) { return ReadBytes(s, m), s; }
KvIBStream &operator>>(KvIBStream &s, KvMatrix4 &m) { return ReadBytes(s, m), s; }
KvIBStream &operator>>(KvIBStream &s, KvTransform &t) { return ReadBytes(s, t), s; }
KvIBStream &operator>>(KvIBStream &s, KvArgType &a) { return ReadArgBytes(s, a, 0), s; }

void KvReadLimitedValue(KvIBStream &s, KvArgType &a, KvValueLimits &limits) {
  KvValueLimits *outer = gLimits;
  gLimits = &limits;
  ReadArgBytes(s, a, 0);
  gLimits = outer;
}

std::ostream &operator<<(std::ostream &s, KvVector2 v) { return Display(s, v); }
std::ostream &operator<<(std::ostream &s, KvVector3 v) { return Display(s, v); }
std::ostream &operator<<(std::ostream &s, KvVector4 v) { return Display(s, v); }
std::ostream &operator<<(std::ostream &s, KvMatrix2 m) {
  return DisplayRows<KvMatrix2, KvVector2>(s, m);
}
std::ostream &operator<<(std::ostream &s, KvMatrix3 m) {
  return DisplayRows<KvMatrix3, KvVector3>(s, m);
}
std::ostream &operator<<(std::ostream &s, KvMatrix4 m) {
  return DisplayRows<KvMatrix4, KvVector4>(s, m);
}
std::ostream &operator<<(std::ostream &s, KvTransform t) {
  return DisplayRows<KvTransform, KvVector4>(s, t);
}

std::istream &operator>>(std::istream &s, KvVector2 &v) { return Scan(s, v); }
std::istream &operator>>(std::istream &s, KvVector3 &v) { return Scan(s, v); }
std::istream &operator>>(std::istream &s, KvVector4 &v) { return Scan(s, v); }
std::istream &operator>>(std::istream &s, KvMatrix2 &m) { return Scan(s, m); }
std::istream &operator>>(std::istream &s, KvMatrix3 &m) { return Scan(s, m); }
std::istream &operator>>(std::istream &s, KvMatrix4 &m) { return Scan(s, m); }
std::istream &operator>>(std::istream &s, KvTransform &t) { return Scan(s, t); }
