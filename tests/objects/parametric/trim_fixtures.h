// Trimming loops for the tests: parameter lists of loops made of straight
// degree-1 curves, and loops created through the scene as a script would.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "foundation/arg_list.h"
#include "objects/parametric/nurbs_loop.h"
#include "objects/parametric/nurbs_loop_set.h"
#include "scene/scene.h"
#include "tests/support/reports.h"

namespace kvtest {

struct Segment {
  KvVector2 a, b;
};

// The closed polygon through the corners, one segment per edge.
inline std::vector<Segment> Polygon(const std::vector<KvVector2> &corners) {
  std::vector<Segment> s;
  for (size_t k = 0; k < corners.size(); ++k)
    s.push_back({corners[k], corners[(k + 1) % corners.size()]});
  return s;
}

// Square [x0, x1] x [y0, y1], counter-clockwise unless cw.
inline std::vector<Segment> Square(double x0, double y0, double x1, double y1, bool cw = false) {
  std::vector<KvVector2> c = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (cw)
    c = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  return Polygon(c);
}

// "nurbs-loop" parameters: one straight degree-1 curve per segment, knots
// 0, 0, 1, 1 and range [0, 1]; a tolerance when one is given.
inline KvArgList LoopArgs(const std::vector<Segment> &segments, double tolerance = 0.0) {
  const long c = long(segments.size());
  std::vector<long> size(size_t(c), 2), degree(size_t(c), 1);
  std::vector<KvVector3> points;
  std::vector<double> knots, mins(size_t(c), 0.0), maxs(size_t(c), 1.0);
  for (const Segment &s : segments) {
    points.push_back(KvVector3(s.a.x, s.a.y, 1.0));
    points.push_back(KvVector3(s.b.x, s.b.y, 1.0));
    knots.insert(knots.end(), {0.0, 0.0, 1.0, 1.0});
  }
  KvArgList args =
      List({"curves", c, "size", KvArgType(c, size.data()), "degree", KvArgType(c, degree.data()),
            "points", KvArgType(long(points.size()), points.data()), "knots",
            KvArgType(long(knots.size()), knots.data()), "min", KvArgType(c, mins.data()), "max",
            KvArgType(c, maxs.data())});
  if (tolerance > 0.0) {
    args.Add(KvArgType("tolerance"));
    args.Add(KvArgType(tolerance));
  }
  return args;
}

// A loop created by name in the scene, not yet prepared.
inline KvNURBSLoop *NewLoop(KvScene &scene, const std::vector<Segment> &segments,
                            double tolerance = 0.0, long *handle = nullptr) {
  const long h = scene.NewTrimmer("nurbs-loop", LoopArgs(segments, tolerance));
  EXPECT_GE(h, 0);
  if (handle)
    *handle = h;
  return h >= 0 ? static_cast<KvNURBSLoop *>(scene.GetTrimmer(h)) : nullptr;
}

// A loop created and prepared.
inline KvNURBSLoop *ReadyLoop(KvScene &scene, const std::vector<Segment> &segments,
                              double tolerance = 0.0, long *handle = nullptr) {
  KvNURBSLoop *loop = NewLoop(scene, segments, tolerance, handle);
  if (loop)
    loop->Init();
  return loop;
}

}  // namespace kvtest
