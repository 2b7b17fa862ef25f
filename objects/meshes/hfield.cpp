// "hfield": the height field's grid, vertex normals, cell walk along the
// ray, parametrisation, bounds and projection, and its factory.
#include "objects/meshes/hfield.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "camera/camera.h"
#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "foundation/ray_bilinear.h"
#include "foundation/ray_box.h"
#include "foundation/shortcuts.h"
#include "objects/geometry.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {

// A zeroed array of count floats, or null.  A large field's walk reads a
// few cells far apart in memory per ray, so each read is apt to miss the
// address translation cache as well as the data caches: where the system
// offers it, the array is asked to be backed by large pages (a hint, made
// before the pages are first touched; the array is the same either way).
float *NewFloats(long count) {
  float *a = new (std::nothrow) float[count];
  if (!a)
    return nullptr;
#ifdef MADV_HUGEPAGE
  const uintptr_t page = uintptr_t(1) << 21;
  uintptr_t first = (reinterpret_cast<uintptr_t>(a) + page - 1) & ~(page - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(a + count) & ~(page - 1);
  if (end > first)
    madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#endif
  std::fill(a, a + count, 0.0f);
  return a;
}

// The lesser and the greater of two numbers that are not NaN (inline, where
// std::fmin and std::fmax are calls).
inline double Min(double a, double b) { return b < a ? b : a; }
inline double Max(double a, double b) { return a < b ? b : a; }

// Margin of the ray's height band and of the cells' height cull, in grid
// units (heights stay as they are).
constexpr double kBand = 1e-8;
// Widening of the clipping box across x and y: a ray on the grid's outer
// lines is walked, not clipped away by rounding.  The two differ so that the
// box's vertical edges lie on no grid line or diagonal through a corner: a
// ray through such an edge could be turned away by both faces.
constexpr double kSideX = 1e-9, kSideY = 2e-9;

// A start coordinate taken into the cells along an axis of n grid points.
// The far border is moved in by more than the walk's corner tolerance, so a
// line running along the last grid line is not taken for one passing
// through a corner.
inline double IntoCells(double x, long n) {
  double top = static_cast<double>(n - 1) - 2e-8;
  if (!(x > 0.0))
    return 0.0;
  return x > top ? top : x;
}

// The cell index along an axis of n grid points that holds x (in grid
// units); outside the grid, the nearest border cell.
inline long CellOf(double x, long n) {
  if (!(x >= 0.0))
    return 0;
  if (x >= static_cast<double>(n - 1))
    return n - 2;
  return static_cast<long>(x);
}

// The walk's rule for crossing minor grid lines, over a slope m (across the
// minor axis per major cell) and the line's place e0 past the next minor
// grid line on leaving its first major cell.
struct Crossing {
  double m, e0;
  // How far the line has passed the next minor grid line on leaving the
  // major cell of `step` after `crossed` crossings: the walk crosses when
  // this is above -1e-8.
  double Past(double step, long crossed) const {
    return (step * m - static_cast<double>(crossed)) + e0;
  }
  bool Crosses(double step, long crossed) const { return Past(step, crossed) > -1e-8; }
  // The crossings the walk has made on leaving the major cell of `step`:
  // the least c >= 0 it would not cross with.  Past falls with c and grows
  // with step, each rounding being monotonic; for m short of 1 the count
  // grows by at most one a step, so it equals the walk's own count from any
  // step where the two agree.
  long At(double step) const {
    long c = static_cast<long>(std::fmax(0.0, std::floor(step * m + e0)));
    while (Crosses(step, c))
      c++;
    while (c > 0 && !Crosses(step, c - 1))
      c--;
    return c;
  }
  // The last step in [lo, hi) after which at most c crossings are made,
  // given that holds at lo and not at hi.
  long LastWithin(long lo, long hi, long c) const {
    long t = static_cast<long>(std::floor((static_cast<double>(c) - e0) / m));
    t = std::max(lo, std::min(hi - 1, t));
    while (t > lo && Crosses(double(t), c))
      t--;
    while (t + 1 < hi && !Crosses(double(t + 1), c))
      t++;
    return t;
  }
};

}  // namespace

