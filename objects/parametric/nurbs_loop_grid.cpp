// Cell grid of a trimming loop: box, orientation, cell sizes, segment
// registration by a grid walk, and the crossing-count point test.
#include "objects/parametric/nurbs_loop_grid.h"

#include <algorithm>
#include <cmath>
#include <new>

NUCell::~NUCell() { delete[] segments; }

bool NUCell::AddSegment(const KvVector2 &a, const KvVector2 &b) {
  if (count + 1 > capacity) {
    // Doubling: a cell that most of a loop's million points cross fills in
    // linear time.
    const long grown = capacity < 10 ? 10 : 2 * capacity;
    KvVector2 *more = new (std::nothrow) KvVector2[2 * grown];
    if (!more)
      return false;
    std::copy(segments, segments + 2 * count, more);
    delete[] segments;
    segments = more;
    capacity = grown;
  }
  segments[2 * count] = a;
  segments[2 * count + 1] = b;
  ++count;
  return true;
}

long NUCell::Intersect(double u0, double u1, double v, double *scratch) const {
  return Distinct(scratch, Crossings(u0, u1, v, true, scratch));
}

long NUCell::Crossings(double u0, double u1, double v, bool clip, double *out) const {
  if (v < lowerV || v > upperV)
    return 0;
  const double d = u1 - u0;
  if (std::fabs(d) < 1e-8)
    return 0;
  long found = 0;
  for (long s = 0; s < count; ++s) {
    KvVector2 A = segments[2 * s], B = segments[2 * s + 1];
    if (B.y < A.y)
      std::swap(A, B);
    if (!(A.y <= v && v <= B.y))
      continue;
    double t;
    if (std::fabs(B.x - A.x) < 1e-8) {
      t = (A.x - u0) / d;
    } else {
      const double m = (B.y - A.y) / (B.x - A.x);
      // A horizontal or nearly horizontal segment never counts.
      if (std::fabs(m * d) < 1e-8)
        continue;
      t = ((v - A.y) - (u0 - A.x) * m) / (m * d);
    }
    if (!(t >= 0.0 && t <= 1.0))
      continue;
    const double u = u0 + t * d;
    if (clip && (u < lowerU || u > upperU))
      continue;
    out[found++] = t;
  }
  return found;
}

long NUCell::Distinct(double *t, long n) {
  if (n == 0)
    return 0;
  std::sort(t, t + n);
  // Crossings closer than 1e-12, such as the two segments meeting at a
  // vertex on the ray, count once.
  long crossings = 1;
  for (long k = 1; k < n; ++k)
    if (t[k] - t[k - 1] > 1e-12)
      ++crossings;
  return crossings;
}

bool NUGrid::Usable(const KvVector2 *points, long n) {
  if (n <= 0)
    return false;
  double lu = 1e10, lv = 1e10, uu = -1e10, uv = -1e10;
  for (long k = 0; k < n; ++k) {
    const KvVector2 &p = points[k];
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
      return false;
    lu = std::min(lu, p.x);
    lv = std::min(lv, p.y);
    uu = std::max(uu, p.x);
    uv = std::max(uv, p.y);
  }
  const double w = uu - lu, h = uv - lv;
  // The grown box must keep a finite, non-zero size and reciprocal, and the
  // area must have a sign to orient the loop.
  const double area = SignedArea(points, n);
  return w > 0.0 && h > 0.0 && std::isfinite(1.2 * w) && std::isfinite(1.2 * h) &&
         std::isfinite(1.0 / (1.2 * w)) && std::isfinite(1.0 / (1.2 * h)) && area != 0.0 &&
         std::isfinite(area);
}

double NUGrid::SignedArea(const KvVector2 *points, long n) {
  double area = 0.0;
  for (long k = 0; k < n; ++k) {
    const KvVector2 a = points[k] - points[0];
    const KvVector2 b = points[(k + 1) % n] - points[0];
    area += a.x * b.y - a.y * b.x;
  }
  return area * 0.5;
}

NUGrid::NUGrid(const KvVector2 *points, long n) {
  // Box, grown by a tenth of its width and height on every side.
  lowerU = lowerV = 1e10;
  upperU = upperV = -1e10;
  for (long k = 0; k < n; ++k) {
    lowerU = std::min(lowerU, points[k].x);
    lowerV = std::min(lowerV, points[k].y);
    upperU = std::max(upperU, points[k].x);
    upperV = std::max(upperV, points[k].y);
  }
  W = upperU - lowerU;
  H = upperV - lowerV;
  lowerU -= 0.1 * W;
  upperU += 0.1 * W;
  lowerV -= 0.1 * H;
  upperV += 0.1 * H;
  W = upperU - lowerU;
  H = upperV - lowerV;
  invW = 1.0 / W;
  invH = 1.0 / H;

  // Orientation from the sign of the polyline's area: positive runs
  // counter-clockwise.
  orientation = SignedArea(points, n) < 0.0 ? 1 : 0;

  // Square cells of about ten points each; columns come from the height and
  // rows from the width.  The cell count is capped.
  const double s = std::sqrt(double(n) / 10.0);
  double fx = std::min(std::max(std::ceil(s / H), 1.0), kMaxCells);
  double fy = std::min(std::max(std::ceil(s / W), 1.0), kMaxCells);
  if (fx * fy > kMaxCells) {
    const double f = std::sqrt(kMaxCells / (fx * fy));
    fx = std::max(1.0, std::floor(fx * f));
    fy = std::max(1.0, std::floor(fy * f));
  }
  nx = long(fx);
  ny = long(fy);

  cells = new NUCell[nx * ny];
  const double cw = W / double(nx), ch = H / double(ny);
  for (long j = 0; j < ny; ++j)
    for (long i = 0; i < nx; ++i) {
      NUCell &c = cells[i + nx * j];
      c.lowerU = lowerU + double(i) * cw;
      c.upperU = c.lowerU + cw;
      c.lowerV = lowerV + double(j) * ch;
      c.upperV = c.lowerV + ch;
    }

  for (long k = 0; k + 1 < n; ++k)
    Rasterize(points[k], points[k + 1]);
  Rasterize(points[n - 1], points[0]);

  long fullest = 0;
  for (long j = 0; j < ny; ++j) {
    long row = 0;
    for (long i = 0; i < nx; ++i)
      row += cells[i + nx * j].count;
    fullest = std::max(fullest, row);
  }
  scratch.assign(size_t(fullest) + 1, 0.0);

  // Cells without segments take the answer of one of their points.  Not the
  // centre: with six rows the centre line of the top and bottom rows runs
  // through the loop's highest and lowest vertex, where a ray that only
  // touches the loop counts a crossing.
  for (long k = 0; k < nx * ny; ++k) {
    NUCell &c = cells[k];
    if (c.count == 0)
      c.state = IsContaining((c.lowerU + c.upperU) * 0.5,
                             c.lowerV + (c.upperV - c.lowerV) * 0.41421356237309503)
                    ? 0
                    : 1;
  }
}

