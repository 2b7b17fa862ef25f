// KvSurfaceEngineInterface ("surface-engine"): the scene interface that holds
// the memory budget shared by the caching surface engines of a scene: the
// byte limit, the bytes in use (patches and grids of initialised engines
// and the micro-geometry of opened cells, each counted as the heap holds
// it) and the least-recently-used list of opened cells.  The limit is
// enforced when a cell is opened, on the cells that no query is using and
// that neither the current nor the previous pixel of a render has entered.
//   "caching"  int, KiB  32768, or VADODURIV_SE_MEMORY  memory limit
#ifndef VADODURIV_SURFACE_ENGINE_SURFACE_ENGINE_INTERFACE_H
#define VADODURIV_SURFACE_ENGINE_SURFACE_ENGINE_INTERFACE_H

#include "foundation/lock.h"
#include "gi/interface.h"

class SE_Cell;

// Index of the "surface-engine" interface in every scene.
extern const long KvSurfaceEngineInterfaceIndex;

// Held whenever the bytes in use or a list of opened cells change.
extern KvMutex SEI_mutex;

// One opened cell in the least-recently-used list.  Deleting an entry
// closes its cell (frees its micro-geometry) and unlinks the entry from its
// neighbours; the list's ends and the byte count are the interface's work.
class SE_Cache {
 public:
  SE_Cache() {}
  explicit SE_Cache(SE_Cell *cell_) : cell(cell_) {}
  ~SE_Cache();

  SE_Cell *cell = nullptr;    // null once the cell has gone
  SE_Cache *newer = nullptr;  // toward the most recently used end
  SE_Cache *older = nullptr;  // toward the least recently used end
};

class KvSurfaceEngineInterface : public KvInterface {
 public:
  // Empty list, nothing in use, limit 32 MiB or VADODURIV_SE_MEMORY KiB.
  KvSurfaceEngineInterface();
  // Closes every opened cell and drops the whole list.
  ~KvSurfaceEngineInterface() override;

  const char *GetName() const override { return "surface-engine"; }
  void Init() override {}

  // Sets the limit from a count of KiB: negative counts as 0, a count too
  // large for the byte limit is capped.
  void SetLimitKiB(long kib);
  // Adds to or takes from the bytes in use, saturating instead of
  // wrapping.  Callers hold SEI_mutex.
  void AddBytes(long bytes);

  // List work (callers hold SEI_mutex): unlink an entry (the ends follow),
  // insert one as the most recently used.
  void Unlink(SE_Cache *entry);
  void PushFront(SE_Cache *entry);

  SE_Cache *head = nullptr;  // most recently used
  SE_Cache *tail = nullptr;  // least recently used
  long used = 0;             // bytes in use
  long limit = 33554432;     // bytes
};

class KvSurfaceEngineInterfaceFactory : public KvInterfaceFactory {
 public:
  explicit KvSurfaceEngineInterfaceFactory(KvScene *scene) : KvInterfaceFactory(scene) {}
  KvInterface *Create(const KvArgList &args) override;
};

// A count times a size in bytes, capped instead of wrapped; a negative
// count gives 0.
long KvSurfaceEngineBytes(long count, long each);

#endif