KvHField::KvHField(KvScene *scene) : KvObject(scene) {}

KvHField::~KvHField() { Release(); }

void KvHField::Release() {
  delete[] heights;
  delete[] normals;
  heights = normals = nullptr;
  nx = ny = 0;
  std::vector<RangeLevel>().swap(rangeLevels);
  std::vector<float>().swap(ranges);
  cullLevels[0] = cullLevels[1] = cullLevels[2] = -1;
}

std::string KvHField::SizeFault(long nx, long ny) {
  int64_t count = 0;
  if (!__builtin_mul_overflow(int64_t(nx), int64_t(ny), &count) && count <= kMaxPoints)
    return std::string();
  return KvFormatMessage("size %ld x %ld is past the ceiling of %ld points", nx, ny, kMaxPoints);
}

void KvHField::SetSize(long nxIn, long nyIn) {
  Release();
  // The height range is unknown until Init.
  minHeight = 1e10;
  maxHeight = -1e10;
  if (nxIn < 2 || nyIn < 2)
    return;
  std::string fault = SizeFault(nxIn, nyIn);
  if (!fault.empty()) {
    KvReportError(fault.c_str(), "KvHField::SetSize()", 1);
    return;
  }
  long count = nxIn * nyIn;
  heights = NewFloats(count);
  normals = NewFloats(3 * count);
  if (!heights || !normals) {
    Release();
    KvReportError("out of memory", "KvHField::SetSize()", 1);
    return;
  }
  nx = nxIn;
  ny = nyIn;
  uCells = static_cast<double>(nx - 1);
  vCells = static_cast<double>(ny - 1);
  cellWidth = 1.0 / uCells;
  cellDepth = 1.0 / vCells;
}

bool KvHField::SetPoints(const double *h) {
  long count = nx * ny;
  if (!h)
    return count == 0;
  for (long k = 0; k < count; k++)
    if (!std::isfinite(h[k]) || std::fabs(h[k]) > 3.4e38) {
      // A height that is not a number would make the height range and
      // every cull of the walk NaN.
      Release();
      return false;
    }
  for (long k = 0; k < count; k++)
    heights[k] = static_cast<float>(h[k]);
  minHeight = 1e10;
  maxHeight = -1e10;
  return true;
}

bool KvHField::SetPoints(long i, long j, double h) {
  if (i < 0 || i >= nx || j < 0 || j >= ny || !std::isfinite(h) || std::fabs(h) > 3.4e38)
    return false;
  heights[j * nx + i] = static_cast<float>(h);
  minHeight = 1e10;
  maxHeight = -1e10;
  return true;
}

void KvHField::SetTexture(double s00, double t00, double s10, double t10, double s01, double t01,
                          double s11, double t11) {
  const double st[8] = {s00, t00, s10, t10, s01, t01, s11, t11};
  surface.SetTexture(st);
}

void KvHField::SettU(double s00, double s10, double s01, double s11) {
  const double st[8] = {s00, surface.t[0], s10, surface.t[1], s01, surface.t[2], s11, surface.t[3]};
  surface.SetTexture(st);
}

void KvHField::SettV(double t00, double t10, double t01, double t11) {
  const double st[8] = {surface.s[0], t00, surface.s[1], t10, surface.s[2], t01, surface.s[3], t11};
  surface.SetTexture(st);
}

