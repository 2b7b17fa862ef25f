// Helpers shared by the element tests: parameter lists written in a row, and
// an error handler that records each report and returns.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"

namespace kvtest {

struct Report {
  std::string message, location;
  long level;
};

inline std::vector<Report> reports;

inline void Record(const KvError &e) {
  reports.push_back({e.GetString(), e.GetLocation(), e.GetLevel()});
}

// The messages recorded so far, in order.
inline std::vector<std::string> Messages() {
  std::vector<std::string> m;
  for (const Report &r : reports)
    m.push_back(r.message);
  return m;
}

inline KvArgList List(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

}  // namespace kvtest
