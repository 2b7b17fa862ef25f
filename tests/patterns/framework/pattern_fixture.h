// Helpers of the pattern framework tests: parameter lists, a scene whose
// handler collects reports, and hit records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace kvpat {

inline std::vector<std::string> messages;
inline std::vector<std::string> locations;

inline void Collect(const KvError &error) {
  messages.push_back(error.GetString());
  locations.push_back(error.GetLocation());
}

// A list of the given values, in order.
template <class... T>
KvArgList Args(const T &...values) {
  KvArgList list;
  (list.Add(KvArgType(values)), ...);
  return list;
}

inline KvArgType Floats(std::vector<double> v) {
  return KvArgType(static_cast<long>(v.size()), v.data());
}
inline KvArgType Ints(std::vector<long> v) {
  return KvArgType(static_cast<long>(v.size()), v.data());
}
inline KvArgType Colors(std::vector<KvVector3> v) {
  return KvArgType(static_cast<long>(v.size()), v.data());
}

inline KvMatrix3 Rows(std::vector<double> e) {
  KvMatrix3 m;
  for (int k = 0; k < 9; k++)
    m.m[k] = e[k];
  return m;
}

inline KvNode Hit(KvVector3 point, KvVector3 normal = {0, 0, 1}, double u = 0, double v = 0) {
  KvNode node;
  node.point = point;
  node.normal = normal;
  node.u = u;
  node.v = v;
  return node;
}

// A scene whose installed handler collects every report.
struct PatternTest : ::testing::Test {
  KvScene scene{1024};
  void SetUp() override {
    scene.SetErrorHandler(Collect);
    messages.clear();
    locations.clear();
  }
  template <class P = KvPattern>
  P *Make(const char *type, const KvArgList &args) {
    long handle = scene.NewPattern(type, args);
    P *pattern = dynamic_cast<P *>(scene.GetPattern(handle));
    EXPECT_NE(pattern, nullptr) << type;
    return pattern;
  }
};

}  // namespace kvpat
