// What an input makes, deleted also when a fault cuts the input short.
// Under libFuzzer a fault does not end the process: libfuzzer_exit.c goes
// back to the runner past the frames that would have deleted what the input
// made, and then calls KvFuzzCleanUp, before it closes the descriptors the
// input left open.  A target makes the library's objects it needs with
// FuzzNew, names the undoing of what it does itself (a descriptor, a file it
// wrote) with FuzzMade or FuzzFile, and holds a FuzzRun, which runs the
// deletions as the input returns.  The objects are work under way, as the
// library's routines register theirs (foundation/resource.h), and
// KvFreeCutShortWork deletes both, newest first; the first fault of a
// process releases the library's resources and forgets the work under way,
// which held some of them.  What the target did itself holds none of them
// and is always undone, after the objects, newest first.
// Included by the target's own source only (it defines KvFuzzCleanUp).
#pragma once

#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/resource.h"

namespace fuzz_cleanup {

class Deletion : public KvCutShortWork {
 public:
  explicit Deletion(std::function<void()> run_) : run(std::move(run_)) {}
  ~Deletion() override { run(); }

 private:
  std::function<void()> run;
};

// What the input being run did itself, to be undone.
inline std::vector<std::function<void()>> &Own() {
  static std::vector<std::function<void()>> own;
  return own;
}

// Deletes what the input made: the library's objects and work, then what
// it did itself, newest first.
inline void Done() {
  KvFreeCutShortWork();
  std::vector<std::function<void()>> own;
  own.swap(Own());
  for (auto undo = own.rbegin(); undo != own.rend(); ++undo)
    (*undo)();
}

}  // namespace fuzz_cleanup

// Keeps the undoing of something the input being run did itself.
inline void FuzzMade(std::function<void()> undo) { fuzz_cleanup::Own().push_back(std::move(undo)); }

// Keeps the removal of a file the input being run wrote.
inline void FuzzFile(const std::string &path) {
  FuzzMade([path] { unlink(path.c_str()); });
}

// Runs the deletions kept.
inline void FuzzDone() { fuzz_cleanup::Done(); }

// Called by libfuzzer_exit.c after a fault cut an input short.
extern "C" void KvFuzzCleanUp(void) { fuzz_cleanup::Done(); }

// Makes a T that the input being run owns.
template <class T, class... Args>
T &FuzzNew(Args &&...args) {
  T *made = new T(std::forward<Args>(args)...);
  new fuzz_cleanup::Deletion([made] { delete made; });
  return *made;
}

// Runs FuzzDone as the input returns, by whichever return.
struct FuzzRun {
  FuzzRun() = default;
  FuzzRun(const FuzzRun &) = delete;
  FuzzRun &operator=(const FuzzRun &) = delete;
  ~FuzzRun() { FuzzDone(); }
};
