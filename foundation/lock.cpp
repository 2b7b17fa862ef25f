// The global stream lock, the thread entry points, which start nothing, and
// the process-wide library lock with what a fork does to it.
#include "foundation/lock.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "foundation/poll.h"

KvMutex KvStreamLocker;

long KvThreadCreate(long *, void *(*)(void *), void **) { return 1; }

long KvThreadJoin(long, void **) { return 1; }

namespace {

// The process lock: a mutex with its owner and depth, so that a forked
// child can tell whether a thread was inside the library when it was made.
// Made on first use and never destroyed: a thread may still hold or wait
// for it while the process runs its exit handlers.
struct ProcessLockState {
  std::timed_mutex *mutex = new std::timed_mutex;
  std::atomic<bool> owned{false};
  std::atomic<pthread_t> owner{};
  long depth = 0;
  // Set in a child forked while a thread was inside the library.
  std::atomic<bool> forkedInside{false};
  // The mutex a child replaced, held by a thread it does not have: kept
  // where it can be found, since it cannot be destroyed.
  std::timed_mutex *abandoned = nullptr;
};

void InChild();

ProcessLockState &State() {
  static ProcessLockState *state = [] {
    ProcessLockState *s = new ProcessLockState;
    pthread_atfork(nullptr, nullptr, InChild);
    return s;
  }();
  return *state;
}

bool OwnedByCaller(ProcessLockState &s) {
  return s.owned.load(std::memory_order_acquire) &&
         pthread_equal(s.owner.load(std::memory_order_relaxed), pthread_self());
}

// The child of a fork has only the thread that forked.  A lock held by
// another thread would never be released, and what that thread was
// changing (working arrays, tables, the lists of resources) is half done:
// the child's calls are refused.  A lock held by the forking thread itself
// stays as it is (that thread goes on and releases it), but the library is
// refused after it too: its work under way belongs to the parent.  A lock
// nobody held is kept, unless a thread was between taking the mutex and
// noting itself the owner: then it is made again.
void InChild() {
  ProcessLockState &s = State();
  if (s.owned.load(std::memory_order_acquire)) {
    s.forkedInside.store(true, std::memory_order_release);
    if (OwnedByCaller(s))
      return;
  } else if (s.mutex->try_lock()) {
    s.mutex->unlock();
    return;
  }
  s.abandoned = s.mutex;
  s.mutex = new std::timed_mutex;
  s.owned.store(false, std::memory_order_release);
  s.depth = 0;
}

void Refuse() {
  static const char text[] =
      "\nError (KvFault):\nKvProcessLock()\nthe library cannot be used in this process: it was "
      "forked while a thread was inside the library\n\n";
  ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
  _exit(1);
}

void Own(ProcessLockState &s) {
  s.owner.store(pthread_self(), std::memory_order_relaxed);
  s.owned.store(true, std::memory_order_release);
  s.depth = 1;
}

// Takes the lock, asking `hook` (when given) while another thread holds it.
void Take(KvPollHook hook) {
  ProcessLockState &s = State();
  if (OwnedByCaller(s)) {
    ++s.depth;
    return;
  }
  if (s.forkedInside.load(std::memory_order_acquire))
    Refuse();
  if (!hook)
    s.mutex->lock();
  else
    while (!s.mutex->try_lock_for(std::chrono::duration<double>(kKvPollInterval)))
      if (hook())
        throw KvInterrupted();
  Own(s);
}

// Takes the lock when that needs no wait; false when it was not taken.
bool TakeIfFree() {
  ProcessLockState &s = State();
  if (OwnedByCaller(s)) {
    ++s.depth;
    return true;
  }
  if (s.forkedInside.load(std::memory_order_acquire) || !s.mutex->try_lock())
    return false;
  Own(s);
  return true;
}

void Release() {
  ProcessLockState &s = State();
  if (--s.depth > 0)
    return;
  s.owned.store(false, std::memory_order_release);
  s.mutex->unlock();
}

}  // namespace

KvProcessLock::KvProcessLock() { Take(nullptr); }

KvProcessLock::~KvProcessLock() { Release(); }

KvProcessLockIfFree::KvProcessLockIfFree() : held_(TakeIfFree()) {}

KvProcessLockIfFree::~KvProcessLockIfFree() {
  if (held_)
    Release();
}

KvPolledProcessLock::KvPolledProcessLock(KvPollHook hook) { Take(hook); }

KvPolledProcessLock::~KvPolledProcessLock() { Release(); }

bool KvForkedInsideLibrary() {
  return State().forkedInside.load(std::memory_order_acquire);
}

bool KvInsideLibrary() { return OwnedByCaller(State()); }
