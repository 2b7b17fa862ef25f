// KvLightGrid: the lights that can reach each region of the scene, so the
// light loop skips the others.  This one-cell form covers the bounds of the
// added objects with a single cell; the uniform grid replaces it.
#pragma once

#include "foundation/arrays.h"
#include "foundation/hash_table.h"
#include "foundation/vector.h"

class KvScene;
class KvLight;

class KvLightGrid {
 public:
  explicit KvLightGrid(KvScene *scene);
  ~KvLightGrid();
  KvLightGrid(const KvLightGrid &) = delete;
  KvLightGrid &operator=(const KvLightGrid &) = delete;

  // The light list and light set of the cell that holds p; two nulls when p
  // lies outside the grid.
  void Get(const KvVector3 &p, KvPointerArray<KvLight *> **lights, KvTHashTable<long> **set);

 private:
  KvVector3 lower_, upper_;
  KvPointerArray<KvLight *> lights_;
  KvTHashTable<long> *set_;
};
