// Volumetric engine: block layout, sample storage with border copies, the
// weighted look-up, and the paging of blocks through the interface's swap
// file under its memory limit.
#include "interiors/volumetric_engine.h"

#include <cmath>
#include <cstring>

#include "foundation/file_stream.h"
#include "interiors/volumetric_engine_interface.h"
#include "scene/scene.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && sizeof(float) == 4,
              "swap records are written as little-endian 32-bit floats");

namespace {

// Guards block creation and all resident-list work of every engine.
KvMutex engineLock;

// Live engines, newest first.
KvVolumetricEngine *engines = nullptr;

// Larger boxes are not cached at all: every look-up misses.
const double maxBlocks = 1 << 21;

long Cell(long i, long j, long k) { return i + 16 * j + 256 * k; }

}  // namespace

VE_Cache::~VE_Cache() {
  if (!block)
    return;
  if (block->changed)
    block->Save();
  block->Free();
  block->cache = nullptr;
}

VE_Block::VE_Block()
    : owner(nullptr),
      filePosition(0),
      present(nullptr),
      positions(nullptr),
      values(nullptr),
      cache(nullptr),
      changed(0),
      pins(-2),
      engine(nullptr) {}

VE_Block::~VE_Block() {
  // The cells of a block that goes away are never read again: its entry
  // leaves the list and its share of the bytes in use is given back.
  if (cache) {
    owner->Unlink(cache);
    cache->block = nullptr;
    delete cache;
    cache = nullptr;
    owner->used -= VE_RecordSize;
  }
  Free();
}

void VE_Block::Open() {
  engineLock.Lock();
  pins++;
  // The interface this block paged through was replaced: start with the
  // current one.
  if (!owner)
    owner = engine->Interface();
  if (cache) {
    if (owner->head != cache) {
      owner->Unlink(cache);
      owner->PushFront(cache);
    }
    engineLock.UnLock();
    return;
  }
  Load();
  owner->used += VE_RecordSize;
  // Evict from the least recently opened end while over the limit; this
  // block is not listed yet, and pinned blocks stay.
  VE_Cache *entry = owner->tail;
  while (entry && owner->used > owner->limit) {
    VE_Cache *newer = entry->prev;
    if (!entry->block) {
      owner->Unlink(entry);
      delete entry;
    } else if (entry->block->pins == 0) {
      owner->used -= VE_RecordSize;
      owner->Unlink(entry);
      delete entry;
    }
    entry = newer;
  }
  cache = new VE_Cache(this);
  owner->PushFront(cache);
  engineLock.UnLock();
}

void VE_Block::Load() {
  present = new unsigned char[VE_CellCount];
  positions = new float[VE_CellCount * 3];
  values = new float[VE_CellCount * 3];
  const long cells = VE_CellCount, floats = VE_CellCount * 3 * long(sizeof(float));
  if (pins == -1) {
    // First load: append a zero record for the block.
    filePosition = owner->end;
    std::memset(present, 0, VE_CellCount);
    std::memset(positions, 0, VE_CellCount * 3 * sizeof(float));
    std::memset(values, 0, VE_CellCount * 3 * sizeof(float));
    owner->WriteAt(present, cells, filePosition);
    owner->WriteAt(positions, floats, filePosition + cells);
    owner->WriteAt(values, floats, filePosition + cells + floats);
    owner->end = filePosition + cells + 2 * floats;
    pins = 1;
    return;
  }
  owner->ReadAt(present, cells, filePosition);
  owner->ReadAt(positions, floats, filePosition + cells);
  owner->ReadAt(values, floats, filePosition + cells + floats);
}

void VE_Block::Save() {
  const long cells = VE_CellCount, floats = VE_CellCount * 3 * long(sizeof(float));
  owner->WriteAt(present, cells, filePosition);
  owner->WriteAt(positions, floats, filePosition + cells);
  owner->WriteAt(values, floats, filePosition + cells + floats);
  changed = 0;
}

void VE_Block::Free() {
  delete[] present;
  delete[] positions;
  delete[] values;
  present = nullptr;
  positions = nullptr;
  values = nullptr;
}

void VE_Block::Set(long i, long j, long k, const float *position, const float *value) {
  Open();
  lock.Lock();
  long c = Cell(i, j, k);
  present[c] = 1;
  std::memcpy(positions + 3 * c, position, 3 * sizeof(float));
  std::memcpy(values + 3 * c, value, 3 * sizeof(float));
  changed = 1;
  lock.UnLock();
  Close();
}

bool VE_Block::Get(long i, long j, long k, const KvVector3 &r, double step, KvVector3 &result) {
  Open();
  lock.Lock();
  bool found = false;
  if (present[Cell(i, j, k)]) {
    // Samples closer than one step, weighted by sqrt(step^2 / d^2 - 1).
    double step2 = step * step;
    double sum = 0.0;
    KvVector3 total(0.0, 0.0, 0.0);
    for (long z = k - 1; z <= k + 1; z++)
      for (long y = j - 1; y <= j + 1; y++)
        for (long x = i - 1; x <= i + 1; x++) {
          long c = Cell(x, y, z);
          if (!present[c])
            continue;
          const float *p = positions + 3 * c;
          double dx = r.x - p[0], dy = r.y - p[1], dz = r.z - p[2];
          double d2 = dx * dx + dy * dy + dz * dz;
          if (d2 < 1e-16)
            d2 = 1e-16;
          double w = step2 / d2 - 1.0;
          if (w > 0.0) {
            w = std::sqrt(w);
            sum += w;
            const float *v = values + 3 * c;
            total += KvVector3(v[0], v[1], v[2]) * w;
          }
        }
    if (sum >= 1e-8) {
      result = total * (1.0 / sum);
      found = true;
    }
  }
  lock.UnLock();
  Close();
  return found;
}

