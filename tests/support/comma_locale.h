// A locale whose decimal point is a comma, for the tests that write a text
// form in one locale and read it in another.  scripts/install-deps makes
// de_DE.UTF-8 available; a test without any such locale skips, saying so.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace kvtest {

// The name of an installed comma-decimal locale, or empty.  Leaves the
// process in the C locale.
inline std::string CommaLocale() {
  static const char *const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8",
                                      "fr_FR.utf8", "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8"};
  std::string found;
  for (const char *name : names) {
    if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      found = name;
      break;
    }
  }
  std::setlocale(LC_ALL, "C");
  return found;
}

// Sets the whole process to a locale, as a program's setlocale(LC_ALL, ...)
// does, for the guard's life; the C locale again after.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string &name) {
    set = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
  bool set = false;
};

}  // namespace kvtest

// Declares `comma`, the comma-decimal locale's name, or skips the test.
#define KV_NEED_COMMA_LOCALE(comma)                                                       \
  const std::string comma = kvtest::CommaLocale();                                        \
  if (comma.empty())                                                                      \
    GTEST_SKIP() << "no comma-decimal locale (de_DE.UTF-8) is installed: "                \
                    "scripts/install-deps generates it";
