// The registry of resource handlers released before a fatal exit.
#include "foundation/resource.h"

namespace {
KvResourceHandler *g_head = nullptr;
bool g_freeing = false;
}  // namespace

KvResourceHandler::KvResourceHandler() : prev_(nullptr), next_(g_head) {
  if (g_head)
    g_head->prev_ = this;
  g_head = this;
}

KvResourceHandler::~KvResourceHandler() {
  if (prev_)
    prev_->next_ = next_;
  else if (g_head == this)
    g_head = next_;
  if (next_)
    next_->prev_ = prev_;
  prev_ = next_ = nullptr;
}

void KvFreeResources() {
  if (g_freeing)
    return;
  g_freeing = true;
  // Always delete the current head: a destructor may delete other handlers
  // itself, so a remembered successor could already be gone.
  while (g_head)
    delete g_head;
  g_freeing = false;
}

long KvResourceCount() {
  long n = 0;
  for (KvResourceHandler *h = g_head; h; h = h->next_)
    n++;
  return n;
}

bool KvFreeingResources() { return g_freeing; }
