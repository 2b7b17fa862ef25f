// The cell arithmetic every grid level shares, where its cells are made
// and where rays walk them: component reads, the ray's inverse direction
// and steps, the cell of a coordinate, and the 3D-DDA walk's state.
#pragma once

#include "accel/ray_boxes.h"
#include "foundation/vector.h"

#include <cmath>
#include <type_traits>

namespace kv_accel {

const double kEmptyBox = 1e10;
const double kTinyComponent = 1e-300;
// The entries of a whole grid build, summed over its cells at every depth,
// stay within this multiple of its element count: a level is cut into no
// more cells per axis than keep the cells its elements' boxes reach within
// its allowance, and each cell inherits its share of what the level did
// not use.  Boxes that all span the scene (huge triangles, long thin
// objects across it) would otherwise be listed n r^2 or n r^3 times at
// each level, and a build over them grow as the square of n.  Small
// elements reach one to eight cells, so ordinary scenes never meet it.
const long kEntriesPerElement = 64;

// Component a of a vector read in place (the vector's own operator[]
// chooses among x, y and z by jumps, for every read of the walk's set-up).
inline double Comp(const KvVector3 &v, int a) {
  static_assert(sizeof(KvVector3) == 3 * sizeof(double), "x, y, z side by side");
  return (&v.x)[a];
}
inline double Comp(const double *v, int a) { return v[a]; }

// Inverse direction; x and y are divided as a pair (one division for both,
// the same quotients).  A component of 1e-300 or less in size (zero above
// all) gets 1e300 with its sign: the walk never crosses a plane of that
// axis, and the box tests take no entry from it.  Every other component
// gets its own inverse, however small: the walk must cross the planes of
// an axis the ray barely moves along where the ray does (the cells of a
// flat scene may be far thinner than the ray's rise over a cell's width).
inline void InverseDirection(const KvVector3 &d, KvVector3 &inv) {
  const __m128d q = _mm_div_pd(_mm_set1_pd(1.0), Pair(d));
  const double quotient[3] = {_mm_cvtsd_f64(q), _mm_cvtsd_f64(_mm_unpackhi_pd(q, q)), 0.0};
#pragma GCC unroll 3
  for (int a = 0; a < 3; ++a) {
    double c = Comp(d, a);
    (&inv.x)[a] = std::fabs(c) > kTinyComponent
                      ? (a < 2 ? quotient[a] : 1.0 / c)
                      : (c >= 0.0 ? 1.0 / kTinyComponent : -1.0 / kTinyComponent);
  }
}

// Sign of a direction component as a step (0 for zero and not-a-number),
// without jumps: the signs of random rays are coin tosses.
inline int Step(double c) { return (int)(c > 0.0) - (int)(c < 0.0); }

// Cell index of a fractional cell coordinate: truncated, clamped to the grid.
inline long CellIndex(double f, long r) {
  if (!(f > 0.0))
    return 0;
  if (f >= (double)(r - 1))
    return r - 1;
  return (long)f;
}

// Plane i of a grid axis (the lower face of cell i, the upper face of cell
// i - 1), worked out in one way wherever cells are made or walked.
inline double CellPlane(double boxMin, double cellSize, long i) {
  return cellSize * (double)i + boxMin;
}

// Moves a cell index, found from a fractional coordinate, until the cell's
// own planes hold v.  The fraction loses v when the grid is far wider than
// v's distance from its origin (an element reaching to the float range
// stretches a grid that far); otherwise the index is already right.
inline long CellOfPlanes(long i, double v, double boxMin, double cellSize, long r) {
  while (i > 0 && v < CellPlane(boxMin, cellSize, i))
    --i;
  while (i < r - 1 && v >= CellPlane(boxMin, cellSize, i + 1))
    ++i;
  return i;
}

// The cell of coordinate v on an axis of a grid from lo with cells of the
// given size (and its inverse): the index from the fraction, moved until
// the cell's own planes hold v.
inline long CellOf(double v, double lo, double size, double invSize, long r) {
  return CellOfPlanes(CellIndex((v - lo) * invSize, r), v, lo, size, r);
}

// Axis of the next crossing; ties go to the later axis.
inline int NextAxis(const double tMax[3]) {
  if (tMax[0] < tMax[1] && tMax[0] < tMax[2])
    return 0;
  if (tMax[1] < tMax[2])
    return 1;
  return 2;
}

inline bool SameElement(const void *element, const void *skip) { return element == skip; }

// Starts loading the first cache lines of an element (its table pointer and
// the fields its test reads first).  Only a hint: nothing is read.
inline void PrefetchElement(const void *element) {
  const char *p = static_cast<const char *>(element);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + 128);
  __builtin_prefetch(p + 192);
}
// State of a 3D-DDA walk through the cells of one grid level: the slot,
// the distance at which each axis next crosses a cell plane, the distance
// between two planes of an axis, and per axis the slot change of a step and
// the steps left before the walk leaves the grid (none on an axis the ray
// does not move along).
struct CellWalk {
  long slot = 0;
  double tMax[3];
  double tDelta[3];
  long slotStep[3];
  long left[3];

