// The grid's builds: its cells and their resolution within the build's
// allowance, the root build with its progress lines, and the build of a
// child node.  Included through accel/accel_impl.h.
#pragma once

#include "accel/build_support.h"
#include "accel/cluster_tree_impl.h"
#include "accel/grid_accel.h"
#include "accel/grid_cells.h"
#include "accel/grid_distribute.h"
#include "foundation/lock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

long KvGridResolution(long n, long perCell);

template <class T>
KvGridAccel<T>::KvGridAccel()
    : cells(nullptr), leaf(nullptr), counts{1, 1, 1}, resolution(1), planeSize(1) {}

template <class T>
KvGridAccel<T>::~KvGridAccel() {
  // The derived grid has already freed its own tables.
  DestroyCells();
}

template <class T>
void KvGridAccel<T>::Destroy() {
  if constexpr (!T::isMeta) {
    static_cast<Grid *>(this)->FreeCellTable();
    static_cast<Grid *>(this)->FreeCellPart();
  }
  DestroyCells();
}

template <class T>
void KvGridAccel<T>::DestroyCells() {
  if (cells) {
    long slots = resolution * planeSize;
    for (long s = 0; s < slots; ++s)
      delete cells[s];
    std::free(cells);
    cells = nullptr;
  }
  delete leaf;
  leaf = nullptr;
}

template <class T>
void KvGridAccel<T>::MakeCells(const long count[3]) {
  for (int a = 0; a < 3; ++a)
    counts[a] = count[a];
  resolution = count[2];
  planeSize = count[0] * count[1];
  cellSize =
      KvVector3((boxMax.x - boxMin.x) / (double)count[0], (boxMax.y - boxMin.y) / (double)count[1],
                (boxMax.z - boxMin.z) / (double)count[2]);
  invCellSize = KvVector3(1.0 / cellSize.x, 1.0 / cellSize.y, 1.0 / cellSize.z);
  cells = static_cast<Grid **>(std::calloc((size_t)(resolution * planeSize), sizeof(Grid *)));
  if (!cells)
    kv_accel::OutOfMemory(T::gridWhere);
}

template <class T>
void KvGridAccel<T>::ElementBox(long i, const KvVector3 *kept, KvVector3 &omin,
                                KvVector3 &omax) const {
  if (kept) {
    omin = kept[2 * i];
    omax = kept[2 * i + 1];
  } else {
    leaf->objects[i]->BoundingBox(omin, omax);
  }
}

template <class T>
void KvGridAccel<T>::Shape(long r, long count[3]) const {
  for (int a = 0; a < 3; ++a)
    count[a] = r;
  const long n = leaf ? leaf->count : 0;
  if (r <= 1 || n <= 0)
    return;
  const KvVector3 *kept = nullptr;
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value)
    kept = leaf->kept;
  double extent[3], largest = 0.0;
  for (int a = 0; a < 3; ++a) {
    extent[a] = kv_accel::Comp(boxMax, a) - kv_accel::Comp(boxMin, a);
    largest = std::fmax(largest, extent[a]);
  }
  if (!(largest > 0.0 && largest < HUGE_VAL))
    return;
  // The elements' median extent on each axis, from evenly spread elements.
  const long samples = n < 1024 ? n : 1024;
  std::vector<double> spans[3];
  for (long k = 0; k < samples; ++k) {
    const long i = (long)((double)k * (double)n / (double)samples);
    KvVector3 omin, omax;
    ElementBox(i, kept, omin, omax);
    for (int a = 0; a < 3; ++a)
      spans[a].push_back(kv_accel::Comp(omax, a) - kv_accel::Comp(omin, a));
  }
  bool flatFrees = true;
  if constexpr (!T::isMeta)
    flatFrees = static_cast<const Grid &>(*this).flatAxisFreesCells;
  double freed = 1.0;
  int free = 0;
  for (int a = 0; a < 3; ++a) {
    std::nth_element(spans[a].begin(), spans[a].begin() + samples / 2, spans[a].end());
    const double median = spans[a][(size_t)(samples / 2)];
    if (extent[a] <= 1e-3 * largest / (double)r) {
      count[a] = 1;
      // A grid that keeps them hands on the square root of what it frees.
      if (!flatFrees) {
        freed *= std::sqrt((double)r);
        continue;
      }
    } else if (median * (double)r > 4.0 * extent[a]) {
      const double fit = std::floor(extent[a] / (2.0 * median));
      count[a] = fit >= 1.0 ? (long)fit : 1;
    } else {
      ++free;
      continue;
    }
    freed *= (double)r / (double)count[a];
  }
  // Elements that span the box on every axis are left to the allowance.
  if (free == 0) {
    for (int a = 0; a < 3; ++a)
      count[a] = r;
    return;
  }
  if (free == 3)
    return;
  const long more = (long)std::floor((double)r * std::pow(freed, 1.0 / free) + 1e-9);
  for (int a = 0; a < 3; ++a)
    if (count[a] == r && more > r)
      count[a] = more;
}

