// The global stream lock, the thread entry points, which start nothing, and
// the process-wide library lock.
#include "foundation/lock.h"

#include <mutex>

KvMutex KvStreamLocker;

long KvThreadCreate(long *, void *(*)(void *), void **) { return 1; }

long KvThreadJoin(long, void **) { return 1; }

namespace {

// Made on first use and never destroyed: a thread may still hold or wait for
// it while the process runs its exit handlers.
std::recursive_mutex &ProcessMutex() {
  static std::recursive_mutex *mutex = new std::recursive_mutex;
  return *mutex;
}

}  // namespace

KvProcessLock::KvProcessLock() { ProcessMutex().lock(); }

KvProcessLock::~KvProcessLock() { ProcessMutex().unlock(); }
