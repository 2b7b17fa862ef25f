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

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

long KvGridResolution(long n, long perCell);

template <class T>
KvGridAccel<T>::KvGridAccel() : cells(nullptr), leaf(nullptr), resolution(1), planeSize(1) {}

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
void KvGridAccel<T>::MakeCells(long r) {
  resolution = r;
  planeSize = r * r;
  double inv = 1.0 / (double)r;
  cellSize = KvVector3((boxMax.x - boxMin.x) * inv, (boxMax.y - boxMin.y) * inv,
                       (boxMax.z - boxMin.z) * inv);
  invCellSize = KvVector3(1.0 / cellSize.x, 1.0 / cellSize.y, 1.0 / cellSize.z);
  cells = static_cast<Grid **>(std::calloc((size_t)(r * planeSize), sizeof(Grid *)));
  if (!cells)
    kv_accel::OutOfMemory(T::gridWhere);
}

template <class T>
long KvGridAccel<T>::BoundedResolution(long r, long floor, long allowance) const {
  const long n = leaf ? leaf->count : 0;
  const double budget = (double)allowance;
  const KvVector3 *kept = nullptr;
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value)
    kept = leaf ? leaf->kept : nullptr;
  for (; r > floor; --r) {
    // Not even every element in every cell passes the allowance.
    if ((double)n * (double)r * (double)r * (double)r <= budget)
      return r;
    // The cells of each box at resolution r, as ForCells finds their range
    // (before its widening by a plane), summed until the budget is passed.
    const double top = (double)r;
    double lo[3], inv[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = kv_accel::Comp(boxMin, a);
      inv[a] = 1.0 / ((kv_accel::Comp(boxMax, a) - lo[a]) * (1.0 / top));
    }
    double total = 0.0;
    for (long i = 0; i < n && total <= budget; ++i) {
      KvVector3 omin, omax;
      if (kept) {
        omin = kept[2 * i];
        omax = kept[2 * i + 1];
      } else {
        leaf->objects[i]->BoundingBox(omin, omax);
      }
      double cells = 1.0;
#pragma GCC unroll 3
      for (int a = 0; a < 3; ++a) {
        const double fl = (kv_accel::Comp(omin, a) - lo[a]) * inv[a];
        const double fh = (kv_accel::Comp(omax, a) - lo[a]) * inv[a];
        // Truncated as ForCells truncates; a bound that is not a number
        // spans the axis.
        const double first = fl > 0.0 ? (double)(long)(fl < top ? fl : top) : 0.0;
        const double last = fh < top ? (fh > -1.0 ? (double)(long)fh : -1.0) : top - 1.0;
        cells *= last >= first ? last - first + 1.0 : 0.0;
      }
      total += cells;
    }
    if (total <= budget)
      return r;
  }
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
  MakeCells(res > minResolution ? BoundedResolution(res, minResolution, allowance) : minResolution);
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
  if (res >= minResolution && n > perCell && depth < maxDepth)
    res = BoundedResolution(res, 1, allowance);
  if (res >= minResolution && n > perCell && depth < maxDepth) {
    MakeCells(res);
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
