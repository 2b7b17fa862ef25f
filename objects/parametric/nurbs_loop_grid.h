// NUGrid: the uniform cell grid over a trimming loop's closed polyline.  Each
// NUCell either knows its answer for all its points or holds the polyline
// segments that cross it; a point query then costs one cell look-up and, in
// a crossed cell, a crossing count along the cell's row.
#pragma once

#include <vector>

#include "foundation/vector.h"

class NUCell {
 public:
  NUCell() = default;
  ~NUCell();

  // Appends the segment (a, b), growing the array by ten entries when full.
  // False when the array could not be grown.
  bool AddSegment(const KvVector2 &a, const KvVector2 &b);
  // Number of distinct crossings, within this cell, of the horizontal ray
  // from (u0, v) to (u1, v) with the cell's segments.  scratch holds room
  // for one value per segment.
  long Intersect(double u0, double u1, double v, double *scratch) const;
  // Appends to out the ray parameters t in [0, 1] of the crossings of the
  // ray with the cell's segments, only those within the cell's columns when
  // clip is set; returns how many were appended.
  long Crossings(double u0, double u1, double v, bool clip, double *out) const;
  // Sorts the n parameters and counts them, those closer than 1e-12 once.
  static long Distinct(double *t, long n);

  double lowerU = 0.0, lowerV = 0.0, upperU = 0.0, upperV = 0.0;
  long count = 0;
  long capacity = 0;
  // Pairs (start, end), in registration order.
  KvVector2 *segments = nullptr;
  // 0: every point kept, 1: every point cut, 2: the loop crosses the cell.
  long state = 2;

 private:
  NUCell(const NUCell &) = delete;
  NUCell &operator=(const NUCell &) = delete;
};

class NUGrid {
 public:
  // Builds the grid over the n points of a closed polyline.  The points
  // must be finite with a box of non-zero width and height (Usable).
  NUGrid(const KvVector2 *points, long n);
  ~NUGrid();

  // True when the n points can carry a grid: all finite, their box of
  // non-zero, finite width and height, their area not zero.
  static bool Usable(const KvVector2 *points, long n);
  // The signed area of the closed polyline: positive counter-clockwise.
  static double SignedArea(const KvVector2 *points, long n);

  // Registers the segment (a, b) with the cells along it.
  void Rasterize(const KvVector2 &a, const KvVector2 &b);
  // 1 when (u, v) is kept, 0 when it is cut.
  long IsContaining(double u, double v) const;
  // False when a cell's segment array could not be allocated.
  bool Complete() const { return complete; }

  // Greatest number of cells; beyond it the cells grow (answers stay exact).
  static constexpr double kMaxCells = 65536.0;

  // 0: counter-clockwise, keeps its inside; 1: clockwise, keeps its outside.
  unsigned char orientation = 0;
  double lowerU = 0.0, lowerV = 0.0, upperU = 0.0, upperV = 0.0;
  double W = 0.0, H = 0.0, invW = 0.0, invH = 0.0;
  long nx = 1, ny = 1;
  // Cell (i, j) at index i + nx * j.
  NUCell *cells = nullptr;

 private:
  NUGrid(const NUGrid &) = delete;
  NUGrid &operator=(const NUGrid &) = delete;
  void Register(long col, long row, const KvVector2 &a, const KvVector2 &b);

  bool complete = true;
  // Crossing parameters of one row, sized for the fullest row when the
  // grid is built, so that queries allocate nothing.
  mutable std::vector<double> scratch;
};
