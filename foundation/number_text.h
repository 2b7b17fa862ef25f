// The numbers of every text form the library writes or reads (scene
// streams and the text server, irradiance cache files, the tools' options
// and answers, the module's print forms) are written and read as the C
// locale writes and reads them, whatever locale the program has set.  A
// program that calls setlocale(LC_ALL, "") under a comma-decimal locale
// would otherwise write "0,8" where a program in the C locale expects
// "0.8", and neither could read what the other wrote.
//
// Reals are written in the "%g" form (six significant digits, '.' as the
// decimal point, "inf", "-inf", "nan", "-nan"), or where a text must keep
// every value (the scene streams' values) in the fewest digits that read
// back as the same double, and read as strtod reads
// them in the C locale (leading white space, a sign, decimal or
// hexadecimal forms, infinities and NaNs, out-of-range values brought to
// infinity or towards zero).
#pragma once

#include <cstddef>
#include <ios>
#include <locale.h>
#include <locale>

// Room for any real KvFormatReal writes, with its terminating NUL.
constexpr size_t KV_REAL_TEXT_SIZE = 32;

// Writes v into text (at least KV_REAL_TEXT_SIZE bytes) in the "%g" form,
// NUL-terminated, and returns its length.
size_t KvFormatReal(double v, char *text);

// Writes v as KvFormatReal does, but in the fewest significant digits that
// strtod reads back as the very same double ("0.1", "1000000.5",
// "1e+300", "5e-324", "-0"); infinities and NaNs as in the "%g" form.
size_t KvFormatRealExact(double v, char *text);

// strtod in the C locale: the value of the longest number at the start of
// text, and in *end (when end is not null) where that number ends; text
// itself when no number starts it.
double KvParseReal(const char *text, char **end);

// Makes the printf and scanf families of the calling thread write and read
// numbers in the C locale while it lives, for code that writes or reads a
// text form through stdio directly; the thread's locale is restored when
// it goes.  Guards nest.
class KvCNumbers {
 public:
  KvCNumbers();
  ~KvCNumbers();
  KvCNumbers(const KvCNumbers &) = delete;
  KvCNumbers &operator=(const KvCNumbers &) = delete;

 private:
  locale_t saved;
};

// The same for one standard stream: it formats and reads numbers in the
// classic locale while the guard lives, then its own locale is given back.
class KvClassicNumbers {
 public:
  explicit KvClassicNumbers(std::basic_ios<char> &stream);
  ~KvClassicNumbers();
  KvClassicNumbers(const KvClassicNumbers &) = delete;
  KvClassicNumbers &operator=(const KvClassicNumbers &) = delete;

 private:
  std::basic_ios<char> &stream;
  std::locale saved;
};