  // Starts in the cell of the entry point p of a ray from origin o,
  // reached at distance t.  Each crossing is the distance of its plane from
  // the origin, (plane - o) / d, the arithmetic of the box tests, and not
  // from p: p's coordinates are rounded to their own size, which on an axis
  // the ray barely moves along (a ray grazing a flat scene far from the
  // origin) puts a crossing off by that rounding over the ray's slope, far
  // beyond the rounding of the distance itself, and a hit the walk then
  // gives to the neighbouring cell fails that cell's box, which ends at the
  // plane.  For the same reason, when the plane the ray enters p's cell by
  // is only crossed after t, the walk starts in the cell before it.  The
  // values are worked out in locals and stored at the end, so the grid's
  // fields are read once (a store to the walk could otherwise change them).
  template <class Grid>
  __attribute__((always_inline)) CellWalk(const Grid &g, const KvVector3 &o, const double p[3],
                                          double t, const int step[3], const KvVector3 &invDir) {
    const long stride[3] = {1, g.counts[0], g.planeSize};
    double delta[3], next[3];
    long move[3], remaining[3], at = 0;
    // The start cell and first crossing of axis a; the cell before is only
    // ever needed past the origin (p is the origin itself at t = 0, and its
    // cell's planes hold it), so a walk from inside the box does without
    // that test.
    auto axis = [&](int a, auto entered) __attribute__((always_inline)) {
      const long r = g.counts[a];
      const double inv = Comp(invDir, a), lo = Comp(g.boxMin, a), size = Comp(g.cellSize, a);
      const double from = Comp(o, a);
      delta[a] = std::fabs(inv) * size;
      long idx = CellOf(p[a], lo, size, Comp(g.invCellSize, a), r);
      // Moving up, the cell's lower plane is the one entered by and its
      // upper plane and the cells above come next; moving down, the other
      // way round: picked by arithmetic, not by a jump (the signs of random
      // rays are coin tosses).
      const int s = step[a];
      const long up = s > 0;
      double leave = (CellPlane(lo, size, idx + up) - from) * inv;
      if constexpr (decltype(entered)::value) {
        const double enter = (CellPlane(lo, size, idx + 1 - up) - from) * inv;
        const bool before = enter > t && (up ? idx > 0 : idx < r - 1);
        idx -= before ? s : 0;
        leave = before ? enter : leave;
      }
      next[a] = leave;
      remaining[a] = idx + up * (r - 1 - 2 * idx);
      if (__builtin_expect(s == 0, 0)) {
        next[a] = HUGE_VAL;  // never crosses a plane on this axis
        remaining[a] = 0;
      }
      move[a] = s * stride[a];
      at += idx * stride[a];
    };
    if (t > 0.0) {
#pragma GCC unroll 3
      for (int a = 0; a < 3; ++a)
        axis(a, std::true_type());
    } else {
#pragma GCC unroll 3
      for (int a = 0; a < 3; ++a)
        axis(a, std::false_type());
    }
    slot = at;
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      tMax[a] = next[a];
      tDelta[a] = delta[a];
      slotStep[a] = move[a];
      left[a] = remaining[a];
    }
  }

  // The axis whose next cell plane is nearest.
  int NextAxis() const { return kv_accel::NextAxis(tMax); }

  // Steps into the neighbouring cell across that plane; false when the walk
  // leaves the grid (or cannot move along the axis).
  bool Advance(int axis) {
    if (--left[axis] < 0)
      return false;
    slot += slotStep[axis];
    tMax[axis] += tDelta[axis];
    return true;
  }
};

}  // namespace kv_accel
