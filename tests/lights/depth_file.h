// Depth-map files for the soft-light tests: a scratch directory, a file's
// bytes, and a writer of files with chosen depths.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "lights/depth_maps.h"

namespace lighttest {

inline std::string TempDir() {
  static std::string dir;
  if (dir.empty()) {
    char pattern[] = "/tmp/kv_soft_XXXXXX";
    dir = mkdtemp(pattern);
  }
  return dir;
}

inline std::string Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A depth-map file of `faces` faces whose texel (i, j) of face f holds
// depth(f, i, j), with `extra` bytes added (or removed when negative) at
// the end; its maps have the border of the radius, or `border` when that
// is given.
inline void WriteDepthFile(const std::string &path, int32_t resolution, double radius, long faces,
                           const std::function<float(long, long, long)> &depth, long extra = 0,
                           long border = -1) {
  std::string bytes(reinterpret_cast<const char *>(&resolution), 4);
  bytes.append(reinterpret_cast<const char *>(&radius), 8);
  double bias = 0.2;
  bytes.append(reinterpret_cast<const char *>(&bias), 8);
  long n = resolution + 2 * (border < 0 ? KvDepthBorder(radius, resolution) : border);
  for (long f = 0; f < faces; ++f)
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < n; ++i) {
        float d = depth(f, i, j);
        bytes.append(reinterpret_cast<const char *>(&d), 4);
      }
  if (extra > 0)
    bytes.append(size_t(extra), '\0');
  else
    bytes.resize(bytes.size() - size_t(-extra));
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace lighttest
