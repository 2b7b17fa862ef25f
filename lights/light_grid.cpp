// Light grid: bounds of the added objects, cells per axis from the light
// count, and for every cell the lights whose box test accepts it.
#include "lights/light_grid.h"

#include <cmath>
#include <string>

#include "foundation/error.h"
#include "gi/default_interface.h"
#include "lights/light.h"
#include "scene/object.h"
#include "scene/scene.h"

long KvLightGrid::CellsPerAxis(long lights, long lightingCells, bool &capped) {
  capped = false;
  // The product in 64 bits: no wraparound, a negative one gives one cell.
  long long product = static_cast<long long>(lights) * static_cast<long long>(lightingCells);
  if (product <= 0)
    return 1;
  double root = std::ceil(std::pow(static_cast<double>(product), 1.0 / 3.0));
  // pow can land just above an exact root (27 -> 3.0000000000000004).
  double below = root - 1.0;
  if (below >= 1.0 && below * below * below >= static_cast<double>(product))
    root = below;
  double perLight = static_cast<double>(kMaxEntries) / static_cast<double>(lights > 0 ? lights : 1);
  double limit = std::floor(std::cbrt(perLight));
  while ((limit + 1.0) * (limit + 1.0) * (limit + 1.0) <= perLight)
    limit += 1.0;
  while (limit > 1.0 && limit * limit * limit > perLight)
    limit -= 1.0;
  if (limit < 1.0)
    limit = 1.0;
  if (root > limit) {
    capped = true;
    root = limit;
  }
  return root < 1.0 ? 1 : static_cast<long>(root);
}

KvLightGrid::KvLightGrid(KvScene *scene)
    : minimum_(1e10, 1e10, 1e10), maximum_(-1e10, -1e10, -1e10), cell_(nullptr) {
  KvDefaultInterface *di = static_cast<KvDefaultInterface *>(scene->GetInterface(0L));
  long lightingCells = di ? di->lightingCells : 27;

  // Bounds of the added objects.
  for (long i = 0; i < scene->GetSceneObjectCount(); ++i) {
    KvVector3 lo, hi;
    scene->GetSceneObject(i)->BoundingBox(lo, hi);
    for (int a = 0; a < 3; ++a) {
      if (lo[a] < minimum_[a])
        minimum_[a] = lo[a];
      if (hi[a] > maximum_[a])
        maximum_[a] = hi[a];
    }
  }
  // A flat axis gets a thin slab around it.
  for (int a = 0; a < 3; ++a) {
    double margin = maximum_[a] - minimum_[a] < 2e-6 ? 1e-6 : 0.0;
    minimum_[a] -= 0.05 * margin;
    maximum_[a] += 0.05 * margin;
  }

  long lightCount = scene->GetLightCount();
  bool capped;
  long n = CellsPerAxis(lightCount, lightingCells, capped);
  if (capped) {
    std::string message = "lighting cells lowered to " + std::to_string(n) + " per axis for " +
                          std::to_string(lightCount) + " lights";
    KvError error(message.c_str(), "KvLightGrid::KvLightGrid()", 0);
    scene->GetErrorHandler()(error);
  }
  for (int a = 0; a < 3; ++a) {
    cells_[a] = n;
    size_[a] = (maximum_[a] - minimum_[a]) / n;
    inverse_[a] = 1.0 / size_[a];
  }

  cell_ = new Cell[n * n * n];
  KvPointerArray<KvLight *> found(lightCount > 0 ? lightCount : 1);
  for (long k = 0; k < n; ++k) {
    for (long j = 0; j < n; ++j) {
      for (long i = 0; i < n; ++i) {
        Cell &c = cell_[i + n * (j + n * k)];
        KvVector3 lo(minimum_.x + i * size_.x, minimum_.y + j * size_.y, minimum_.z + k * size_.z);
        KvVector3 hi = lo + size_;
        found.SetSize(0);
        for (long h = 0; h < lightCount; ++h) {
          KvLight *light = scene->GetLight(h);
          if (light->IntersectBox(lo, hi))
            found.Add(light);
        }
        // The cell's list holds exactly its lights.
        c.lights.SetSize(found.GetSize());
        for (long m = 0; m < found.GetSize(); ++m)
          c.lights[m] = found[m];
        c.set = new KvTHashTable<long>(KvLongHash, 2 * found.GetSize());
        for (long m = 0; m < found.GetSize(); ++m)
          c.set->AddSymbol(reinterpret_cast<long>(found[m]), 0);
      }
    }
  }
  // Whether every cell lists the first cell's lights, in its order.
  const long total = n * n * n;
  const KvPointerArray<KvLight *> &first = cell_[0].lights;
  uniform_ = true;
  for (long i = 1; i < total && uniform_; ++i) {
    const KvPointerArray<KvLight *> &other = cell_[i].lights;
    uniform_ = other.GetSize() == first.GetSize();
    for (long m = 0; uniform_ && m < first.GetSize(); ++m)
      uniform_ = other[m] == first[m];
  }
}

KvLightGrid::~KvLightGrid() {
  long total = cells_[0] * cells_[1] * cells_[2];
  for (long i = 0; i < total; ++i)
    delete cell_[i].set;
  delete[] cell_;
}
