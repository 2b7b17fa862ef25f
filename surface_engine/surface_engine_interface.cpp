// "surface-engine" interface: the memory limit from VADODURIV_SE_MEMORY or
// "caching", the bytes in use and the least-recently-used list of opened
// cells of the caching surface engines.
#include "surface_engine/surface_engine_interface.h"

#include <climits>
#include <cstdlib>

#include "interiors/interior_params.h"
#include "scene/registry.h"
#include "surface_engine/cell_grid.h"
#include "surface_engine/surface_engine.h"

const long KvSurfaceEngineInterfaceIndex = 1;

KvMutex SEI_mutex;

long KvSurfaceEngineBytes(long count, long each) {
  if (count <= 0 || each <= 0)
    return 0;
  if (count > LONG_MAX / each)
    return LONG_MAX;
  return count * each;
}

SE_Cache::~SE_Cache() {
  if (cell)
    cell->CloseEntry();
  if (newer)
    newer->older = older;
  if (older)
    older->newer = newer;
  newer = older = nullptr;
}

KvSurfaceEngineInterface::KvSurfaceEngineInterface() {
  if (const char *memory = std::getenv("VADODURIV_SE_MEMORY"))
    SetLimitKiB(std::strtol(memory, nullptr, 10));
}

KvSurfaceEngineInterface::~KvSurfaceEngineInterface() {
  SEI_mutex.Lock();
  while (head) {
    SE_Cache *entry = head;
    Unlink(entry);
    delete entry;
  }
  used = 0;
  SEI_mutex.UnLock();
  // Engines that counted their patches here count them nowhere now.
  KvSurfaceEngine::ForgetBudget(this);
}

void KvSurfaceEngineInterface::SetLimitKiB(long kib) {
  if (kib <= 0)
    limit = 0;
  else
    limit = KvSurfaceEngineBytes(kib, 1024);
}

void KvSurfaceEngineInterface::AddBytes(long bytes) {
  if (bytes > 0 && used > LONG_MAX - bytes)
    used = LONG_MAX;
  else if (bytes < 0 && used < LONG_MIN - bytes)
    used = LONG_MIN;
  else
    used += bytes;
}

void KvSurfaceEngineInterface::Unlink(SE_Cache *entry) {
  if (entry->newer)
    entry->newer->older = entry->older;
  else if (head == entry)
    head = entry->older;
  if (entry->older)
    entry->older->newer = entry->newer;
  else if (tail == entry)
    tail = entry->newer;
  entry->newer = nullptr;
  entry->older = nullptr;
}

void KvSurfaceEngineInterface::PushFront(SE_Cache *entry) {
  entry->newer = nullptr;
  entry->older = head;
  if (head)
    head->newer = entry;
  head = entry;
  if (!tail)
    tail = entry;
}

KvInterface *KvSurfaceEngineInterfaceFactory::Create(const KvArgList &args) {
  KvSurfaceEngineInterface *se = new KvSurfaceEngineInterface();
  KvInteriorParams p(scene, args, "KvSurfaceEngineInterfaceFactory::Create()");
  while (p.Next()) {
    if (p.Is("caching")) {
      if (p.Take(KV_ARG_INT))
        se->SetLimitKiB(p.Int(1));
      else
        p.WrongType();
    } else {
      p.Unknown();
    }
  }
  return se;
}

KV_FACTORY_MAKER(KvSurfaceEngineInterfaceFactory, KvInterfaceFactory)
