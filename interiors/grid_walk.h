// A regular grid of cells over an axis-aligned box and the walk of a
// segment through its cells, shared by the cloud's density grid and the
// hyper interior's classification grid.  Cells are stored x fastest, then
// y, then z: cell (i, j, k) is element i + nx (j + ny k).
#ifndef VADODURIV_INTERIORS_GRID_WALK_H
#define VADODURIV_INTERIORS_GRID_WALK_H

#include <cmath>

#include "foundation/vector.h"

// Most cells a grid may hold (16 Mi): larger grids come only from boxes or
// budgets that no render needs, and are refused as a failed allocation is.
const long KvGridMaxCells = 1L << 24;

class KvGrid {
 public:
  // Lays the grid out over the box with the per-axis counts, each
  // truncated toward zero, a count below 2 (or not a number) raised to 2.
  // False (grid unusable) when an extent of the box is not positive and
  // finite, or when the cells would exceed KvGridMaxCells; the counts are
  // compared as doubles before they are converted.
  bool Layout(const KvVector3 &min_, const KvVector3 &max_, const double counts[3]);
  long Cells() const { return n[0] * n[1] * n[2]; }

  KvVector3 min, max;
  long n[3] = {0, 0, 0};              // cells per axis
  double size[3] = {0, 0, 0};         // cell extent per axis
  double inverseSize[3] = {0, 0, 0};  // its reciprocal
};

// Walks the cells that the segment from + t dir, 0 <= t <= limit, crosses
// inside the grid's box, in order.  For each cell entered at a parameter t
// not above the limit, visit(cell, t, next) is called with the cell's
// index and the parameter `next` at which the walk leaves it (which may lie
// beyond the limit); it returns false to end the walk.  A segment that
// misses the box, or ends before reaching it, visits nothing; so does one
// whose values are not finite.  Boundaries crossed at the same parameter
// are taken z before y before x.
template <class Visit>
void KvGridWalk(const KvGrid &grid, const KvVector3 &from, const KvVector3 &dir, double limit,
                Visit visit) {
  const double lo[3] = {grid.min.x, grid.min.y, grid.min.z};
  const double hi[3] = {grid.max.x, grid.max.y, grid.max.z};
  double d[3] = {dir.x, dir.y, dir.z};
  double p[3] = {from.x, from.y, from.z};
  for (int a = 0; a < 3; a++)
    if (!std::isfinite(d[a]) || !std::isfinite(p[a]))
      return;
  if (!std::isfinite(limit) || !(limit >= 0.0))
    return;
  int step[3];
  double inv[3], delta[3];
  for (int a = 0; a < 3; a++) {
    step[a] = d[a] > 0.0 ? 1 : d[a] < 0.0 ? -1 : 0;
    inv[a] = std::fabs(d[a]) > 1e-8 ? 1.0 / d[a] : (d[a] >= 0.0 ? 1e8 : -1e8);
    delta[a] = std::fabs(inv[a]) * grid.size[a];
  }
  // Entry into the box: advance to each face the segment still lies
  // outside of, as long as an advance moved the point on another axis.
  // Every advance goes forward, so a few passes settle it; the bound only
  // guards against rounding that keeps nudging the point.
  double t = 0.0;
  for (int pass = 0; pass < 8; pass++) {
    bool moved = false;
    for (int a = 0; a < 3; a++) {
      double face;
      if (p[a] < lo[a]) {
        if (step[a] != 1)
          return;
        face = lo[a];
      } else if (p[a] > hi[a]) {
        if (step[a] != -1)
          return;
        face = hi[a];
      } else {
        continue;
      }
      double dt = (face - p[a]) * inv[a];
      for (int b = 0; b < 3; b++)
        if (b != a)
          p[b] += dt * d[b];
      p[a] = face;
      t += dt;
      if (a > 0)
        moved = true;
    }
    if (!moved)
      break;
  }
  long index[3];
  double tMax[3];
  for (int a = 0; a < 3; a++) {
    double f = (p[a] - lo[a]) * grid.inverseSize[a];
    // Clamped as a double: a point on the upper face, or nudged outside by
    // rounding, starts in the border cell.
    if (!(f > 0.0))
      index[a] = 0;
    else if (f >= double(grid.n[a] - 1))
      index[a] = grid.n[a] - 1;
    else
      index[a] = static_cast<long>(f);
    double left = step[a] > 0 ? double(index[a] + 1) - f : f - double(index[a]);
    tMax[a] = t + left * delta[a];
  }
  const long stride[3] = {1, grid.n[0], grid.n[0] * grid.n[1]};
  long cell = index[0] + grid.n[0] * (index[1] + grid.n[1] * index[2]);
  // Each step either leaves a cell along an axis that moves, and there are
  // fewer than nx + ny + nz of those, or passes a boundary of an axis that
  // does not move, which lies at least 1e8 cell sizes further on.
  long guard = 4 * (grid.n[0] + grid.n[1] + grid.n[2]) + 16;
  while (t <= limit && guard-- > 0) {
    int a = tMax[0] < tMax[1] && tMax[0] < tMax[2] ? 0 : tMax[1] < tMax[2] ? 1 : 2;
    double next = tMax[a];
    if (!visit(cell, t, next))
      return;
    index[a] += step[a];
    if (index[a] < 0 || index[a] >= grid.n[a])
      return;
    tMax[a] += delta[a];
    cell += step[a] * stride[a];
    t = next;
  }
}

#endif