void KvHField::Init() {
  minHeight = 1e10;
  maxHeight = -1e10;
  if (nx < 2 || ny < 2)
    return;
  long count = nx * ny;
  for (long k = 0; k < count; k++) {
    double h = heights[k];
    if (h < minHeight)
      minHeight = h;
    if (h > maxHeight)
      maxHeight = h;
  }
  // Vertex normals: the sum of the upward cross products of every pair of
  // an x edge and a y edge leaving the point, which averages the one-sided
  // slopes around it.
  double dx = cellWidth, dy = cellDepth;
  for (long j = 0; j < ny; j++)
    for (long i = 0; i < nx; i++) {
      double h = Height(i, j);
      double sumX = 0.0, sumY = 0.0;
      int countX = 0, countY = 0;
      for (int s = -1; s <= 1; s += 2) {
        if (i + s >= 0 && i + s < nx) {
          sumX += -(Height(i + s, j) - h) * s * dy;
          countX++;
        }
        if (j + s >= 0 && j + s < ny) {
          sumY += -(Height(i, j + s) - h) * s * dx;
          countY++;
        }
      }
      KvVector3 n(sumX * countY, sumY * countX, countX * countY * dx * dy);
      n.Normalize();
      long k = j * nx + i;
      normals[3 * k] = static_cast<float>(n.x);
      normals[3 * k + 1] = static_cast<float>(n.y);
      normals[3 * k + 2] = static_cast<float>(n.z);
    }
  BuildRanges();
}

void KvHField::BuildRanges() {
  std::vector<RangeLevel>().swap(rangeLevels);
  std::vector<float>().swap(ranges);
  cullLevels[0] = cullLevels[1] = cullLevels[2] = -1;
  // A small field's walk is short already.
  if (!KvShortcutsEnabled() || std::max(nx, ny) <= 64)
    return;
  const long cx = nx - 1, cy = ny - 1;
  size_t total = 0;
  for (int level = kFirstRangeLevel;; level++) {
    RangeLevel r{((cx - 1) >> level) + 1, ((cy - 1) >> level) + 1, total};
    rangeLevels.push_back(r);
    total += 2 * size_t(r.nx) * size_t(r.ny);
    if (r.nx == 1 && r.ny == 1)
      break;
  }
  try {
    ranges.resize(total);
  } catch (const std::bad_alloc &) {
    // The pyramid only speeds the walk up: a field whose ranges cannot be
    // had is walked cell by cell, with the same hits.
    std::vector<RangeLevel>().swap(rangeLevels);
    return;
  }
  // The cell test's looks: the lowest level whose ranges fit in a quarter
  // of a megabyte (if above the first), the level two below it (if above
  // the first), then the first.
  int coarse = 0;
  while (coarse + 1 < int(rangeLevels.size()) &&
         rangeLevels[coarse].nx * rangeLevels[coarse].ny > 32768)
    coarse++;
  cullLevels[0] = coarse > 0 ? coarse : -1;
  cullLevels[1] = coarse > 2 ? coarse - 2 : -1;
  cullLevels[2] = 0;
  // The first level from the heights of each block's cells' corners.
  const RangeLevel &first = rangeLevels[0];
  const long side = 1L << kFirstRangeLevel;
  for (long bj = 0; bj < first.ny; bj++)
    for (long bi = 0; bi < first.nx; bi++) {
      float lo = heights[bj * side * nx + bi * side], hi = lo;
      for (long j = bj * side; j <= std::min((bj + 1) * side, cy); j++)
        for (long i = bi * side; i <= std::min((bi + 1) * side, cx); i++) {
          lo = std::min(lo, heights[j * nx + i]);
          hi = std::max(hi, heights[j * nx + i]);
        }
      float *r = &ranges[first.offset + 2 * (bj * first.nx + bi)];
      r[0] = lo;
      r[1] = hi;
    }
  // Each further level from the (up to) four blocks below it.
  for (size_t l = 1; l < rangeLevels.size(); l++) {
    const RangeLevel &below = rangeLevels[l - 1], &level = rangeLevels[l];
    for (long bj = 0; bj < level.ny; bj++)
      for (long bi = 0; bi < level.nx; bi++) {
        float *r = &ranges[level.offset + 2 * (bj * level.nx + bi)];
        const float *b = &ranges[below.offset + 2 * (2 * bj * below.nx + 2 * bi)];
        r[0] = b[0];
        r[1] = b[1];
        for (long j = 2 * bj; j < std::min(2 * bj + 2, below.ny); j++)
          for (long i = 2 * bi; i < std::min(2 * bi + 2, below.nx); i++) {
            b = &ranges[below.offset + 2 * (j * below.nx + i)];
            r[0] = std::min(r[0], b[0]);
            r[1] = std::max(r[1], b[1]);
          }
      }
  }
}

