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

// Work one call of a routine has under way (the scene it builds from
// outside bytes, the message it is reading), which the routine deletes at
// its end.  A fault ends the process, and the work with it.  A process that
// goes on past a fault (a fuzzing runner whose exit returns to it) deletes
// what the cut-short calls left with KvFreeCutShortWork.  A fault that
// releases the registered resources forgets the work registered so far:
// that work held some of them and can no longer be deleted.
class KvCutShortWork {
 public:
  KvCutShortWork();
  virtual ~KvCutShortWork();

  KvCutShortWork(const KvCutShortWork &) = delete;
  KvCutShortWork &operator=(const KvCutShortWork &) = delete;

 private:
  friend void KvFreeCutShortWork();
  friend void KvFreeResources();
  KvCutShortWork *prev_;  // registered after this one, nearer the head
  KvCutShortWork *next_;  // registered before this one
};

// Deletes every registered piece of work, newest first.
void KvFreeCutShortWork();