KvVolumetricEngine::KvVolumetricEngine(KvScene *scene_, KvVector3 min_, KvVector3 max_,
                                       double step_)
    : scene(scene_),
      step(step_),
      min(min_),
      max(max_),
      nx(0),
      ny(0),
      nz(0),
      blocks(nullptr),
      prevEngine(nullptr),
      nextEngine(nullptr) {
  extent = max - min;
  // Each block spans at most 14 steps along each axis.
  double counts[3];
  double total = 1.0;
  bool usable = scene && step > 0.0 && std::isfinite(step);
  for (int a = 0; a < 3; a++) {
    double e = extent[a];
    if (!(e > 0.0) || !std::isfinite(e)) {
      usable = false;
      counts[a] = 1.0;
      continue;
    }
    double n = std::ceil(e / (14.0 * step));
    counts[a] = n < 1.0 ? 1.0 : n;
    total *= counts[a];
  }
  // A flat or inverted box, a step that is not positive, or a box too
  // large for its step caches nothing.
  if (usable && total <= maxBlocks) {
    nx = long(counts[0]);
    ny = long(counts[1]);
    nz = long(counts[2]);
    blockSize = KvVector3(extent.x / nx, extent.y / ny, extent.z / nz);
    inverseBlockSize = KvVector3(1.0 / blockSize.x, 1.0 / blockSize.y, 1.0 / blockSize.z);
    inverseExtent = KvVector3(1.0 / extent.x, 1.0 / extent.y, 1.0 / extent.z);
  }
  engineLock.Lock();
  if (nx > 0) {
    KvVolumetricEngineInterface *owner = Interface();
    blocks = new VE_Block[nx * ny * nz];
    for (long i = 0; i < nx * ny * nz; i++) {
      blocks[i].Build(owner);
      blocks[i].engine = this;
    }
  }
  nextEngine = engines;
  if (engines)
    engines->prevEngine = this;
  engines = this;
  engineLock.UnLock();
}

KvVolumetricEngine::~KvVolumetricEngine() {
  engineLock.Lock();
  if (prevEngine)
    prevEngine->nextEngine = nextEngine;
  else
    engines = nextEngine;
  if (nextEngine)
    nextEngine->prevEngine = prevEngine;
  engineLock.UnLock();
  // Array elements are destroyed last to first.
  delete[] blocks;
}

KvVolumetricEngineInterface *KvVolumetricEngine::Interface() const {
  return static_cast<KvVolumetricEngineInterface *>(
      scene->GetInterface(KvVolumetricEngineInterfaceIndex));
}

bool KvVolumetricEngine::Locate(const KvVector3 &point, long b[3], long c[3], KvVector3 &r) const {
  if (!blocks)
    return false;
  r = point - min;
  const long counts[3] = {nx, ny, nz};
  for (int a = 0; a < 3; a++) {
    double f = r[a] * inverseBlockSize[a];
    if (!(f >= 0.0) || !(f < double(counts[a])))
      return false;
    b[a] = long(f);
    c[a] = 1 + long(14.0 * (f - double(b[a])));
    if (c[a] > 14)
      c[a] = 14;
  }
  return true;
}

void KvVolumetricEngine::Set(const KvVector3 &point, const KvVector3 &value) {
  long b[3], c[3];
  KvVector3 r;
  if (!Locate(point, b, c, r))
    return;
  const float position[3] = {float(r.x), float(r.y), float(r.z)};
  const float colour[3] = {float(value.x), float(value.y), float(value.z)};
  GetBlock(b[0], b[1], b[2])->Set(c[0], c[1], c[2], position, colour);
  // Border copies into the face neighbours, axis by axis.
  const long counts[3] = {nx, ny, nz};
  for (int a = 0; a < 3; a++) {
    long nb[3] = {b[0], b[1], b[2]};
    long nc[3] = {c[0], c[1], c[2]};
    if (c[a] == 1 && b[a] > 0) {
      nb[a] = b[a] - 1;
      nc[a] = 15;
    } else if (c[a] == 14 && b[a] < counts[a] - 1) {
      nb[a] = b[a] + 1;
      nc[a] = 0;
    } else {
      continue;
    }
    GetBlock(nb[0], nb[1], nb[2])->Set(nc[0], nc[1], nc[2], position, colour);
  }
}

unsigned char KvVolumetricEngine::Get(const KvVector3 &point, KvVector3 &result) {
  long b[3], c[3];
  KvVector3 r;
  if (!Locate(point, b, c, r))
    return 0;
  return GetBlock(b[0], b[1], b[2])->Get(c[0], c[1], c[2], r, step, result) ? 1 : 0;
}

void KvVolumetricEngineDetach(KvVolumetricEngineInterface *owner) {
  engineLock.Lock();
  for (KvVolumetricEngine *e = engines; e; e = e->nextEngine) {
    for (long i = 0; i < e->GetBlockCount(); i++) {
      VE_Block &block = e->blocks[i];
      if (block.owner != owner)
        continue;
      // Its record goes with the old swap file.
      block.Free();
      block.cache = nullptr;
      block.changed = 0;
      block.filePosition = 0;
      block.pins = -2;
      block.owner = nullptr;
    }
  }
  engineLock.UnLock();
}