void KvHField::GetPatch(double u, double v, long &i, long &j, double &fu, double &fv) const {
  if (nx < 2 || ny < 2) {
    i = j = 0;
    fu = u;
    fv = v;
    return;
  }
  double x = u * uCells, y = v * vCells;
  i = CellOf(x, nx);
  j = CellOf(y, ny);
  fu = x - static_cast<double>(i);
  fv = y - static_cast<double>(j);
}

double KvHField::Blend(long i, long j, double fu, double fv) const {
  return (1.0 - fv) * ((1.0 - fu) * Height(i, j) + fu * Height(i + 1, j)) +
         fv * ((1.0 - fu) * Height(i, j + 1) + fu * Height(i + 1, j + 1));
}

void KvHField::PParametrize(long i, long j, double fu, double fv, KvVector3 &point) const {
  KvVector3 p((static_cast<double>(i) + fu) * cellWidth, (static_cast<double>(j) + fv) * cellDepth,
              Blend(i, j, fu, fv));
  point = KvMapPoint(GetLCS(), p);
}

void KvHField::NParametrize(long i, long j, double fu, double fv, KvVector3 &normal) const {
  double w00 = (1.0 - fu) * (1.0 - fv), w10 = fu * (1.0 - fv), w01 = (1.0 - fu) * fv, w11 = fu * fv;
  long k00 = j * nx + i, k10 = k00 + 1, k01 = k00 + nx, k11 = k01 + 1;
  const float *n00 = &normals[3 * k00], *n10 = &normals[3 * k10], *n01 = &normals[3 * k01],
              *n11 = &normals[3 * k11];
  KvVector3 n(w00 * n00[0] + w10 * n10[0] + w01 * n01[0] + w11 * n11[0],
              w00 * n00[1] + w10 * n10[1] + w01 * n01[1] + w11 * n11[1],
              w00 * n00[2] + w10 * n10[2] + w01 * n01[2] + w11 * n11[2]);
  normal = KvCarryNormal(GetLCS(), GetILCS(), n);
}

void KvHField::PParametrize(double u, double v, KvVector3 &point) const {
  if (nx < 2 || ny < 2) {
    point = KvMapPoint(GetLCS(), KvVector3(u, v, 0.0));
    return;
  }
  long i, j;
  double fu, fv;
  GetPatch(u, v, i, j, fu, fv);
  point = KvMapPoint(GetLCS(), KvVector3(u, v, Blend(i, j, fu, fv)));
}

void KvHField::NParametrize(double u, double v, KvVector3 &normal) const {
  if (nx < 2 || ny < 2) {
    normal = KvCarryNormal(GetLCS(), GetILCS(), KvVector3(0.0, 0.0, 1.0));
    return;
  }
  long i, j;
  double fu, fv;
  GetPatch(u, v, i, j, fu, fv);
  NParametrize(i, j, fu, fv, normal);
}

void KvHField::Parametrize(double u, double v, KvNode &node) const {
  PParametrize(u, v, node.point);
  NParametrize(u, v, node.normal);
  node.geometricPoint = node.point;
  node.geometricNormal = node.normal;
  node.u = u;
  node.v = v;
}

void KvHField::tUVParametrize(double u, double v, double &s, double &t) const {
  surface.Map(u, v, s, t);
}

unsigned char KvHField::IsContaining(double u, double v) const {
  return 0.0 <= u && u <= 1.0 && 0.0 <= v && v <= 1.0;
}

void KvHField::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!Usable()) {
    KvObject::BoundingBox(lower, upper);
    return;
  }
  KvTransformedBox(GetLCS(), KvVector3(0.0, 0.0, minHeight), KvVector3(1.0, 1.0, maxHeight), lower,
                   upper);
}

