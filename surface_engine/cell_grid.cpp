// Cell grid and cell cache of the caching surface engine.
#include "surface_engine/cell_grid.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <new>

#include "accel/meta_cseads.h"
#include "accel/meta_object.h"
#include "foundation/error.h"
#include "foundation/heap_bytes.h"
#include "foundation/lock.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/ray_budget.h"
#include "scene/scene.h"
#include "surface_engine/engine_patch.h"
#include "surface_engine/micro_primitive.h"
#include "surface_engine/surface_engine.h"
#include "surface_engine/surface_engine_interface.h"

namespace {

// Elapsed time as hours, minutes and seconds.
void PrintProgress(time_t start, long percent, bool first) {
  long e = static_cast<long>(std::time(nullptr) - start);
  KvStreamLocker.Lock();
  std::fprintf(stderr, "%s%02ld:%02ld:%02ld - SEADS %ld/100", first ? "" : "\r", e / 3600,
               (e % 3600) / 60, e % 60, percent);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

// A report after item i of n when ten seconds have passed since the last.
void MaybeReport(time_t start, time_t &last, long i, long n) {
  time_t now = std::time(nullptr);
  if (now - last < 10)
    return;
  PrintProgress(start, n > 0 ? (i * 100) / n : 100, false);
  last = now;
}

long long piecesMade = 0;

// Whether a cell stays open past the budget: the rays of the pixel under
// way (number `serial`, 0 outside a render) or of the one before it have
// entered it.
bool HeldByPixel(const SE_Cell *cell, unsigned long long serial) {
  return serial != 0 && cell->pixel != 0 && cell->pixel + 1 >= serial;
}

// Cell index of a coordinate, clamped to 0 .. r - 1.
long CellIndex(double f, long r) {
  if (!(f > 0.0))
    return 0;
  if (f >= static_cast<double>(r))
    return r - 1;
  long c = static_cast<long>(f);
  return c > r - 1 ? r - 1 : c;
}

}  // namespace

// ---- cell ----

SE_Cell::~SE_Cell() {
  // An open cell gives its counted bytes back and leaves the list, so the
  // budget never keeps bytes that no cell holds.
  SEI_mutex.Lock();
  if (accelerator && budget)
    budget->AddBytes(-size);
  if (entry) {
    if (budget)
      budget->Unlink(entry);
    entry->cell = nullptr;
    delete entry;
    entry = nullptr;
  }
  SEI_mutex.UnLock();
  FreeGeometry();
  delete[] patches;
}

void SE_Cell::FreeGeometry() {
  delete accelerator;
  accelerator = nullptr;
  for (long i = 0; i < primitives.GetSize(); i++)
    delete primitives[i];
  primitives.SetSize(0);
}

long SE_Cell::GeometryBytes() const {
  long bytes = KvHeapBytes(sizeof(SE_Cache)) + accelerator->GetHeapSize();
  if (primitives.GetCapacity() > 0)
    bytes += KvHeapBytes((size_t)primitives.GetCapacity() * sizeof(KvMetaObject *));
  for (long i = 0; i < primitives.GetSize(); i++)
    bytes += SE_PieceBytes(primitives[i]);
  return bytes;
}

void SE_Cell::CloseEntry() {
  entry = nullptr;
  FreeGeometry();
}

long long SE_PiecesMade() { return piecesMade; }

void SE_Cell::AddObject(SE_Patch *patch) {
  if (patchCount == patchCapacity) {
    // Doubling keeps the copies of a cell that holds most of a surface's
    // million patches linear in their number.
    const long capacity = patchCapacity < 10 ? 10 : 2 * patchCapacity;
    SE_Patch **grown = new (std::nothrow) SE_Patch *[capacity];
    if (!grown) {
      KvReportError("out of memory", "KvSurfaceEngine::SEADS", 1);
      return;
    }
    for (long i = 0; i < patchCount; i++)
      grown[i] = patches[i];
    delete[] patches;
    patches = grown;
    patchCapacity = capacity;
  }
  patches[patchCount++] = patch;
}

void SE_Cell::Open() {
  KvScene *scene = grid && grid->engine ? grid->engine->GetScene() : nullptr;
  KvSurfaceEngineInterface *iface = scene ? dynamic_cast<KvSurfaceEngineInterface *>(
                                                scene->GetInterface(KvSurfaceEngineInterfaceIndex))
                                          : nullptr;
  SEI_mutex.Lock();
  pins++;
  const unsigned long long serial = KvPixelSerial();
  pixel = serial;
  if (accelerator) {
    if (entry && budget && budget->head != entry) {
      budget->Unlink(entry);
      budget->PushFront(entry);
    }
    SEI_mutex.UnLock();
    return;
  }
  for (long i = 0; i < patchCount; i++)
    patches[i]->Split(primitives);
  piecesMade += primitives.GetSize();
  accelerator = new (std::nothrow) KvMetaCSEADS();
  if (!accelerator) {
    SEI_mutex.UnLock();
    KvReportError("out of memory", "KvSurfaceEngine::SEADS", 1);
    return;
  }
  accelerator->Build(nullptr, primitives, 3, 4, 1, 0);
  const long n = primitives.GetSize();
  if (n > nameCount) {
    std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[n]());
    if (grown) {
      if (names)
        oldNames.push_back(std::move(names));
      names = std::move(grown);
      nameCount = n;
    }
  }
  for (long i = 0; i < n; i++)
    SE_SetPieceIndex(primitives[i], i);
  size = GeometryBytes();
  budget = iface;
  if (iface) {
    iface->AddBytes(size);
    // Close least recently used cells that no query is using and that the
    // current or the previous pixel has not entered until the budget holds;
    // this cell is not in the list yet.
    SE_Cache *walk = iface->tail;
    while (iface->used > iface->limit && walk) {
      SE_Cache *newer = walk->newer;
      if (!walk->cell || (walk->cell->pins == 0 && !HeldByPixel(walk->cell, serial))) {
        if (walk->cell)
          iface->AddBytes(-walk->cell->size);
        iface->Unlink(walk);
        delete walk;
      }
      walk = newer;
    }
    entry = new (std::nothrow) SE_Cache(this);
    if (entry)
      iface->PushFront(entry);
  }
  SEI_mutex.UnLock();
}

