// The grid's distribution of a node's elements into its cells: the cells
// an element's box meets, and every element of the node into them.
// Included through accel/accel_impl.h.
#pragma once

#include "accel/build_support.h"
#include "accel/cluster_tree_impl.h"
#include "accel/grid_accel.h"
#include "accel/grid_cells.h"

#include <cstdlib>
#include <new>
#include <vector>

template <class T>
template <class Visit>
void KvGridAccel<T>::ForCells(Element *object, const KvVector3 &omin, const KvVector3 &omax,
                              Visit visit) {
  long lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const long r = counts[a];
    double fl = (omin[a] - boxMin[a]) * invCellSize[a];
    double fh = (omax[a] - boxMin[a]) * invCellSize[a];
    // Truncation toward zero; a bound that is not a number spans the axis.
    if (!(fl > 0.0))
      lo[a] = 0;
    else if (fl >= (double)r)
      lo[a] = r;
    else
      lo[a] = (long)fl;
    if (!(fh < (double)r))
      hi[a] = r - 1;
    else if (fh <= -1.0)
      hi[a] = -1;
    else
      hi[a] = (long)fh;
    // Widen the range to every cell whose planes the box reaches into: the
    // fractions lose the box when the grid is far wider than the box's
    // distance from its origin (see CellOfPlanes).
    while (lo[a] > 0 && omin[a] < kv_accel::CellPlane(boxMin[a], cellSize[a], lo[a]))
      --lo[a];
    while (hi[a] < r - 1 && omax[a] > kv_accel::CellPlane(boxMin[a], cellSize[a], hi[a] + 1))
      ++hi[a];
  }
  for (long ix = lo[0]; ix <= hi[0]; ++ix) {
    for (long iy = lo[1]; iy <= hi[1]; ++iy) {
      for (long iz = lo[2]; iz <= hi[2]; ++iz) {
        KvVector3 cmin(kv_accel::CellPlane(boxMin.x, cellSize.x, ix),
                       kv_accel::CellPlane(boxMin.y, cellSize.y, iy),
                       kv_accel::CellPlane(boxMin.z, cellSize.z, iz));
        KvVector3 cmax(kv_accel::CellPlane(boxMin.x, cellSize.x, ix + 1),
                       kv_accel::CellPlane(boxMin.y, cellSize.y, iy + 1),
                       kv_accel::CellPlane(boxMin.z, cellSize.z, iz + 1));
        if (!object->IntersectBox(cmin, cmax))
          continue;
        if (!visit(ix + iy * counts[0] + iz * planeSize, cmin, cmax))
          return;
      }
    }
  }
}

template <class T>
void KvGridAccel<T>::Distribute(Element *object) {
  KvVector3 omin, omax;
  object->BoundingBox(omin, omax);
  ForCells(object, omin, omax, [&](long slot, const KvVector3 &cmin, const KvVector3 &cmax) {
    Grid *cell = cells[slot];
    if (!cell) {
      cell = new (std::nothrow) Grid;
      if (!cell) {
        kv_accel::OutOfMemory(T::gridWhere);
        return false;
      }
      cell->boxMin = cmin;
      cell->boxMax = cmax;
      cells[slot] = cell;
    }
    if (!cell->leaf) {
      cell->leaf = new (std::nothrow) Leaf;
      if (!cell->leaf) {
        kv_accel::OutOfMemory(T::addObjectWhere);
        return false;
      }
    }
    cell->leaf->AddObject(object);
    return true;
  });
}