void KvHField::BoundingSphere(KvVector3 &center, double &radius) {
  if (!Usable()) {
    center = KvVector3();
    radius = 0.0;
    return;
  }
  KvTransformedBoxSphere(GetLCS(), KvVector3(0.0, 0.0, minHeight), KvVector3(1.0, 1.0, maxHeight),
                         center, radius);
}

unsigned char KvHField::IntersectBox(KvVector3 lower, KvVector3 upper) {
  if (!Usable())
    return 0;
  KvVector3 lo, hi;
  BoundingBox(lo, hi);
  for (int a = 0; a < 3; a++)
    if (hi[a] < lower[a] || lo[a] > upper[a])
      return 0;
  return 1;
}

unsigned char KvHField::IntersectSphere(KvVector3 center, double radius) {
  if (!Usable())
    return 0;
  KvVector3 lo, hi, c;
  double r;
  BoundingBox(lo, hi);
  if (radius * radius < KvBoxDistance2(center, lo, hi))
    return 0;
  BoundingSphere(c, r);
  return (c - center).Length() <= radius + r;
}

void KvHField::Project(KvCamera &camera, KvObject *owner) const {
  if (!Usable())
    return;
  const KvVector2 corners[4] = {KvVector2(0.0, 0.0), KvVector2(1.0, 0.0), KvVector2(1.0, 1.0),
                                KvVector2(0.0, 1.0)};
  camera.ProjectSurfacePatch(corners, const_cast<KvHField *>(this), owner);
}

unsigned char KvHField::IntersectPatch(long i, long j, const KvRay &ray, const KvVector3 &go,
                                       const KvVector3 &gd, double scale, KvNode &node, double t0,
                                       double t1, double zlo, double zhi) {
  cellTests++;
  if (i < 0 || i > nx - 2 || j < 0 || j > ny - 2)
    return 0;
  // The blocks holding the cell bound its corners' heights: a block wholly
  // above or below the ray culls the cell as its own heights would, without
  // reading them.  In a large field the heights a walk reads lie far apart
  // in memory, each read apt to wait on it, while the coarse levels stay in
  // the caches: the cell looks at a coarse block, a middle one and its
  // block of the first level before its heights.
  for (int level : cullLevels) {
    if (level < 0)
      continue;
    const RangeLevel &c = rangeLevels[level];
    const int shift = kFirstRangeLevel + level;
    const float *r = &ranges[c.offset + 2 * ((j >> shift) * c.nx + (i >> shift))];
    if (r[1] < zlo - kBand || r[0] > zhi + kBand)
      return 0;
  }
  double h00 = Height(i, j), h10 = Height(i + 1, j), h01 = Height(i, j + 1),
         h11 = Height(i + 1, j + 1);
  double top = Max(Max(h00, h10), Max(h01, h11));
  double bottom = Min(Min(h00, h10), Min(h01, h11));
  // A cell wholly above or below the ray over this step cannot be met.
  if (top < zlo - kBand || bottom > zhi + kBand)
    return 0;
  double x = static_cast<double>(i), y = static_cast<double>(j);
  KvBilinearCrossing crossing[2];
  int n = KvRayBilinear(go, gd, KvVector3(x, y, h00), KvVector3(x + 1.0, y, h10),
                        KvVector3(x, y + 1.0, h01), KvVector3(x + 1.0, y + 1.0, h11), crossing);
  for (int k = 0; k < n; k++) {
    // The grid direction is unit: s is the distance in grid units, and the
    // world ray's parameter is that over the grid direction's length.
    double t = crossing[k].s / scale;
    if (t < t0 || t > t1)
      continue;
    double fu = crossing[k].u, fv = crossing[k].v;
    node.u = (x + fu) * cellWidth;
    node.v = (y + fv) * cellDepth;
    node.distance = t;
    PParametrize(i, j, fu, fv, node.point);
    NParametrize(i, j, fu, fv, node.normal);
    node.geometricPoint = node.point;
    node.geometricNormal = node.normal;
    node.origin = ray.origin;
    node.object = this;
    node.material = GetMaterial();
    node.primitive = nullptr;
    return 1;
  }
  return 0;
}

