// KvVolumetricEngine: a sparse cache of colour samples (light scattered in at
// points of a medium) inside an axis-aligned box, cut into blocks of
// 16 x 16 x 16 cells (14 inner cells per axis and a border that copies the
// neighbours' edge samples).  Blocks stay resident while the scene's
// "volumetric-engine" interface has room for them and are paged to its swap
// file otherwise.
#ifndef VADODURIV_INTERIORS_VOLUMETRIC_ENGINE_H
#define VADODURIV_INTERIORS_VOLUMETRIC_ENGINE_H

#include "foundation/lock.h"
#include "foundation/vector.h"

class KvScene;
class KvVolumetricEngine;
class KvVolumetricEngineInterface;
class VE_Block;

// Bytes of one block, resident or as its swap-file record: presence bytes,
// positions and values.
const long VE_CellCount = 4096;
const long VE_RecordSize = VE_CellCount + 2 * VE_CellCount * 3 * 4;

// One entry of the interface's resident list.  Its destruction saves its
// block when changed and frees the block's cells; the owner unlinks it.
class VE_Cache {
 public:
  explicit VE_Cache(VE_Block *block_) : prev(nullptr), next(nullptr), block(block_) {}
  ~VE_Cache();

  VE_Cache *prev;   // more recently opened, null at the head
  VE_Cache *next;   // less recently opened, null at the tail
  VE_Block *block;  // null once the block is gone
};

class VE_Block {
 public:
  VE_Block();
  ~VE_Block();

  void Build(KvVolumetricEngineInterface *owner_) { owner = owner_; }
  // Makes the block resident and pins it; Close unpins it.
  void Open();
  void Close() { pins--; }
  void Load();
  void Save();
  void Free();

  void Set(long i, long j, long k, const float *position, const float *value);
  bool Get(long i, long j, long k, const KvVector3 &r, double step, KvVector3 &result);

  KvVolumetricEngineInterface *owner;
  long filePosition;       // start of the block's record in the swap file
  unsigned char *present;  // 4096 bytes, null while not resident
  float *positions;        // 4096 x (x, y, z), relative to the engine's minimum corner
  float *values;           // 4096 x (r, g, b)
  VE_Cache *cache;         // entry in the owner's list, null while not resident
  unsigned char changed;   // resident copy differs from the record
  signed char pins;        // users at the moment; -2 before the first load
  KvMutex lock;
  KvVolumetricEngine *engine;
};

class KvVolumetricEngine {
 public:
  // Scene, minimum and maximum corner of the box, sampling step.
  KvVolumetricEngine(KvScene *scene, KvVector3 min, KvVector3 max, double step);
  ~KvVolumetricEngine();

  // Stores a sample; a point outside the box is ignored.
  void Set(const KvVector3 &point, const KvVector3 &value);
  // The weighted mean of the samples within one step of the point, when
  // the point's own cell holds one; false otherwise (result untouched).
  unsigned char Get(const KvVector3 &point, KvVector3 &result);

  // The interface the blocks page through.
  KvVolumetricEngineInterface *Interface() const;
  long GetBlockCount() const { return nx * ny * nz; }
  VE_Block *GetBlock(long bx, long by, long bz) { return &blocks[bx + nx * (by + ny * bz)]; }

  KvScene *scene;
  double step;
  KvVector3 min, max;
  long nx, ny, nz;
  KvVector3 blockSize, inverseBlockSize;
  KvVector3 extent, inverseExtent;
  VE_Block *blocks;

  // Live engines of the process, so that a replaced interface can let go of
  // their blocks.
  KvVolumetricEngine *prevEngine, *nextEngine;

 private:
  KvVolumetricEngine(const KvVolumetricEngine &) = delete;
  KvVolumetricEngine &operator=(const KvVolumetricEngine &) = delete;

  // Block indices and local cells of a point, and the point relative to
  // the minimum corner; false outside the box.
  bool Locate(const KvVector3 &point, long b[3], long c[3], KvVector3 &r) const;
};

// Called by an interface that goes away: every block paged through it
// starts again as never loaded, with the scene's current interface.
void KvVolumetricEngineDetach(KvVolumetricEngineInterface *owner);

#endif
