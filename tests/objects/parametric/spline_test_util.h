// Helpers of the spline surface tests: control grids, lists of points, a
// trimmer with a chosen box, and stderr capture of the warnings that go
// straight to the default handler.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "objects/parametric/trimmer.h"
#include "tests/objects/object_test_util.h"

namespace kvspline {

// size u x size v points, row by row, column a and row b from f(a, b).
inline std::vector<KvVector3> Grid(long nu, long nv, std::function<KvVector3(long, long)> f) {
  std::vector<KvVector3> points;
  for (long b = 0; b < nv; b++)
    for (long a = 0; a < nu; a++)
      points.push_back(f(a, b));
  return points;
}

inline std::vector<KvVector4> Weighted(const std::vector<KvVector3> &points, double w = 1.0) {
  std::vector<KvVector4> out;
  for (const KvVector3 &p : points)
    out.emplace_back(p.x, p.y, p.z, w);
  return out;
}

inline KvArgType Array(const std::vector<KvVector3> &p) {
  return KvArgType(long(p.size()), p.data());
}
inline KvArgType Array(const std::vector<KvVector4> &p) {
  return KvArgType(long(p.size()), p.data());
}
inline KvArgType Array(const std::vector<double> &p) { return KvArgType(long(p.size()), p.data()); }

// A trimmer with a box of its own; it keeps points inside the box.
struct BoxTrimmer : KvTrimmer {
  BoxTrimmer(KvScene *scene, double u0, double v0, double u1, double v1, bool hasBox = true)
      : KvTrimmer(scene), box{u0, v0, u1, v1}, has(hasBox) {}
  unsigned char HasBoundingBox() const override { return has ? 1 : 0; }
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) const override {
    u0 = box[0];
    v0 = box[1];
    u1 = box[2];
    v1 = box[3];
  }
  long IsContaining(double u, double v) const override {
    asked++;
    return u >= box[0] && u <= box[2] && v >= box[1] && v <= box[3] ? 1 : 0;
  }
  double box[4];
  bool has;
  mutable long asked = 0;
};

// How many times text occurs in s.
inline long Count(const std::string &s, const std::string &text) {
  long n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
    n++;
  return n;
}

inline KvVector3 Point(const KvObject &surface, double u, double v) {
  KvVector3 p;
  surface.PParametrize(u, v, p);
  return p;
}

}  // namespace kvspline
