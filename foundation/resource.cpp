// The registry of resource handlers released before a fatal exit, and of
// the work under way that a process going on past a fault deletes.  Both
// lists are the process's: their changes hold the process-wide lock.
#include "foundation/resource.h"

#include "foundation/lock.h"

namespace {
KvResourceHandler *g_head = nullptr;
bool g_freeing = false;
KvCutShortWork *g_workHead = nullptr;
// The work a release of the resources forgot: kept where it can be found,
// since it is not deleted.
KvCutShortWork *g_forgottenHead = nullptr;
}  // namespace

KvResourceHandler::KvResourceHandler() : prev_(nullptr), next_(nullptr) {
  KvProcessLock hold;
  next_ = g_head;
  if (g_head)
    g_head->prev_ = this;
  g_head = this;
}

KvResourceHandler::~KvResourceHandler() {
  KvProcessLock hold;
  if (prev_)
    prev_->next_ = next_;
  else if (g_head == this)
    g_head = next_;
  if (next_)
    next_->prev_ = prev_;
  prev_ = next_ = nullptr;
}

void KvFreeResources() {
  KvProcessLock hold;
  if (g_freeing)
    return;
  g_freeing = true;
  // Always delete the current head: a destructor may delete other handlers
  // itself, so a remembered successor could already be gone.
  while (g_head)
    delete g_head;
  // The work under way held some of what was just released: it joins the
  // forgotten work.
  if (KvCutShortWork *last = g_workHead) {
    while (last->next_)
      last = last->next_;
    last->next_ = g_forgottenHead;
    if (g_forgottenHead)
      g_forgottenHead->prev_ = last;
    g_forgottenHead = g_workHead;
    g_workHead = nullptr;
  }
  g_freeing = false;
}

long KvResourceCount() {
  KvProcessLock hold;
  long n = 0;
  for (KvResourceHandler *h = g_head; h; h = h->next_)
    n++;
  return n;
}

bool KvFreeingResources() { return g_freeing; }

KvCutShortWork::KvCutShortWork() : prev_(nullptr), next_(nullptr) {
  KvProcessLock hold;
  next_ = g_workHead;
  if (g_workHead)
    g_workHead->prev_ = this;
  g_workHead = this;
}

KvCutShortWork::~KvCutShortWork() {
  KvProcessLock hold;
  if (prev_)
    prev_->next_ = next_;
  else if (g_workHead == this)
    g_workHead = next_;
  else if (g_forgottenHead == this)
    g_forgottenHead = next_;
  if (next_)
    next_->prev_ = prev_;
  prev_ = next_ = nullptr;
}

void KvFreeCutShortWork() {
  KvProcessLock hold;
  // Always the current head (a destructor may delete other work itself),
  // out of the list before it is deleted: a deletion that a fault cuts short
  // is not begun again.
  while (KvCutShortWork *work = g_workHead) {
    g_workHead = work->next_;
    if (g_workHead)
      g_workHead->prev_ = nullptr;
    work->prev_ = work->next_ = nullptr;
    delete work;
  }
}
