// The C-locale number forms of the library's texts.  Reals are written with
// std::to_chars, whose "general" form with a precision is printf's "%g" in
// the C locale and never depends on a locale; they are read with strtod
// under the C locale (uselocale), which accepts exactly what the readers
// accepted before (std::from_chars refuses a leading '+' or white space,
// hexadecimal with its "0x", and values out of range).
#include "foundation/number_text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace {

// The C locale as a locale object; glibc returns its built-in one without
// allocating.  Null only if it could not be made, and then the guards
// leave the thread's locale alone.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return c;
}

}  // namespace

size_t KvFormatReal(double v, char *text) {
  // The longest "%g" text, "-1.79769e+308", takes 13 bytes: the room
  // always suffices.
  std::to_chars_result r =
      std::to_chars(text, text + KV_REAL_TEXT_SIZE - 1, v, std::chars_format::general, 6);
  size_t n = r.ec == std::errc() ? size_t(r.ptr - text) : 0;
  text[n] = '\0';
  return n;
}

size_t KvFormatRealExact(double v, char *text) {
  // std::to_chars without a format or precision writes the shortest text
  // that reads back as v, in the fixed or the exponent form, whichever is
  // shorter; the longest, "-2.2250738585072014e-308", takes 24 bytes.
  std::to_chars_result r = std::to_chars(text, text + KV_REAL_TEXT_SIZE - 1, v);
  size_t n = r.ec == std::errc() ? size_t(r.ptr - text) : 0;
  text[n] = '\0';
  return n;
}

double KvParseReal(const char *text, char **end) {
  double v;
  int error;
  {
    KvCNumbers c;
    v = std::strtod(text, end);
    error = errno;
  }
  // errno as strtod left it (ERANGE for a value out of range).
  errno = error;
  return v;
}

KvCNumbers::KvCNumbers() : saved(CLocale() ? uselocale(CLocale()) : (locale_t)0) {}

KvCNumbers::~KvCNumbers() {
  if (saved)
    uselocale(saved);
}

KvClassicNumbers::KvClassicNumbers(std::basic_ios<char> &s)
    : stream(s), saved(s.imbue(std::locale::classic())) {}

KvClassicNumbers::~KvClassicNumbers() { stream.imbue(saved); }
