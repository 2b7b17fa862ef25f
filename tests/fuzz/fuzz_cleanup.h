// What an input makes, deleted also when a fault cuts the input short.
// Under libFuzzer a fault does not end the process: libfuzzer_exit.c goes
// back to the runner past the frames that would have deleted what the input
// made, and then calls KvFuzzCleanUp, before it closes the descriptors the
// input left open.  A target makes what it needs with FuzzNew (or names the
// deletion of what it makes with FuzzMade) and holds a FuzzRun, which runs
// the deletions as the input returns.  The deletions are work under way, as
// the library's routines register theirs (foundation/resource.h), and
// KvFreeCutShortWork runs both, newest first.
// Included by the target's own source only (it defines KvFuzzCleanUp).
#pragma once

#include <functional>
#include <utility>

#include "foundation/resource.h"

namespace fuzz_cleanup {

class Deletion : public KvCutShortWork {
 public:
  explicit Deletion(std::function<void()> run_) : run(std::move(run_)) {}
  ~Deletion() override { run(); }

 private:
  std::function<void()> run;
};

}  // namespace fuzz_cleanup

// Keeps the deletion of something the input being run made.
inline void FuzzMade(std::function<void()> deletion) {
  new fuzz_cleanup::Deletion(std::move(deletion));
}

// Runs the deletions kept, newest first.
inline void FuzzDone() { KvFreeCutShortWork(); }

// Called by libfuzzer_exit.c after a fault cut an input short.
extern "C" void KvFuzzCleanUp(void) { KvFreeCutShortWork(); }

// Makes a T that the input being run owns.
template <class T, class... Args>
T &FuzzNew(Args &&...args) {
  T *made = new T(std::forward<Args>(args)...);
  FuzzMade([made] { delete made; });
  return *made;
}

// Runs FuzzDone as the input returns, by whichever return.
struct FuzzRun {
  FuzzRun() = default;
  FuzzRun(const FuzzRun &) = delete;
  FuzzRun &operator=(const FuzzRun &) = delete;
  ~FuzzRun() { FuzzDone(); }
};
