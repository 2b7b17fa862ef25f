// Outputs under way: the records a fault's clean-up deletes, and the holds
// of work that writes several outputs under the same names.
#include "foundation/output_guard.h"

#include <climits>
#include <set>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "foundation/lock.h"
#include "foundation/resource.h"

// The record of an output under way.  It is both a resource released before
// a fatal exit and work under way, so that every clean-up after a fault
// deletes it; deleting it removes the file unless it is kept.  A guard finds
// its record through the set of records by address and serial: a record
// deleted by a clean-up never writes into its guard, which a fault may have
// left behind with the frames it skipped.
struct KvOutputGuard::Record : KvResourceHandler, KvCutShortWork {
  Record();
  ~Record() override;
  std::string path;  // absolute, so that a change of directory does not matter
  dev_t dev = 0;
  ino_t ino = 0;
  pid_t pid = 0;
  bool keep = false;
  unsigned long serial = 0;
  // The hold the output was begun under (its serial, 0 for none), whether
  // its guard has kept it meanwhile, and the hold's descriptor on the file.
  unsigned long hold = 0;
  bool held = false;
  int heldFd = -1;
};

// A live hold.  It is both a resource and work under way, so that a
// clean-up after a fault (which deletes the outputs it holds as well) ends
// it also when the frames of its KvOutputHold were skipped.
struct KvOutputHold::State : KvResourceHandler, KvCutShortWork {
  State();
  ~State() override;
  State *outer = nullptr;  // the hold it was made under
  unsigned long serial = 0;
  pid_t pid = 0;
};

namespace {

std::set<KvOutputGuard::Record *> &Records() {
  static std::set<KvOutputGuard::Record *> *records = new std::set<KvOutputGuard::Record *>;
  return *records;
}
unsigned long g_serials = 0;

// The innermost live hold; the rest follow through `outer`.
KvOutputHold::State *g_holds = nullptr;

// The innermost hold made by this process (a child made by fork has its
// parent's too), or null.
KvOutputHold::State *CurrentHold() {
  for (KvOutputHold::State *h = g_holds; h; h = h->outer)
    if (h->pid == getpid())
      return h;
  return nullptr;
}

bool HoldLives(unsigned long serial) {
  for (KvOutputHold::State *h = g_holds; h; h = h->outer)
    if (h->serial == serial)
      return true;
  return false;
}

}  // namespace

KvOutputGuard::Record::Record() {
  KvProcessLock hold;
  serial = ++g_serials;
  Records().insert(this);
}

KvOutputGuard::Record::~Record() {
  KvProcessLock hold;
  Records().erase(this);
  struct stat st;
  if (!keep && pid == getpid() && stat(path.c_str(), &st) == 0 && st.st_dev == dev &&
      st.st_ino == ino)
    unlink(path.c_str());
  // Closed only once the name is gone: the file is never without one.
  if (heldFd >= 0)
    close(heldFd);
}

KvOutputHold::State::State() {
  KvProcessLock hold;
  serial = ++g_serials;
  pid = getpid();
  outer = g_holds;
  g_holds = this;
}

KvOutputHold::State::~State() {
  KvProcessLock hold;
  for (State **h = &g_holds; *h; h = &(*h)->outer)
    if (*h == this) {
      *h = outer;
      break;
    }
}

KvOutputHold::KvOutputHold() {
  KvProcessLock hold;
  state = new State;
  serial = state->serial;
}

void KvOutputHold::Keep() { End(true); }

void KvOutputHold::Drop() { End(false); }

void KvOutputHold::End(bool keep) {
  KvProcessLock hold;
  // Ended already, or by a clean-up (which deleted its outputs too).
  if (!state || !HoldLives(serial)) {
    state = nullptr;
    return;
  }
  std::vector<KvOutputGuard::Record *> mine;
  for (KvOutputGuard::Record *r : Records())
    if (r->hold == serial)
      mine.push_back(r);
  for (KvOutputGuard::Record *r : mine) {
    if (r->held) {
      r->keep = keep;
      delete r;
      continue;
    }
    // Still under way in its guard, which decides alone from here on.
    r->hold = 0;
    if (r->heldFd >= 0)
      close(r->heldFd);
    r->heldFd = -1;
  }
  delete state;
  state = nullptr;
}

KvOutputGuard::Record *KvOutputGuard::Live() const {
  if (!record)
    return nullptr;
  auto it = Records().find(record);
  return it != Records().end() && (*it)->serial == serial ? record : nullptr;
}

void KvOutputGuard::Begin(const char *name, int fd) {
  struct stat st;
  if (!name || !*name || (fd >= 0 ? fstat(fd, &st) : stat(name, &st)) != 0 ||
      !S_ISREG(st.st_mode) || st.st_nlink == 0)
    return;
  KvProcessLock hold;
  if (Record *r = Live())
    if (r->dev == st.st_dev && r->ino == st.st_ino)
      return;
  Keep();
  std::string path = name;
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
      return;
    path = std::string(cwd) + "/" + path;
  }
  Record *r = new Record;
  r->path = path;
  r->dev = st.st_dev;
  r->ino = st.st_ino;
  r->pid = getpid();
  // Under a hold the file gets a descriptor of its own, which stays open
  // after the writer closes its own.  (A file found by its name has none.)
  if (KvOutputHold::State *h = CurrentHold()) {
    r->hold = h->serial;
    if (fd >= 0)
      r->heldFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  }
  record = r;
  serial = r->serial;
}

void KvOutputGuard::Keep() {
  KvProcessLock hold;
  if (Record *r = Live()) {
    if (r->hold && HoldLives(r->hold)) {
      // Whole, but the hold's work goes on: it decides.
      r->held = true;
    } else {
      r->keep = true;
      delete r;
    }
  }
  record = nullptr;
}

void KvOutputGuard::Drop() {
  KvProcessLock hold;
  if (Record *r = Live())
    delete r;
  record = nullptr;
}

bool KvOutputGuard::Active() const {
  KvProcessLock hold;
  return Live() != nullptr;
}