const void *SE_Cell::Name(const void *primitive) const {
  long i = SE_PieceIndex(static_cast<const KvMetaObject *>(primitive));
  return i >= 0 && i < nameCount ? names.get() + i : primitive;
}

void SE_Cell::NameHits(KvNodeStack &stack) const {
  for (long i = 0; i < stack.count; i++)
    stack.nodes[i].primitive = const_cast<void *>(Name(stack.nodes[i].primitive));
}

const KvRay &SE_Cell::Unnamed(const KvRay &ray, KvRay &own) const {
  const uintptr_t p = reinterpret_cast<uintptr_t>(ray.lastHit);
  const uintptr_t first = reinterpret_cast<uintptr_t>(names.get());
  if (!names || p < first || p >= first + (uintptr_t)nameCount)
    return ray;
  long i = static_cast<long>(p - first);
  own = ray;
  own.lastHit = i < primitives.GetSize() ? primitives[i] : nullptr;
  return own;
}

unsigned char SE_Cell::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (patchCount == 0)
    return 0;
  Open();
  KvRay own;
  unsigned char hit =
      accelerator && accelerator->Intersect(Unnamed(ray, own), node, tmin, tmax) ? 1 : 0;
  if (hit)
    node.primitive = const_cast<void *>(Name(node.primitive));
  pins--;
  return hit;
}

void SE_Cell::Intersect(const KvRay &ray, KvNodeStack &stack) {
  if (patchCount == 0)
    return;
  Open();
  if (accelerator) {
    // The accelerator sorts the whole stack it is given, so this cell's
    // hits are gathered apart and named before they join the others.
    KvNodeStack own;
    KvRay unnamed;
    accelerator->Intersect(Unnamed(ray, unnamed), own);
    NameHits(own);
    for (long i = 0; i < own.count; i++) {
      stack.SetSize(stack.count + 1);
      stack.nodes[stack.count - 1] = own.nodes[i];
    }
  }
  pins--;
}

// ---- grid ----

long SE_GridResolution(long n, long k) {
  if (k < 1)
    k = 1;
  double q = static_cast<double>(n) / static_cast<double>(k);
  if (q > 0.0 && q != std::floor(q))
    q += 1.0;
  double s = q > 0.0 ? std::cbrt(q) : 0.0;
  // A whole cube root stays whole, whatever the last bit of cbrt says.
  double whole = std::round(s);
  if (whole * whole * whole == q)
    s = whole;
  double up = std::ceil(s);
  long r = up < 3.0 ? 3 : static_cast<long>(up);
  if (r % 2 == 0)
    r++;
  return r;
}