// Walks the cells column by column along the major axis (x when kXMajor,
// else y), stepping across the minor axis as the line crosses its grid
// lines, and stops at the first accepted hit, when the ray's height leaves
// the band [zmin, zmax] or when the walk leaves the grid.
//
// Where the field has block ranges (BuildRanges), the walk passes over a run
// of steps at once when every cell it would test in them lies in one block
// whose heights are all above or all below the ray over that run: each of
// those cells would be culled by its own height test, so the cells tested
// and their order are those of the plain walk less the culled ones, and the
// hits are the same.  The walk lands in the state the plain walk reaches
// after the same steps: the line's place across the minor axis is taken
// afresh from the entry at each step (not piled up), so the crossings after
// any number of steps have a closed form (CrossingsAt).
template <bool kXMajor>
unsigned char KvHField::Walk(const KvRay &ray, const KvVector3 &p, const KvVector3 &go,
                             const KvVector3 &gd, double scale, KvNode &node, double t0, double t1,
                             double zmin, double zmax) {
  const long na = kXMajor ? nx : ny, nb = kXMajor ? ny : nx;
  const double da = kXMajor ? gd.x : gd.y, db = kXMajor ? gd.y : gd.x;
  double a = IntoCells(kXMajor ? p.x : p.y, na), b = IntoCells(kXMajor ? p.y : p.x, nb);
  long ca = static_cast<long>(a), cb = static_cast<long>(b);
  double fa = a - static_cast<double>(ca), fb = b - static_cast<double>(cb);
  const long sa = da >= 0.0 ? 1 : -1, sb = db >= 0.0 ? 1 : -1;
  // Slope across the minor axis per major cell, the gap to the next major
  // grid line, and how far the line has passed the next minor grid line
  // when it leaves the first major cell.
  const double m = std::fabs(db / da);
  const double gap = da >= 0.0 ? 1.0 - fa : fa;
  const double e0 = db >= 0.0 ? fb + m * gap - 1.0 : m * gap - fb;
  const Crossing rule{m, e0};
  // Height change per major cell; the ray's height is taken afresh from the
  // entry point at each grid line, so no error piles up along the walk.
  const double k = gd.z / std::fabs(da);
  auto heightAt = [&](double step) { return p.z + k * (gap + step); };
  // The y-major walk keeps a slightly wider band.
  const double lowest = kXMajor ? zmin : zmin - 1e-8, highest = kXMajor ? zmax : zmax + 1e-8;
  auto cell = [&](long ia, long ib, double zlo, double zhi) -> unsigned char {
    return kXMajor ? IntersectPatch(ia, ib, ray, go, gd, scale, node, t0, t1, zlo, zhi)
                   : IntersectPatch(ib, ia, ray, go, gd, scale, node, t0, t1, zlo, zhi);
  };
  // The block ranges of a level and the block holding cell (ia, ib).
  auto range = [&](int level, long ia, long ib) -> const float * {
    const RangeLevel &r = rangeLevels[level - kFirstRangeLevel];
    long bi = (kXMajor ? ia : ib) >> level, bj = (kXMajor ? ib : ia) >> level;
    return &ranges[r.offset + 2 * (bj * r.nx + bi)];
  };
  // The first block of the lowest level ends at this many steps from the
  // cell: the next step worth a look after a failed one.
  auto blockEnd = [&](long c, int level, long n) {
    long first = (c >> level) << level, last = std::min(first + (1L << level), n - 1) - 1;
    return sa > 0 ? last - c : c - first;
  };
  // Passing over steps needs the crossings' closed form, which holds for
  // slopes short of 1 (a steeper step could owe two crossings at once).
  const bool passes = !rangeLevels.empty() && std::isfinite(k) && m < 1.0 - 1e-6;
  const int topLevel = kFirstRangeLevel + int(rangeLevels.size()) - 1;
  const long cbEntry = cb;
  long crossed = 0;
  double tryAt = 1.0;
  double z0 = p.z;
  // The level of the largest block passed over at the last look: the next
  // look starts there.
  int hint = topLevel;
  for (double step = 0.0;;) {
    // The crossings made so far are those of the closed form (the plain
    // walk's count matches it after any step where it is the least count
    // the line does not pass).
    if (passes && step >= tryAt && !rule.Crosses(step - 1.0, crossed) &&
        (crossed == 0 || rule.Crosses(step - 1.0, crossed - 1))) {
      // The steps the walk may pass over in the block of a level holding the
      // cell: up to the block's last column (its peek at the next column
      // stays inside), fewer if the line leaves the block's rows first.
      const long first = static_cast<long>(step);
      auto stepsIn = [&](int level) -> long {
        long steps = blockEnd(ca, level, na);
        long rows = sb > 0 ? std::min(((cb >> level) + 1) << level, nb - 1) - 1 - cb
                           : cb - ((cb >> level) << level);
        if (steps > 0 && rule.Crosses(step + double(steps) - 1.0, crossed + rows))
          steps = rule.LastWithin(first - 1, first + steps - 1, crossed + rows) - first + 1;
        return steps;
      };
      // Whether the ray runs wholly above or below a level's block over
      // that many steps.
      auto clear = [&](int level, long steps) {
        double zEnd = heightAt(step + double(steps) - 1.0);
        double zlo = Min(z0, zEnd), zhi = Max(z0, zEnd);
        const float *r = range(level, ca, cb);
        return r[1] < zlo - kBand || r[0] > zhi + kBand;
      };
      // The steps of the largest block the ray passes over or under.  The
      // blocks holding the cell are nested and the ray's height range grows
      // with the steps, so a block the ray meets lies in every larger one
      // the ray meets too: the levels passed over are the lowest ones, and
      // the search may start from any level.  It starts from the last
      // look's and climbs or descends from there.
      long run = 0;
      int level = std::min(hint, topLevel);
      long steps = stepsIn(level);
      if (steps == 0 || clear(level, steps)) {
        run = steps;
        for (; level < topLevel; level++) {
          steps = stepsIn(level + 1);
          if (steps > run) {
            if (!clear(level + 1, steps))
              break;
            run = steps;
          }
        }
      } else {
        for (level--; level >= kFirstRangeLevel; level--) {
          steps = stepsIn(level);
          if (steps == 0 || clear(level, steps)) {
            run = steps;
            break;
          }
        }
      }
      hint = std::max(level, int(kFirstRangeLevel));
      if (run > 0) {
        ca += sa * run;
        step += static_cast<double>(run);
        crossed = rule.At(step - 1.0);
        cb = cbEntry + sb * crossed;
        z0 = heightAt(step - 1.0);
        if (!(z0 >= lowest && z0 <= highest))
          return 0;
        // The block's last column is walked plainly; the next block may be
        // passed over.
        tryAt = step + 1.0;
        continue;
      }
      tryAt = step + static_cast<double>(blockEnd(ca, kFirstRangeLevel, na)) + 1.0;
    }
    double z1 = heightAt(step);
    double zlo = Min(z0, z1), zhi = Max(z0, z1);
    if (std::isnan(z1)) {
      // A direction with almost no horizontal part: the whole band.
      zlo = zmin;
      zhi = zmax;
    }
    if (cell(ca, cb, zlo, zhi))
      return 1;
    double e = rule.Past(step, crossed);
    if (e > 1e-8) {
      // The line crosses into the next minor row within this major cell.
      cb += sb;
      crossed++;
      if (cb < 0 || cb > nb - 2)
        return 0;
      if (cell(ca, cb, zlo, zhi))
        return 1;
    } else if (e > -1e-8) {
      // Through the corner, or within 1e-8 of it: the side cell it grazes
      // first, then diagonally on.
      if (e > 0.0 ? cell(ca, cb + sb, zlo, zhi) : cell(ca + sa, cb, zlo, zhi))
        return 1;
      cb += sb;
      crossed++;
    }
    ca += sa;
    if (!(z1 >= lowest && z1 <= highest))
      return 0;
    if (ca < 0 || ca > na - 2 || cb < 0 || cb > nb - 2)
      return 0;
    z0 = z1;
    step += 1.0;
  }
}

