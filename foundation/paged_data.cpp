// Paged data blocks: the paging file is the blocks' Save output in store
// order with nothing between; where each pool lies is known only to the
// server in memory.
#include "foundation/paged_data.h"

#include <cstdlib>
#include <cstring>

#include "foundation/error.h"
#include "foundation/file_stream.h"

namespace {

// A pool holding more file data than this takes no further block.
const int64_t kPoolBytes = 99999;

void FreeBlocks(KvMetaDataPool *pool) {
  for (long i = 0; i < pool->blocks.GetSize(); i++)
    if (pool->blocks[i])
      pool->blocks[i]->Free();
}

void Unlink(KvMetaDataServer *s, KvMetaDataEntry *e) {
  (e->newer ? e->newer->older : s->newest) = e->older;
  (e->older ? e->older->newer : s->oldest) = e->newer;
  e->newer = e->older = nullptr;
}

void LinkNewest(KvMetaDataServer *s, KvMetaDataEntry *e) {
  e->newer = nullptr;
  e->older = s->newest;
  (s->newest ? s->newest->newer : s->oldest) = e;
  s->newest = e;
}

// Index of the block in the table, or -1; looked for from both ends, as
// blocks tend to go in the order they came or the reverse.
long Find(const KvPointerArray<KvMetaData *> &table, const KvMetaData *block) {
  for (long lo = 0, hi = table.GetSize() - 1; lo <= hi; lo++, hi--) {
    if (table[hi] == block)
      return hi;
    if (table[lo] == block)
      return lo;
  }
  return -1;
}

}  // namespace

KvMetaData::~KvMetaData() {
  if (!pool)
    return;
  // The pool keeps the slot so that loading skips the block's bytes; slots
  // at the end of the table have nothing after them to skip to.
  KvPointerArray<KvMetaData *> &slots = pool->blocks;
  long i = Find(slots, this);
  if (i >= 0) {
    slots[i] = nullptr;
    long n = slots.GetSize();
    while (n > 0 && !slots[n - 1])
      n--;
    slots.SetSize(n);
    pool->starts.SetSize(n);
  }
  KvPointerArray<KvMetaData *> &all = pool->server->blocks;
  long j = Find(all, this);
  if (j >= 0) {
    long n = all.GetSize();
    for (long k = j + 1; k < n; k++)
      all[k - 1] = all[k];
    all.SetSize(n - 1);
  }
}

void KvMetaData::Load(KvIBStream *) {}
void KvMetaData::Save(KvOBStream *) const {}
void KvMetaData::Free() {}

void KvMetaData::Store(KvMetaDataServer *server) {
  if (pool) {
    KvReportError("double call", "KvMetaData::Store()", 1);
    return;
  }
  if (!server) {
    KvReportError("no server", "KvMetaData::Store()", 1);
    return;
  }
  KvFileIOBStream stream(server->name, "ab");
  int64_t start = stream.Tell();
  if (start < 0) {
    KvReportError("paging file position unknown", "KvMetaData::Store()", 1);
    return;
  }
  if (!server->current || server->current->size > kPoolBytes) {
    server->current = new KvMetaDataPool(server, start);
    server->pools.Add(server->current);
  }
  pool = server->current;
  server->blocks.Add(this);
  Save(&stream);
  pool->blocks.Add(this);
  pool->starts.Add(start);
  int64_t end = stream.Tell();
  int64_t sum;
  if (end < start || __builtin_add_overflow(pool->size, end - start, &sum)) {
    KvReportError("size overflow", "KvMetaData::Store()", 1);
    return;
  }
  pool->size = sum;
}

void KvMetaData::Open() {
  if (!pool) {
    KvReportError("not stored", "KvMetaData::Open()", 1);
    return;
  }
  pool->Open();
}

void KvMetaData::Close() {
  if (!pool) {
    KvReportError("not stored", "KvMetaData::Close()", 1);
    return;
  }
  pool->Close();
}

KvMetaDataServer::KvMetaDataServer(char const *name_, long budget_)
    : name(strdup(name_ ? name_ : "")), budget(budget_) {
  if (!name)
    KvReportError("out of memory", "KvMetaDataServer::KvMetaDataServer()", 1);
}

KvMetaDataServer::~KvMetaDataServer() {
  for (KvMetaDataEntry *e = newest; e;) {
    KvMetaDataEntry *older = e->older;
    e->pool->entry = nullptr;
    FreeBlocks(e->pool);
    delete e;
    e = older;
  }
  newest = oldest = nullptr;
  // Blocks that outlive the server are left unstored.
  for (long i = 0; i < blocks.GetSize(); i++)
    blocks[i]->pool = nullptr;
  for (long i = 0; i < pools.GetSize(); i++)
    delete pools[i];
  std::free(name);
}

KvMetaDataPool::KvMetaDataPool(KvMetaDataServer *server_, int64_t offset_)
    : server(server_), offset(offset_) {}

void KvMetaDataPool::Open() {
  lock.Lock();
  openCount++;
  KvMetaDataServer *s = server;
  if (entry) {
    if (s->newest != entry) {
      Unlink(s, entry);
      LinkNewest(s, entry);
    }
    lock.UnLock();
    return;
  }
  int64_t total;
  if (__builtin_add_overflow(s->resident, size, &total)) {
    lock.UnLock();
    KvReportError("size overflow", "KvMetaDataPool::Open()", 1);
    return;
  }
  {
    KvFileIOBStream stream(s->name, "rb");
    // One seek to the pool's start; another only past the bytes of a block
    // that has gone.
    bool placed = false;
    for (long i = 0; i < blocks.GetSize(); i++) {
      if (!blocks[i]) {
        placed = false;
        continue;
      }
      if (!placed)
        stream.Seek((long)starts[i]);
      blocks[i]->Load(&stream);
      placed = true;
    }
    s->resident = total;
    // Evict the least recently opened pools that nobody has open.
    for (KvMetaDataEntry *e = s->oldest; e && s->resident > s->budget;) {
      KvMetaDataEntry *newer = e->newer;
      KvMetaDataPool *p = e->pool;
      if (p->openCount == 0) {
        s->resident -= p->size;
        p->entry = nullptr;
        FreeBlocks(p);
        Unlink(s, e);
        delete e;
      }
      e = newer;
    }
    entry = new KvMetaDataEntry;
    entry->pool = this;
    LinkNewest(s, entry);
  }
  lock.UnLock();
}

void KvMetaDataPool::Close() { openCount--; }
