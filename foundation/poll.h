// The library's long loops (pixels, photons, depth-map cells) look now and
// then whether their caller wants the work stopped: KvPoll counts down a
// few steps, then reads a coarse clock, and once every kKvPollInterval
// seconds asks the hook a caller installed.  A hook that answers true ends
// the work by throwing KvInterrupted from the loop; the entry point's own
// frames unwind, and what the call had under way is left registered as
// work under way (foundation/resource.h) for the caller to delete, as it
// deletes a fault's.  Without a hook KvPoll is a load and a branch.
#pragma once

#include <atomic>

// Thrown by KvPoll when the hook asks for the work to stop.
struct KvInterrupted {};

// Asked from the thread doing the work, holding the process lock; true
// stops the work.
typedef bool (*KvPollHook)();

// Installs (or, with null, removes) the process's hook; it is asked at the
// next step of a loop, then every kKvPollInterval seconds.
void KvSetPollHook(KvPollHook hook);

// The process lock (foundation/lock.h) taken by a caller that may be asked
// to stop while another thread holds it: the wait asks `hook` every
// kKvPollInterval seconds, and throws KvInterrupted, without the lock, when
// it answers true.  Held, it is the same lock as KvProcessLock's.
class KvPolledProcessLock {
 public:
  explicit KvPolledProcessLock(KvPollHook hook);
  ~KvPolledProcessLock();
  KvPolledProcessLock(const KvPolledProcessLock &) = delete;
  KvPolledProcessLock &operator=(const KvPolledProcessLock &) = delete;
};

// Held by a render or a photon pass, whose draws of the C library's rand()
// move the generator on: work that ends leaves the generator where its
// draws left it.  Work stopped by KvInterrupted leaves a mark among the
// work under way; deleting it (KvFreeCutShortWork) starts the generator
// again from the state a process starts with (srand(1)), so that what is
// rendered after the clean-up is what a fresh process renders, however far
// the stopped work got.
class KvRandomDraws {
 public:
  KvRandomDraws();
  ~KvRandomDraws();
  KvRandomDraws(const KvRandomDraws &) = delete;
  KvRandomDraws &operator=(const KvRandomDraws &) = delete;

  struct Mark;

 private:
  Mark *mark;
  int unwinding;
};

// Seconds between two calls of the hook while work goes on.
constexpr double kKvPollInterval = 0.02;

namespace kv_poll {
extern std::atomic<KvPollHook> hook;
// Steps left before the clock is read again; only the thread holding the
// process lock counts.
extern long countdown;
extern double last;
void Now();
}  // namespace kv_poll

// One step of a long loop.
inline void KvPoll() {
  if (kv_poll::hook.load(std::memory_order_relaxed) != nullptr && --kv_poll::countdown <= 0)
    kv_poll::Now();
}