unsigned char KvHField::Intersect(const KvRay &ray, KvNode &node, double t0, double t1) {
  if (!Usable())
    return 0;
  // The ray in grid units, its direction made unit.
  KvVector3 o, d;
  KvObjectSpaceRay(*this, ray, o, d);
  KvVector3 go(o.x * uCells, o.y * vCells, o.z), gd(d.x * uCells, d.y * vCells, d.z);
  double scale = gd.Length();
  if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(go.x) || !std::isfinite(go.y) ||
      !std::isfinite(go.z))
    return 0;
  gd *= 1.0 / scale;
  // Clip the line to the grid box [0, nx - 1] x [0, ny - 1] x [min, max].
  KvVector3 lo(-kSideX, -kSideY, minHeight), hi(uCells + kSideX, vCells + kSideY, maxHeight);
  KvVector3 p;
  if (lo.x <= go.x && go.x <= hi.x && lo.y <= go.y && go.y <= hi.y && lo.z <= go.z &&
      go.z <= hi.z) {
    p = go;
  } else {
    // Start from a point of the line one box diagonal before the point
    // nearest the box's centre: outside the box, behind its entry, and near
    // enough for the box test whatever the origin's distance.
    KvVector3 center = (lo + hi) * 0.5;
    double diagonal = (hi - lo).Length();
    double along = Dot(center - go, gd) - diagonal;
    if (KvIntersectBox(KvRay(go + gd * along, gd), lo, hi, p, 0.0) < 0)
      return 0;
  }
  double zmin = std::fmin(minHeight, p.z) - kBand, zmax = std::fmax(maxHeight, p.z) + kBand;
  if (gd.x == 0.0 && gd.y == 0.0) {
    // Straight up or down: only the cell under the ray.
    return IntersectPatch(CellOf(p.x, nx), CellOf(p.y, ny), ray, go, gd, scale, node, t0, t1, zmin,
                          zmax);
  }
  if (std::fabs(gd.x) >= std::fabs(gd.y))
    return Walk<true>(ray, p, go, gd, scale, node, t0, t1, zmin, zmax);
  return Walk<false>(ray, p, go, gd, scale, node, t0, t1, zmin, zmax);
}