NUGrid::~NUGrid() { delete[] cells; }

void NUGrid::Register(long col, long row, const KvVector2 &a, const KvVector2 &b) {
  if (!cells[col + nx * row].AddSegment(a, b))
    complete = false;
}

void NUGrid::Rasterize(const KvVector2 &a, const KvVector2 &b) {
  const double gau = (a.x - lowerU) * invW * double(nx), gav = (a.y - lowerV) * invH * double(ny);
  const double gbu = (b.x - lowerU) * invW * double(nx), gbv = (b.y - lowerV) * invH * double(ny);
  const double maxU = double(nx) - 1e-8, maxV = double(ny) - 1e-8;
  const double su = std::min(std::max(gau, 0.0), maxU);
  const double sv = std::min(std::max(gav, 0.0), maxV);
  KvVector2 d(gbu - gau, gbv - gav);
  d.Normalize();
  long col = long(su), row = long(sv);
  const double fu = su - double(col), fv = sv - double(row);
  const long stepU = d.x < 0.0 ? -1 : 1, stepV = d.y < 0.0 ? -1 : 1;
  // The walk ends one cell past b's cell along the axis it steps: a
  // crossing on the segment lies in a cell it visited.
  const long endCol = long(std::min(std::max(gbu, 0.0), maxU)) + stepU;
  const long endRow = long(std::min(std::max(gbv, 0.0), maxV)) + stepV;

  if (std::fabs(d.y) <= std::fabs(d.x)) {
    // One column per step; the error e steps the row.  A zero direction
    // gives a NaN slope and walks along its row.
    const double k = std::fabs(d.y / d.x);
    double e;
    if (d.x >= 0.0)
      e = d.y >= 0.0 ? fv + k * (1.0 - fu) - 1.0 : k * (1.0 - fu) - fv;
    else
      e = d.y >= 0.0 ? fv + k * fu - 1.0 : k * fu - fv;
    for (;;) {
      Register(col, row, a, b);
      if (e > 1e-8) {
        row += stepV;
        if (row < 0 || row >= ny)
          return;
        Register(col, row, a, b);
        e -= 1.0;
      } else if (e > -1e-8) {
        // Through the cell corner: the side cell is not entered.
        row += stepV;
        e -= 1.0;
      }
      e += k;
      if (col == endCol)
        return;
      col += stepU;
      if (col < 0 || col >= nx || row < 0 || row >= ny)
        return;
    }
  }
  // One row per step; the error e steps the column.
  const double k = std::fabs(d.x / d.y);
  double e;
  if (d.y >= 0.0)
    e = d.x >= 0.0 ? fu + k * (1.0 - fv) - 1.0 : k * (1.0 - fv) - fu;
  else
    e = d.x >= 0.0 ? fu + k * fv - 1.0 : k * fv - fu;
  for (;;) {
    Register(col, row, a, b);
    if (e > 1e-8) {
      col += stepU;
      if (col < 0 || col >= nx)
        return;
      Register(col, row, a, b);
      e -= 1.0;
    } else if (e > -1e-8) {
      col += stepU;
      e -= 1.0;
    }
    e += k;
    if (row == endRow)
      return;
    row += stepV;
    if (col < 0 || col >= nx || row < 0 || row >= ny)
      return;
  }
}

long NUGrid::IsContaining(double u, double v) const {
  // Outside the box (or not a number): a counter-clockwise loop cuts, a
  // clockwise one keeps.
  if (!(u >= lowerU && u <= upperU && v >= lowerV && v <= upperV))
    return orientation;
  long i = long((u - lowerU) * double(nx) * invW);
  long j = long((v - lowerV) * double(ny) * invH);
  i = std::min(std::max(i, 0L), nx - 1);
  j = std::min(std::max(j, 0L), ny - 1);
  const NUCell *row = cells + nx * j;
  if (row[i].state == 0)
    return 1;
  if (row[i].state == 1)
    return 0;
  // The distinct crossings of the whole row up to u: a segment registered
  // in several cells (a crossing on a cell border) counts once.
  long found = 0;
  for (long k = 0; k <= i; ++k)
    found += row[k].Crossings(lowerU, u, v, false, scratch.data() + found);
  const long c = NUCell::Distinct(scratch.data(), found);
  return orientation == 0 ? (c & 1) : 1 - (c & 1);
}
