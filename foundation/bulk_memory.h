// Large blocks for a build's scratch lists and node pools.  A page touched
// for the first time is costly (far more than the bytes in it are to
// write), so a block of a megabyte or more is aligned to 2 MiB and, where
// the system offers it, marked for backing by huge pages.  The contents of
// a new block are unspecified.
#ifndef VADODURIV_FOUNDATION_BULK_MEMORY_H
#define VADODURIV_FOUNDATION_BULK_MEMORY_H

#include <cstddef>
#include <new>

// A block of at least n bytes aligned for any scalar, or nullptr when the
// memory is not there.  KvBulkFree releases it (nullptr is ignored).
void *KvBulkAllocate(size_t n);
void KvBulkFree(void *p);

// A pool that hands out pieces of growing blocks and releases them all at
// once when it is destroyed (the pieces' destructors are not run).
class KvBulkPool {
 public:
  // first: the size of the first block in bytes (later blocks double).
  explicit KvBulkPool(size_t first) : next_(first < 4096 ? 4096 : first) {}
  ~KvBulkPool();
  KvBulkPool(const KvBulkPool &) = delete;
  KvBulkPool &operator=(const KvBulkPool &) = delete;

  // n bytes aligned to align (a power of two, at most 16); nullptr when
  // the memory is not there.
  void *Take(size_t n, size_t align) {
    size_t at = (used_ + align - 1) & ~(align - 1);
    if (!block_ || at + n > size_) {
      if (!Grow(n + align))
        return nullptr;
      at = (used_ + align - 1) & ~(align - 1);
    }
    used_ = at + n;
    return block_ + at;
  }

 private:
  bool Grow(size_t n);

  char *block_ = nullptr;  // the newest block; its first bytes link the one before
  size_t used_ = 0, size_ = 0, next_;
};

// An allocator for standard containers that takes its storage from
// KvBulkAllocate (for large working arrays).
template <class T>
struct KvBulkAllocator {
  using value_type = T;
  KvBulkAllocator() = default;
  template <class U>
  KvBulkAllocator(const KvBulkAllocator<U> &) {}
  T *allocate(size_t n) {
    if (n > ~size_t(0) / sizeof(T))
      throw std::bad_alloc();
    void *p = KvBulkAllocate(n * sizeof(T));
    if (!p)
      throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t) { KvBulkFree(p); }
  template <class U>
  bool operator==(const KvBulkAllocator<U> &) const {
    return true;
  }
  template <class U>
  bool operator!=(const KvBulkAllocator<U> &) const {
    return false;
  }
};

#endif
