// The hook asked by the library's long loops whether to stop.
#include "foundation/poll.h"

#include <cstdlib>
#include <exception>
#include <time.h>

#include "foundation/lock.h"
#include "foundation/resource.h"

namespace kv_poll {

std::atomic<KvPollHook> hook{nullptr};
long countdown = 0;

// When the hook was last asked.
double last = -1e300;

namespace {
// Steps between two reads of the clock: a pixel or a photon takes a
// microsecond or more, so the read costs next to nothing.
constexpr long kSteps = 8;

double Seconds() {
  timespec t;
#ifdef CLOCK_MONOTONIC_COARSE
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
#else
  clock_gettime(CLOCK_MONOTONIC, &t);
#endif
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}
}  // namespace

void Now() {
  countdown = kSteps;
  double now = Seconds();
  if (now - last < kKvPollInterval)
    return;
  last = now;
  KvPollHook h = hook.load(std::memory_order_acquire);
  if (h && h())
    throw KvInterrupted();
}

}  // namespace kv_poll

void KvSetPollHook(KvPollHook hook) {
  // A hook just installed is asked at the next step.
  kv_poll::countdown = 0;
  kv_poll::last = -1e300;
  kv_poll::hook.store(hook, std::memory_order_release);
}

// The mark of work under way that drew from rand(); deleted by the clean-up
// of work cut short, it seeds the generator afresh.
struct KvRandomDraws::Mark : KvCutShortWork {
  ~Mark() override {
    if (cutShort)
      std::srand(1);
  }
  bool cutShort = true;
};

KvRandomDraws::KvRandomDraws() : mark(nullptr), unwinding(std::uncaught_exceptions()) {
  KvProcessLock hold;
  mark = new Mark;
}

KvRandomDraws::~KvRandomDraws() {
  // Unwinding, the mark stays among the work under way for the caller's
  // clean-up.
  if (std::uncaught_exceptions() > unwinding)
    return;
  KvProcessLock hold;
  mark->cutShort = false;
  delete mark;
}