template <class T>
long KvGridAccel<T>::BoundedResolution(long r, long floor, long allowance, long count[3]) const {
  const long n = leaf ? leaf->count : 0;
  const double budget = (double)allowance;
  const KvVector3 *kept = nullptr;
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value)
    kept = leaf ? leaf->kept : nullptr;
  for (; r > floor; --r) {
    Shape(r, count);
    const double slots = (double)count[0] * (double)count[1] * (double)count[2];
    // Not even every element in every cell passes the allowance.
    if ((double)n * slots <= budget)
      return r;
    // The cells of each box at these counts, as ForCells finds their range
    // (before its widening by a plane), summed until the budget is passed.
    double lo[3], inv[3], top[3];
    for (int a = 0; a < 3; ++a) {
      top[a] = (double)count[a];
      lo[a] = kv_accel::Comp(boxMin, a);
      inv[a] = 1.0 / ((kv_accel::Comp(boxMax, a) - lo[a]) * (1.0 / top[a]));
    }
    double total = 0.0;
    for (long i = 0; i < n && total <= budget; ++i) {
      KvVector3 omin, omax;
      ElementBox(i, kept, omin, omax);
      double cells = 1.0;
#pragma GCC unroll 3
      for (int a = 0; a < 3; ++a) {
        const double fl = (kv_accel::Comp(omin, a) - lo[a]) * inv[a];
        const double fh = (kv_accel::Comp(omax, a) - lo[a]) * inv[a];
        // Truncated as ForCells truncates; a bound that is not a number
        // spans the axis.
        const double first = fl > 0.0 ? (double)(long)(fl < top[a] ? fl : top[a]) : 0.0;
        const double last = fh < top[a] ? (fh > -1.0 ? (double)(long)fh : -1.0) : top[a] - 1.0;
        cells *= last >= first ? last - first + 1.0 : 0.0;
      }
      total += cells;
    }
    if (total <= budget)
      return r;
  }
  Shape(r, count);
  return r;
}

template <class T>
long KvGridAccel<T>::EntryCount() const {
  long listed = 0;
  if (cells) {
    for (long s = 0; s < resolution * planeSize; ++s)
      if (cells[s] && cells[s]->leaf)
        listed += cells[s]->leaf->count;
  }
  return listed;
}

template <class T>
long KvGridAccel<T>::Share(long allowance, long listed) const {
  const long n = leaf ? leaf->count : 0;
  if (listed <= 0)
    return n;
  // At least the cell's own count: the parent listed no more than it was
  // allowed, so the shares never sum above the allowance.
  const long share = (long)((double)allowance * (double)n / (double)listed);
  return share > n ? share : n;
}

namespace kv_accel {

// Progress lines of a root build, at most one every ten seconds.
inline std::time_t WallClock() { return std::time(nullptr); }

struct Progress {
  using Clock = std::time_t (*)();
  bool on;
  std::time_t start, last;
  Clock clock;

  explicit Progress(bool enabled, const char *first = "00:00:00 - CSEADS 0/100",
                    Clock source = &WallClock)
      : on(enabled), start(0), last(0), clock(source) {
    if (!on)
      return;
    start = last = clock();
    KvStreamLocker.Lock();
    std::fprintf(stderr, "%s", first);
    std::fflush(stderr);
    KvStreamLocker.UnLock();
  }
  long Elapsed(std::time_t now) const { return (long)std::difftime(now, start); }
  // True (with the elapsed seconds) when a line is due.
  bool Due(long &elapsed) {
    if (!on)
      return false;
    std::time_t now = clock();
    if ((long)std::difftime(now, last) > 9) {
      elapsed = Elapsed(now);
      last = now;
      return true;
    }
    return false;
  }
  template <class... A>
  void Line(const char *format, long elapsed, A... args) {
    KvStreamLocker.Lock();
    std::fprintf(stderr, format, (int)(elapsed / 3600), (int)((elapsed % 3600) / 60),
                 (int)(elapsed % 60), args...);
    std::fflush(stderr);
    KvStreamLocker.UnLock();
  }
};

}  // namespace kv_accel

