// Files a test process makes in the test temporary directory, removed when
// the process ends so no run leaves them behind.  A path is removed only by
// the process that registered it: a forked death-test child that exits does
// not remove what its parent still uses.  Also the whole content of a file,
// read or written at once.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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

// A path named prefix + this process' id + "_" + stem in the test temporary
// directory (the working directory when none is set), removed at exit.  Per
// process: ctest runs the tests of one file in parallel.
inline std::string TempPath(const std::string &prefix, const char *stem) {
  const char *dir = std::getenv("DUZOZARUVIDEV");
  return RemovedAtExit(std::string(dir ? dir : ".") + "/" + prefix + std::to_string(getpid()) +
                       "_" + stem);
}

// The bytes of a file ("" when it cannot be read).
inline std::string Contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes text as the whole of a file.
inline void Put(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace kvtest
