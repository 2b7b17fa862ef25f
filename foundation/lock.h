// Locks and thread entry points of a single-threaded library.  KvMutex and
// the thread calls are stand-ins: every operation succeeds at once.
// KvStreamLocker brackets each message written to stderr.  KvProcessLock is
// the one real lock: the renderer keeps process-wide state (working arrays,
// tables filled on first use, counters, the C library's rand() generator,
// the lists of registered resources), so every entry point that can reach
// that state holds it, and a second thread waits for the first.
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

// Holds the process-wide library lock from construction to destruction.
// The lock is recursive (an entry point may call another, a render may
// build), so it is taken once per call of an entry point, never per ray.
// A thread that ends the process while it holds the lock (a fault through
// the default handler) leaves it held: the others stay waiting until the
// process has ended.  A child made by fork while no thread was inside the
// library uses it as the parent did; in a child made while a thread was
// inside it (a render on another thread), whose state that thread left half
// changed, taking the lock reports the fault "the library cannot be used in
// this process" and ends the child with status 1 at once, with no release
// of resources, which are the parent's.
class KvProcessLock {
 public:
  KvProcessLock();
  ~KvProcessLock();
  KvProcessLock(const KvProcessLock &) = delete;
  KvProcessLock &operator=(const KvProcessLock &) = delete;
};

// The process lock taken only when it is free (or the calling thread's
// already): Held() says whether it was.  Never waits, and never ends a child
// forked while a thread was inside the library: it is not held there.
class KvProcessLockIfFree {
 public:
  KvProcessLockIfFree();
  ~KvProcessLockIfFree();
  KvProcessLockIfFree(const KvProcessLockIfFree &) = delete;
  KvProcessLockIfFree &operator=(const KvProcessLockIfFree &) = delete;
  bool Held() const { return held_; }

 private:
  bool held_;
};

// True in a child made by fork while a thread was inside the library: the
// library refuses every call there (see KvProcessLock).
bool KvForkedInsideLibrary();

// True while the calling thread holds the process lock.
bool KvInsideLibrary();
