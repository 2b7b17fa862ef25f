// Paged data blocks: large data that need not stay in memory.  A block
// (derived from KvMetaData) writes its data in Save, reads exactly that back
// in Load and releases it in Free.  A KvMetaDataServer owns one paging file
// and a byte budget: Store appends a block's data to the file once and files
// the block in a pool of about 100000 bytes; Open loads the block's whole
// pool when it is not resident and then evicts the least recently opened
// pools nobody has open until the resident total is within the budget.
//
// Each pool starts at the file's length when its first block is stored, so
// a file that already holds data is never misread.  The server frees its
// pools when destroyed and leaves the file to its owner.  A block destroyed
// before its server takes itself out of its pool and the server's table (its
// bytes stay in the file and are skipped); a block that outlives its server
// is left unstored.
#ifndef VADODURIV_FOUNDATION_PAGED_DATA_H
#define VADODURIV_FOUNDATION_PAGED_DATA_H

#include <cstdint>

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/stream.h"

class KvMetaDataPool;
class KvMetaDataServer;

class KvMetaData {
 public:
  KvMetaDataPool *pool = nullptr;  // null until stored

  KvMetaData() = default;
  // Takes the block out of its pool and its server's table.
  virtual ~KvMetaData();
  KvMetaData(const KvMetaData &) = delete;
  KvMetaData &operator=(const KvMetaData &) = delete;

  // Appends the block's data to the server's file, once.
  void Store(KvMetaDataServer *server);
  // Opens or closes the block's whole pool.
  void Open();
  void Close();

  virtual void Load(KvIBStream *stream);
  virtual void Save(KvOBStream *stream) const;
  virtual void Free();
};

// One entry of the server's list of resident pools, newest to oldest.
struct KvMetaDataEntry {
  KvMetaDataEntry *newer = nullptr;
  KvMetaDataEntry *older = nullptr;
  KvMetaDataPool *pool = nullptr;
};

class KvMetaDataServer {
 public:
  char *name;
  KvMetaDataEntry *newest = nullptr;
  KvMetaDataEntry *oldest = nullptr;
  int64_t resident = 0;  // bytes of file data of the resident pools
  long budget;
  KvMetaDataPool *current = nullptr;  // receives the next stored block
  KvPointerArray<KvMetaData *> blocks{0};
  KvPointerArray<KvMetaDataPool *> pools{0};

  // The paging file's name (copied) and the resident byte budget.
  KvMetaDataServer(char const *name, long budget);
  ~KvMetaDataServer();
  KvMetaDataServer(const KvMetaDataServer &) = delete;
  KvMetaDataServer &operator=(const KvMetaDataServer &) = delete;
};

class KvMetaDataPool {
 public:
  KvMetaDataServer *server;
  KvPointerArray<KvMetaData *> blocks{10};
  int64_t offset;    // position of the pool's first byte in the file
  int64_t size = 0;  // bytes its blocks occupy in the file
  int openCount = 0;
  KvMetaDataEntry *entry = nullptr;  // null while not resident
  KvMutex lock;
  // File position of each block of the table, in table order; a block that
  // has gone leaves its slot (null) and its bytes behind.
  KvPrimitiveArray<int64_t> starts{10};

  KvMetaDataPool(KvMetaDataServer *server, int64_t offset);
  KvMetaDataPool(const KvMetaDataPool &) = delete;
  KvMetaDataPool &operator=(const KvMetaDataPool &) = delete;

  // Makes the pool resident and the most recently opened, counts the
  // opening and evicts other pools down to the budget.
  void Open();
  // Counts a closing; the pool stays resident until evicted.
  void Close();
};

#endif
