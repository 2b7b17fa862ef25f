// KvLightGrid: a uniform grid over the bounds of the scene's added objects
// whose cells list the lights that can reach them (those whose IntersectBox
// accepts the cell), so the light loop skips the others at a shading point.
// "lighting-cells" of the default interface sets the number of cells per
// light; the grid is built once per preparation and never changes after.
#pragma once

#include "foundation/arrays.h"
#include "foundation/hash_table.h"
#include "foundation/vector.h"

class KvScene;
class KvLight;

class KvLightGrid {
 public:
  // Most cell entries (cells times lights) a grid holds; the cell count per
  // axis is lowered to stay within it, with a warning.
  static const long kMaxEntries = 1L << 20;

  explicit KvLightGrid(KvScene *scene);
  ~KvLightGrid();
  KvLightGrid(const KvLightGrid &) = delete;
  KvLightGrid &operator=(const KvLightGrid &) = delete;

  // The light list and light set of the cell that holds p; two nulls when p
  // lies outside the grid.  Inline: the light loop asks at every shading
  // point.
  void Get(const KvVector3 &p, KvPointerArray<KvLight *> **lights, KvTHashTable<long> **set) {
    *lights = nullptr;
    *set = nullptr;
    // Outside below the minimum face, on or above the maximum face; a NaN
    // coordinate fails the first test too.
    double fx = (p.x - minimum_.x) * inverse_.x;
    if (!(fx >= 0.0) || fx >= static_cast<double>(cells_[0]))
      return;
    double fy = (p.y - minimum_.y) * inverse_.y;
    if (!(fy >= 0.0) || fy >= static_cast<double>(cells_[1]))
      return;
    double fz = (p.z - minimum_.z) * inverse_.z;
    if (!(fz >= 0.0) || fz >= static_cast<double>(cells_[2]))
      return;
    // Cells that all list the same lights in the same order answer alike.
    if (uniform_) {
      *lights = &cell_[0].lights;
      *set = cell_[0].set;
      return;
    }
    long ix = static_cast<long>(fx), iy = static_cast<long>(fy), iz = static_cast<long>(fz);
    Cell &c = cell_[ix + cells_[0] * (iy + cells_[1] * iz)];
    *lights = &c.lights;
    *set = c.set;
  }

  const KvVector3 &GetMinimum() const { return minimum_; }
  const KvVector3 &GetMaximum() const { return maximum_; }
  long GetCells(int axis) const { return cells_[axis]; }

  // Cells per axis for a scene of `lights` lights and a "lighting-cells"
  // value: ceil of the cube root of their product, at least 1, lowered so
  // that cells times lights stays within kMaxEntries (`capped` tells).
  static long CellsPerAxis(long lights, long lightingCells, bool &capped);

 private:
  struct Cell {
    KvPointerArray<KvLight *> lights{1};
    KvTHashTable<long> *set = nullptr;
  };

  KvVector3 minimum_, maximum_;
  long cells_[3];
  KvVector3 size_, inverse_;
  Cell *cell_;
  // Every cell's list is the first cell's, light for light.
  bool uniform_ = false;
};
