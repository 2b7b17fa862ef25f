// Output of passes that report their rows, without the lines the clock
// decides.
#pragma once

#include <string>

// Text written to the error stream without the row lines a pass writes
// while it works (KvRowProgress::Row): they come when the clock passes a
// second, so a run of any length may have them.  The closing row line of
// a pass stays.
inline std::string WithoutRowProgress(std::string err) {
  const std::string clear = "\r                \r\rrow ";
  for (size_t at; (at = err.find(clear)) != std::string::npos;) {
    size_t end = at + clear.size();
    while (end < err.size() && err[end] != '\r' && err[end] != '\n')
      ++end;
    err.erase(at, end - at);
  }
  return err;
}
