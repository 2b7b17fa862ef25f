// Rational surfaces as an engineer writes them, for the tests and the
// benchmarks of the "nurbs" object: a weighted quarter cylinder, a rational
// disc and a rational cylinder, each with one control point that can be
// pulled out along the diagonal and weighted, and the view each is seen in.
#pragma once

#include <cmath>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/vector.h"
#include "tests/support/reports.h"

namespace kvtest {

inline const double kHalfRoot2 = std::sqrt(0.5);

struct RationalShape {
  long nu, nv, du, dv;
  std::vector<KvVector4> points;  // (x, y, z, w), not premultiplied
  std::vector<double> ku, kv;
};

// The quarter cylinder of radius 1 about z, 0 to 2 high, degree 2 both
// ways; its middle point moved `pull` along the diagonal and weighing w.
inline RationalShape PulledQuarter(double pull, double w) {
  RationalShape s{3, 3, 2, 2, {}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}};
  for (int j = 0; j < 3; j++) {
    s.points.emplace_back(1, 0, j, 1);
    s.points.emplace_back(1, 1, j, kHalfRoot2);
    s.points.emplace_back(0, 1, j, 1);
  }
  KvVector4 &m = s.points[4];
  m.x += pull * kHalfRoot2;
  m.y += pull * kHalfRoot2;
  m.w = w;
  return s;
}

// A full circle of radius 1 (nine points) swept from the centre to the rim
// (the disc) or up to height 2 (the cylinder); the rim's point at (1, 1)
// moved and weighted.
inline RationalShape PulledCircle(bool cylinder, double pull, double w) {
  RationalShape s{9,           2, 2, 1, {}, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1},
                  {0, 0, 1, 1}};
  const double xy[9][2] = {{1, 0},   {1, 1},  {0, 1},  {-1, 1}, {-1, 0},
                           {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 9; i++) {
      double r = cylinder || j == 1 ? 1.0 : 0.0;
      s.points.emplace_back(r * xy[i][0], r * xy[i][1], cylinder ? 2.0 * j : 0.0,
                            i % 2 ? kHalfRoot2 : 1.0);
    }
  KvVector4 &m = s.points[9 + 1];
  m.x += pull * kHalfRoot2;
  m.y += pull * kHalfRoot2;
  m.w = w;
  return s;
}

// The "nurbs" parameters of the shape, its points scaled by `scale` about
// the origin and given multiplied by their weights.
inline KvArgList NurbsArgs(const RationalShape &shape, double scale = 1.0) {
  std::vector<KvVector4> given;
  for (const KvVector4 &p : shape.points)
    given.emplace_back(p.x * p.w * scale, p.y * p.w * scale, p.z * p.w * scale, p.w);
  return List({"size", shape.nu, shape.nv, "degree", shape.du, shape.dv, "points",
               KvArgType(long(given.size()), given.data()), "knots",
               KvArgType(long(shape.ku.size()), shape.ku.data()),
               KvArgType(long(shape.kv.size()), shape.kv.data())});
}

// Each shape with the view it is seen in.
struct RationalView {
  const char *name;
  RationalShape (*make)(double pull, double weight);
  KvVector3 eye, aim;
  double weight;  // the moved point's own weight
};

inline const RationalView kRationalViews[] = {
    {"quarter cylinder", [](double d, double w) { return PulledQuarter(d, w); },
     KvVector3(4, -3, 3), KvVector3(0.5, 0.5, 1), kHalfRoot2},
    {"disc", [](double d, double w) { return PulledCircle(false, d, w); }, KvVector3(3, -4, 3),
     KvVector3(0, 0, 0), kHalfRoot2},
    {"cylinder", [](double d, double w) { return PulledCircle(true, d, w); }, KvVector3(3, -4, 3),
     KvVector3(0, 0, 1), kHalfRoot2},
};

}  // namespace kvtest
