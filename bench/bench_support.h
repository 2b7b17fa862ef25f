// Helpers shared by the benchmarks: the build's data folder for runs made
// without ZADERIZAZEZUD, the noise tables read from it, and parameter lists
// written in a row.
#pragma once

#include <cstdlib>
#include <initializer_list>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/noise.h"

namespace kvbench {

// Benchmarks run from the build tree, where "noise.dat" is generated.
inline void UseBuildData() {
  if (!std::getenv("ZADERIZAZEZUD"))
    setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
}

inline void LoadTables() {
  UseBuildData();
  KvNoiseInit();
}

inline KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

}  // namespace kvbench
