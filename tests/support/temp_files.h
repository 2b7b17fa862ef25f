// Files a test process makes in the test temporary directory, removed when
// the process ends so no run leaves them behind.  A path is removed only by
// the process that registered it: a forked death-test child that exits does
// not remove what its parent still uses.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvtest {

struct TempFileRemover {
  std::vector<std::pair<pid_t, std::string>> paths;
  ~TempFileRemover() {
    for (const auto &p : paths)
      if (p.first == getpid())
        std::remove(p.second.c_str());
  }
};

inline TempFileRemover &TempFiles() {
  static TempFileRemover remover;
  return remover;
}

// Returns path, to be removed at the end of this process.
inline std::string RemovedAtExit(const std::string &path) {
  TempFiles().paths.emplace_back(getpid(), path);
  return path;
}

}  // namespace kvtest