template <class T>
void KvGridAccel<T>::BuildRoot(KvScene *scene, KvPointerArray<Element *> &list, long minResolution,
                               long perCell, long maxDepth, bool verbose, KvVector3 *boxes) {
  if constexpr (!T::isMeta) {
    Grid::boxCount = 0;
    Grid::depthReached = 0;
  }
  Destroy();
  if (perCell < 1)
    perCell = 1;
  // Root cluster over every element (null entries are skipped), and its box.
  leaf = kv_accel::RootLeaf<Leaf>(list, T::gridWhere, boxes);
  if (!leaf)
    return;
  const long n = leaf->count;
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = leaf->boxMin[a];
    boxMax[a] = leaf->boxMax[a];
    double pad = 1e-6 * (boxMax[a] - boxMin[a]);
    if (pad < 1e-6)
      pad = 1e-6;
    boxMin[a] -= pad;
    boxMax[a] += pad;
  }
  long res = KvGridResolution(n, perCell);
  if (n <= perCell || maxDepth < 1) {
    leaf->Build(T::clusterSize);
    return;
  }
  // Lowered where the elements' boxes would be listed more often than the
  // build's allowance, but not below the least resolution: the root is
  // always cut.
  const long allowance = kv_accel::kEntriesPerElement * n;
  long count[3];
  BoundedResolution(res > minResolution ? res : minResolution, minResolution, allowance, count);
  MakeCells(count);
  if (!cells)
    return;
  if constexpr (!T::isMeta)
    static_cast<Grid *>(this)->SetTableFrame();
  const long slots = resolution * planeSize;
  kv_accel::Progress progress(T::isMeta ? verbose : true);
  long elapsed = 0;
  DistributeAll([&](long i) {
    if (progress.Due(elapsed))
      progress.Line("\r%02d:%02d:%02d - CSEADS %ld/100", elapsed, (i * 100) / n);
  });
  delete leaf;
  leaf = nullptr;
  const long listed = EntryCount();
  for (long s = 0; s < slots; ++s) {
    if (cells[s]) {
      if constexpr (!T::isMeta)
        cells[s]->tableOwner = static_cast<Grid *>(this);
      cells[s]->Build(scene, minResolution, perCell, maxDepth, 1,
                      cells[s]->Share(allowance, listed), 0);
    }
    if (progress.Due(elapsed)) {
      if constexpr (T::isMeta)
        progress.Line("\r%02d:%02d:%02d - CSEADS %ld/100 - size %ld", elapsed, (s * 100) / slots,
                      static_cast<Grid *>(this)->GetSize());
      else
        progress.Line("\r%02d:%02d:%02d - CSEADS %ld/100 - boxes %ld - depth %ld", elapsed,
                      (s * 100) / slots, Grid::boxCount, Grid::depthReached);
    }
  }
  if constexpr (!T::isMeta) {
    static_cast<Grid *>(this)->MakeCellTable();
    static_cast<Grid *>(this)->MakeWholeSet();
  }
  if (progress.on) {
    elapsed = progress.Elapsed(std::time(nullptr));
    if constexpr (T::isMeta)
      progress.Line("\r%02d:%02d:%02d - CSEADS 100/100 - size %ld - objects %ld\n", elapsed,
                    static_cast<Grid *>(this)->GetSize(), n);
    else
      progress.Line("\r%02d:%02d:%02d - CSEADS 100/100 - boxes %ld - depth %ld - objects %ld\n",
                    elapsed, Grid::boxCount, Grid::depthReached, n);
  }
}

template <class T>
void KvGridAccel<T>::Build(KvScene *scene, long minResolution, long perCell, long maxDepth,
                           long depth, long allowance, long) {
  if (perCell < 1)
    perCell = 1;
  long n = leaf ? leaf->count : 0;
  long res = KvGridResolution(n, perCell);
  if constexpr (!T::isMeta) {
    Grid::boxCount += 1;
    if (depth > Grid::depthReached)
      Grid::depthReached = depth;
  }
  long count[3];
  if (res >= minResolution && n > perCell && depth < maxDepth)
    res = BoundedResolution(res, 1, allowance, count);
  if (res >= minResolution && n > perCell && depth < maxDepth) {
    MakeCells(count);
    if (!cells)
      return;
    if constexpr (!T::isMeta)
      static_cast<Grid *>(this)->SetTableFrame();
    DistributeAll([](long) {});
    delete leaf;
    leaf = nullptr;
    const long slots = resolution * planeSize, listed = EntryCount();
    for (long s = 0; s < slots; ++s) {
      if (!cells[s])
        continue;
      if constexpr (!T::isMeta)
        cells[s]->tableOwner = static_cast<Grid *>(this);
      cells[s]->Build(scene, minResolution, perCell, maxDepth, depth + 1,
                      cells[s]->Share(allowance, listed), 0);
    }
    if constexpr (!T::isMeta)
      static_cast<Grid *>(this)->MakeCellTable();
  } else if (leaf) {
    leaf->ClipTo(boxMin, boxMax);
    leaf->Build(T::clusterSize);
    // The cell's record for its parent's table, while its tree is in the
    // cache.
    if constexpr (!T::isMeta) {
      Grid &self = static_cast<Grid &>(*this);
      if (self.tableOwner)
        self.MakeCellPart(*self.tableOwner);
    }
  }
}
