// Helpers of the interior tests: parameter lists, an error recorder that
// returns, a probing and a radial pattern, scratch directories, environment
// overrides and swap-file listing.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/scene.h"
#include "tests/support/reports.h"

namespace interiortest {

struct Report {
  std::string message, location;
  long level;
};

inline std::vector<Report> reports;

inline void Record(const KvError &e) {
  reports.push_back({e.GetString(), e.GetLocation(), e.GetLevel()});
}

using kvtest::List;

// Records the sample records it is evaluated at and answers fixed values.
class ProbePattern : public KvPattern {
 public:
  explicit ProbePattern(KvScene *scene) : KvPattern(scene) {}
  double &Evaluate(const KvNode &node, double in, double &out) override {
    seen = node;
    scalarIn = in;
    scalarCalls++;
    out = scalar;
    return out;
  }
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override {
    seen = node;
    points.push_back(node.point);
    colorIn = in;
    colorCalls++;
    out = color;
    return out;
  }
  KvNode seen;
  std::vector<KvVector3> points;  // of the colour evaluations
  double scalar = 2.0, scalarIn = 0.0;
  KvVector3 color{0.2, 0.4, 0.6}, colorIn;
  int scalarCalls = 0, colorCalls = 0;
};

// A scalar pattern: the distance of the point from the origin; counts its
// calls.
class RadialPattern : public KvPattern {
 public:
  explicit RadialPattern(KvScene *scene) : KvPattern(scene) {}
  double &Evaluate(const KvNode &node, double, double &out) override {
    calls++;
    out = node.point.Length();
    return out;
  }
  int calls = 0;
};

// Sets (or with null unsets) an environment variable for one scope.
class EnvOverride {
 public:
  EnvOverride(const char *name_, const char *value) : name(name_) {
    const char *old = std::getenv(name_);
    had = old != nullptr;
    if (had)
      previous = old;
    if (value)
      setenv(name_, value, 1);
    else
      unsetenv(name_);
  }
  ~EnvOverride() {
    if (had)
      setenv(name.c_str(), previous.c_str(), 1);
    else
      unsetenv(name.c_str());
  }

 private:
  std::string name, previous;
  bool had;
};

// A fresh directory below the test binary's scratch folder, removed with
// whatever files are left in it.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string &suffix = "") {
    std::string pattern = std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/interiors_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    base = mkdtemp(buffer.data());
    path = base;
    if (!suffix.empty()) {
      path += "/" + suffix;
      mkdir(path.c_str(), 0700);
    }
  }
  ~ScratchDir() {
    Clear(path);
    if (path != base) {
      rmdir(path.c_str());
      Clear(base);
    }
    rmdir(base.c_str());
  }
  std::vector<std::string> Files() const { return List(path); }
  static std::vector<std::string> List(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
      while (dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string base, path;

 private:
  static void Clear(const std::string &dir) {
    for (const std::string &n : List(dir))
      unlink((dir + "/" + n).c_str());
  }
};

inline long FileSize(const std::string &name) {
  struct stat st;
  return stat(name.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace interiortest
