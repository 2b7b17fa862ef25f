// Locks and thread entry points of a single-threaded library: every operation
// succeeds at once.  KvStreamLocker brackets each message written to stderr.
#pragma once

class KvMutexAttribute {
 public:
  KvMutexAttribute() {}
  ~KvMutexAttribute() {}
  long GetKind(long &) { return 1; }
  long SetKind(long) { return 1; }
};

class KvMutex {
 public:
  KvMutex() {}
  explicit KvMutex(KvMutexAttribute &) {}
  ~KvMutex() {}
  long Lock() { return 1; }
  long TryLock() { return 1; }
  long UnLock() { return 1; }
};

extern KvMutex KvStreamLocker;

long KvThreadCreate(long *id, void *(*entry)(void *), void **arg);
long KvThreadJoin(long id, void **result);
