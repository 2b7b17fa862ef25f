// Resources that must not outlive a fatal error register themselves here;
// KvFreeResources deletes all of them before the process ends.
#pragma once

class KvResourceHandler {
 public:
  KvResourceHandler();
  virtual ~KvResourceHandler();

  KvResourceHandler(const KvResourceHandler &) = delete;
  KvResourceHandler &operator=(const KvResourceHandler &) = delete;

 private:
  friend void KvFreeResources();
  friend long KvResourceCount();
  KvResourceHandler *prev_;  // registered after this one, nearer the head
  KvResourceHandler *next_;  // registered before this one
};

// Deletes every registered handler, newest first.  A call made while another
// is running (from a handler's destructor) returns at once.
void KvFreeResources();

// Number of handlers currently registered.
long KvResourceCount();

// True while KvFreeResources is deleting handlers.
bool KvFreeingResources();