KvObject *KvHFieldFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvHFieldFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvHField *field = new KvHField(scene);
  long nx = 0, ny = 0, count = 0;
  const double *points = nullptr;
  long n = args.Size();
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "size")) {
      if (args.AllOfKind(i + 1, 2, KV_ARG_INT)) {
        nx = args.Get(i + 1).GetInt();
        ny = args.Get(i + 2).GetInt();
        return i + 3;
      }
      args.Report("wrong types for \"size\" parameter");
      return i + 1;
    } else if (KvParameterIs(name, "points")) {
      if (i + 1 < n && args.Kind(i + 1) == KV_ARG_FLOAT_ARRAY) {
        points = args.Get(i + 1).GetFloatArray();
        count = args.Get(i + 1).GetArraySize();
        return i + 2;
      }
      args.ReportType("points");
      return i + 1;
    } else if (KvParameterIs(name, "texture")) {
      return KvReadPrimitiveTexture(args, i, field->surface);
    }
    return -1;
  });
  if (nx < 2 || ny < 2)
    args.Report("zero dimensional field");
  std::string fault = nx >= 2 && ny >= 2 ? KvHField::SizeFault(nx, ny) : std::string();
  if (!fault.empty())
    args.Report(fault);
  else if (nx * ny != count)
    args.Report("wrong points array size");
  // The grid is made only from a size and heights that agree; otherwise the
  // field stays empty.
  else if (nx >= 2 && ny >= 2 && points) {
    field->SetSize(nx, ny);
    if (field->GetNx() == nx)
      field->SetPoints(points);
  }
  return field;
}

KV_FACTORY_MAKER(KvHFieldFactory, KvObjectFactory)
