// Seed inputs of a fuzz target for the mutation driver: each target defines
// FuzzSeeds (valid files of its format, built in code).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds);

// Inputs the library refuses that the cut-short test runs besides the seeds,
// defined by a target whose seeds would not reach a path that must leave
// nothing behind.
void FuzzRefusedInputs(std::vector<std::vector<uint8_t>> &inputs) __attribute__((weak));

// Writes one input to a new file made by mkstemp from `path` (ending in
// XXXXXX, replaced by the name) and returns whether all of it was written.
// A damaged file ends the process before the target removes it, so the
// removal of the latest file at exit is registered first.
inline bool WriteFuzzFile(std::string &path, const uint8_t *data, size_t size) {
  int fd = mkstemp(&path[0]);
  if (fd < 0)
    return false;
  bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  static std::string latest;
  static bool registered = false;
  latest = path;
  if (!registered) {
    registered = true;
    std::atexit([] { unlink(latest.c_str()); });
  }
  return written;
}

// The seeds of the targets whose first byte picks the element type: each
// parameter list of `lists` once for every one of the `types` types (its
// index before the list), so that the seeds make every type from every list.
inline void SeedsForEveryType(std::vector<std::vector<uint8_t>> &seeds,
                              const std::vector<std::vector<uint8_t>> &lists, long types) {
  for (const std::vector<uint8_t> &list : lists)
    for (long t = 0; t < types && t < 256; t++) {
      std::vector<uint8_t> s(1, static_cast<uint8_t>(t));
      s.insert(s.end(), list.begin(), list.end());
      seeds.push_back(s);
    }
}