namespace kv_accel {

// A slot an element's box meets, and the element's place in the uncut
// node's cluster.
struct CellEntry {
  long slot;
  long element;
};

// The cell of a grid's slot s with its cluster, room for its size elements
// and a store for their boxes; null (reported) when an allocation fails.
template <class T>
typename KvGridAccel<T>::Leaf *MakeSizedCell(KvGridAccel<T> &grid, long s, long size) {
  using Element = typename KvGridAccel<T>::Element;
  using Leaf = typename KvGridAccel<T>::Leaf;
  using Grid = typename KvGridAccel<T>::Grid;
  Grid *cell = new (std::nothrow) Grid;
  if (!cell) {
    OutOfMemory(T::gridWhere);
    return nullptr;
  }
  const KvVector3 &boxMin = grid.boxMin, &cellSize = grid.cellSize;
  const long r = grid.counts[0], ix = s % r, iy = (s / r) % grid.counts[1], iz = s / grid.planeSize;
  cell->boxMin = KvVector3(CellPlane(boxMin.x, cellSize.x, ix), CellPlane(boxMin.y, cellSize.y, iy),
                           CellPlane(boxMin.z, cellSize.z, iz));
  cell->boxMax =
      KvVector3(CellPlane(boxMin.x, cellSize.x, ix + 1), CellPlane(boxMin.y, cellSize.y, iy + 1),
                CellPlane(boxMin.z, cellSize.z, iz + 1));
  grid.cells[s] = cell;
  Leaf *l = cell->leaf = new (std::nothrow) Leaf;
  if (!l) {
    OutOfMemory(T::addObjectWhere);
    return nullptr;
  }
  const long room = (size + 9) / 10 * 10;
  l->objects = static_cast<Element **>(std::malloc(sizeof(Element *) * (size_t)room));
  if (!l->objects) {
    OutOfMemory(T::addObjectWhere);
    return nullptr;
  }
  l->capacity = room;
  l->keptStore = static_cast<KvVector3 *>(std::malloc(sizeof(KvVector3) * 2 * (size_t)size));
  l->kept = l->keptStore;
  return l;
}

// A grid's cells made and filled from the boxes its uncut node keeps: the
// cells and their arrays made first, in slot order, then filled from the
// entries as they come (each cell's elements in element order, as the
// sorted entries of FillByCell give them), which reads the elements and
// boxes in their order instead of gathering them cell by cell; then each
// cell's box.
template <class T>
void FillFromKept(KvGridAccel<T> &grid, const std::vector<CellEntry> &entries,
                  const std::vector<long> &sizes) {
  using Leaf = typename KvGridAccel<T>::Leaf;
  const long slots = grid.resolution * grid.planeSize;
  const Leaf &from = *grid.leaf;
  const KvVector3 *kept = from.kept;
  for (long s = 0; s < slots; ++s)
    if (sizes[s] && !MakeSizedCell(grid, s, sizes[s]))
      break;
  // (A cell an allocation failed for keeps no element, as before.)  The
  // clusters by slot, side by side, so the fill need not read the cells.
  std::vector<Leaf *> leafOf((size_t)slots, nullptr);
  for (long s = 0; s < slots; ++s)
    if (sizes[s] && grid.cells[s] && grid.cells[s]->leaf && grid.cells[s]->leaf->objects)
      leafOf[s] = grid.cells[s]->leaf;
  for (const CellEntry &en : entries) {
    Leaf *l = leafOf[en.slot];
    if (!l)
      continue;
    const long j = l->count++, e = en.element;
    l->objects[j] = from.objects[e];
    if (KvVector3 *store = l->keptStore) {
      store[2 * j] = kept[2 * e];
      store[2 * j + 1] = kept[2 * e + 1];
    } else {
      l->Grow(kept[2 * e], kept[2 * e + 1]);
    }
  }
  for (long s = 0; s < slots; ++s) {
    Leaf *l = leafOf[s];
    if (l && l->keptStore) {
      const KvVector3 *store = l->keptStore;
      l->GrowAll(l->count, [store](long j) { return store + 2 * j; });
    }
  }
}

// A grid's cells made and filled, one after the other, from the boxes its
// elements give.
template <class T>
void FillByCell(KvGridAccel<T> &grid, const std::vector<CellEntry> &entries,
                const std::vector<long> &sizes) {
  using Leaf = typename KvGridAccel<T>::Leaf;
  const long slots = grid.resolution * grid.planeSize;
  const Leaf &from = *grid.leaf;
  // The entries sorted by cell, each cell's in element order.
  std::vector<long> next((size_t)slots), order(entries.size());
  for (long s = 0, at = 0; s < slots; ++s) {
    next[s] = at;
    at += sizes[s];
  }
  for (const CellEntry &en : entries)
    order[next[en.slot]++] = en.element;
  for (long s = 0, at = 0; s < slots; at += sizes[s++]) {
    if (!sizes[s])
      continue;
    Leaf *l = MakeSizedCell(grid, s, sizes[s]);
    if (!l)
      break;
    const long size = sizes[s];
    KvVector3 *store = l->keptStore;
    for (long j = 0; j < size; ++j) {
      const long e = order[at + j];
      KvVector3 omin, omax;
      from.objects[e]->BoundingBox(omin, omax);
      if (store) {
        store[2 * j] = omin;
        store[2 * j + 1] = omax;
      } else {
        l->Grow(omin, omax);
      }
      l->objects[j] = from.objects[e];
    }
    if (store)
      l->GrowAll(size, [store](long j) { return store + 2 * j; });
    l->count = size;
  }
}

}  // namespace kv_accel

template <class T>
template <class Tick>
void KvGridAccel<T>::DistributeAll(Tick tick) {
  const long n = leaf->count;
  if constexpr (!kv_accel::KeepsBoxes<Leaf>::value) {
    for (long i = 0; i < n; ++i) {
      Distribute(leaf->objects[i]);
      tick(i);
    }
  } else {
    // The cells each element meets, in element order, from the boxes the
    // node keeps (or reads them); then each cell's element array and boxes
    // made at their final size and filled in that order.  The cells and
    // their clusters end as one element at a time would leave them
    // (capacities in steps of ten included).
    const long slots = resolution * planeSize;
    std::vector<kv_accel::CellEntry> entries;
    entries.reserve(2 * (size_t)n);
    std::vector<long> sizes((size_t)slots, 0);
    const KvVector3 *kept = leaf->kept;
    for (long i = 0; i < n; ++i) {
      Element *e = leaf->objects[i];
      KvVector3 omin, omax;
      if (kept) {
        omin = kept[2 * i];
        omax = kept[2 * i + 1];
      } else {
        e->BoundingBox(omin, omax);
      }
      ForCells(e, omin, omax, [&](long slot, const KvVector3 &, const KvVector3 &) {
        entries.push_back(kv_accel::CellEntry{slot, i});
        ++sizes[slot];
        return true;
      });
      tick(i);
    }
    if (kept)
      kv_accel::FillFromKept(*this, entries, sizes);
    else
      kv_accel::FillByCell(*this, entries, sizes);
  }
}
