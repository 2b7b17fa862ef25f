// The cell grid of the caching surface engine: SE_SEADS, a uniform grid of
// equal cells (R on every axis, R odd and at least 3) over the bounds of the
// engine's patches, and SE_Cell, the list of patches that overlap one cell.
// A cell is opened when a ray first needs it: its patches are refined into
// micro-primitives under a small meta accelerator, their bytes are counted
// in the scene's "surface-engine" interface and the cell becomes the most
// recently used; least recently used cells that no query is using are closed
// again when the budget is exceeded.  During a render the cells that the
// rays of the current pixel or of the one before it (its neighbour, as the
// camera walks the rows) have entered stay open past the budget, so that no
// cell is refined twice for one pixel however many samples the pixel takes,
// and neighbouring pixels share their cells.
#pragma once

#include <memory>
#include <vector>

#include "foundation/arrays.h"
#include "foundation/vector.h"

class KvMetaCSEADS;
class KvMetaObject;
class KvNode;
class KvNodeStack;
class KvSurfaceEngine;
class KvSurfaceEngineInterface;
class SE_Cache;
class SE_Patch;
class SE_SEADS;
class KvRay;

class SE_Cell {
 public:
  SE_Cell() : primitives(10) {}
  // Deletes the micro-geometry; a cell still in the list of opened cells
  // gives its bytes back and leaves the list first.
  ~SE_Cell();
  SE_Cell(const SE_Cell &) = delete;
  SE_Cell &operator=(const SE_Cell &) = delete;

  // Appends a patch (not owned); the list doubles when full (10 at first).
  void AddObject(SE_Patch *patch);
  // Makes the micro-geometry available (refining the patches when the cell
  // is closed), moves the cell to the front of the list, marks it used by
  // the pixel under way, evicts least recently used cells over the budget
  // (neither pinned nor used by the current or the previous pixel), and
  // pins the cell.
  void Open();
  // Releases one pin.
  void Close() { pins--; }
  // Nearest hit between tmin and tmax, and all hits: the cell's
  // accelerator asked with the ray given.  A cell without patches answers
  // nothing and is not opened.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax);
  void Intersect(const KvRay &ray, KvNodeStack &stack);

  // The entry has gone (eviction or the interface's end): frees the
  // micro-geometry, keeping the patches, box and counted size.
  void CloseEntry();

  bool IsOpen() const { return accelerator != nullptr; }
  // The heap bytes an open cell holds: its micro-primitives and their list,
  // the accelerator over them and its entry in the list of opened cells.
  long GeometryBytes() const;
  long GetPatchCount() const { return patchCount; }
  SE_Patch *GetPatch(long i) const { return patches[i]; }
  const KvPointerArray<KvMetaObject *> &GetPrimitives() const { return primitives; }

  SE_SEADS *grid = nullptr;
  SE_Cache *entry = nullptr;
  KvVector3 boxMin, boxMax;
  SE_Patch **patches = nullptr;
  long patchCount = 0;
  long patchCapacity = 0;
  KvPointerArray<KvMetaObject *> primitives;
  KvMetaCSEADS *accelerator = nullptr;
  long size = 0;
  unsigned char pins = 0;
  // The number of the last pixel whose rays entered the cell (see
  // KvPixelSerial; 0: outside a render).
  unsigned long long pixel = 0;
  // The interface whose list holds the entry and which counted size.
  KvSurfaceEngineInterface *budget = nullptr;

 private:
  void FreeGeometry();
  // Hit names.  A hit names its element so that the ray continued from it
  // skips that element; the micro-primitives of a closed cell are freed and
  // made again when it reopens, at other addresses, while such a ray may
  // still be on its way, and a freed address may be taken by another
  // piece.  So a hit in this cell is named by a byte of a list that lives
  // as long as the cell, one byte per piece in the order the patches make
  // them (the same order on every opening); a ray that names one of those
  // bytes skips the piece now in that place.
  void NameHits(KvNodeStack &stack) const;
  const void *Name(const void *primitive) const;
  const KvRay &Unnamed(const KvRay &ray, KvRay &own) const;
  std::unique_ptr<unsigned char[]> names;
  long nameCount = 0;
  // Lists outgrown by a later opening stay until the cell ends, so that no
  // name ever passes to something else.
  std::vector<std::unique_ptr<unsigned char[]>> oldNames;
};

class SE_SEADS {
 public:
  explicit SE_SEADS(KvSurfaceEngine *engine_) : engine(engine_) {}
  ~SE_SEADS() { Destroy(); }
  SE_SEADS(const SE_SEADS &) = delete;
  SE_SEADS &operator=(const SE_SEADS &) = delete;

  // Builds the grid over the patches, about k of them per cell; progress
  // lines go to stderr.
  void Create(KvPointerArray<SE_Patch *> &list, long k);
  // Deletes every cell and the cell array.
  void Destroy();
  // The heap bytes of the grid itself: this record, the cell array, the
  // cells and their patch lists (not the micro-geometry of open cells).
  long GetHeapSize() const;

  // The cell at (ix, iy, iz), or null.
  SE_Cell *Cell(long ix, long iy, long iz) const {
    return cells ? cells[ix + iy * resolution + iz * layer] : nullptr;
  }

  KvSurfaceEngine *engine;
  KvVector3 boxMin, boxMax;
  KvVector3 cellSize, invCellSize;
  long resolution = 1;
  long layer = 1;
  SE_Cell **cells = nullptr;
};

// The micro-primitives made by cell openings in this process, for tests and
// measurements of the refinement work.
long long SE_PiecesMade();

// The resolution of a grid over n patches at k per cell: the cube root of
// n / k (raised by one when fractional) rounded up, at least 3, odd.
long SE_GridResolution(long n, long k);