void SE_SEADS::Create(KvPointerArray<SE_Patch *> &list, long k) {
  const long n = list.GetSize();
  time_t start = std::time(nullptr), last = start;
  PrintProgress(start, 0, true);
  Destroy();

  boxMin = KvVector3(1e10, 1e10, 1e10);
  boxMax = KvVector3(-1e10, -1e10, -1e10);
  for (long i = 0; i < n; i++) {
    if (list[i]) {
      KvVector3 lo, hi;
      list[i]->BoundingBox(lo, hi);
      for (int a = 0; a < 3; a++) {
        if (lo[a] < boxMin[a])
          boxMin[a] = lo[a];
        if (hi[a] > boxMax[a])
          boxMax[a] = hi[a];
      }
    }
    MaybeReport(start, last, i, n);
  }
  for (int a = 0; a < 3; a++) {
    double d = (boxMax[a] - boxMin[a]) * 1e-6;
    if (d < 1e-6)
      d = 1e-6;
    boxMin[a] -= d;
    boxMax[a] += d;
  }

  long r = SE_GridResolution(n, k);
  for (int a = 0; a < 3; a++) {
    cellSize[a] = (boxMax[a] - boxMin[a]) * (1.0 / static_cast<double>(r));
    invCellSize[a] = 1.0 / cellSize[a];
  }
  cells = new (std::nothrow) SE_Cell *[static_cast<size_t>(r) * r * r]();
  if (!cells) {
    KvReportError("out of memory", "KvSurfaceEngine::SEADS::Create()", 1);
    return;
  }
  resolution = r;
  layer = r * r;

  for (long i = 0; i < n; i++) {
    SE_Patch *patch = list[i];
    if (patch) {
      KvVector3 lo, hi;
      patch->BoundingBox(lo, hi);
      long clo[3], chi[3];
      for (int a = 0; a < 3; a++) {
        clo[a] = CellIndex((lo[a] - boxMin[a]) * invCellSize[a], r);
        chi[a] = CellIndex((hi[a] - boxMin[a]) * invCellSize[a], r);
      }
      for (long ix = clo[0]; ix <= chi[0]; ix++)
        for (long iy = clo[1]; iy <= chi[1]; iy++)
          for (long iz = clo[2]; iz <= chi[2]; iz++) {
            const long idx[3] = {ix, iy, iz};
            KvVector3 cmin, cmax;
            for (int a = 0; a < 3; a++) {
              cmin[a] = boxMin[a] + cellSize[a] * idx[a];
              cmax[a] = boxMin[a] + cellSize[a] * (idx[a] + 1);
            }
            if (!patch->IntersectBox(cmin, cmax))
              continue;
            SE_Cell *&cell = cells[ix + iy * r + iz * layer];
            if (!cell) {
              cell = new (std::nothrow) SE_Cell();
              if (!cell) {
                KvReportError("out of memory", "KvSurfaceEngine::SEADS::Build()", 1);
                return;
              }
              cell->grid = this;
              cell->boxMin = cmin;
              cell->boxMax = cmax;
            }
            cell->AddObject(patch);
          }
    }
    MaybeReport(start, last, i, n);
  }

  long e = static_cast<long>(std::time(nullptr) - start);
  KvStreamLocker.Lock();
  std::fprintf(stderr, "\r%02ld:%02ld:%02ld - SEADS 100/100 - objects %ld\n", e / 3600,
               (e % 3600) / 60, e % 60, n);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

long SE_SEADS::GetHeapSize() const {
  long bytes = KvHeapBytes(sizeof(SE_SEADS));
  if (!cells)
    return bytes;
  const long total = layer * resolution;
  bytes += KvHeapBytes((size_t)total * sizeof(SE_Cell *));
  for (long i = 0; i < total; i++)
    if (const SE_Cell *cell = cells[i]) {
      bytes += KvHeapBytes(sizeof(SE_Cell));
      if (cell->patchCapacity > 0)
        bytes += KvHeapBytes((size_t)cell->patchCapacity * sizeof(SE_Patch *));
    }
  return bytes;
}

void SE_SEADS::Destroy() {
  if (cells) {
    const long total = layer * resolution;
    for (long i = 0; i < total; i++)
      delete cells[i];
    delete[] cells;
    cells = nullptr;
  }
  resolution = 1;
  layer = 1;
}
