// Large blocks aligned for huge pages, and the pool built on them.
#include "foundation/bulk_memory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr size_t kLarge = size_t(1) << 20;
constexpr size_t kHuge = size_t(2) << 20;

}  // namespace

void *KvBulkAllocate(size_t n) {
  if (n < kLarge)
    return std::malloc(n ? n : 1);
  if (n > ~size_t(0) - kHuge)
    return nullptr;
  const size_t size = (n + kHuge - 1) & ~(kHuge - 1);
  void *p = std::aligned_alloc(kHuge, size);
#ifdef MADV_HUGEPAGE
  // Only a hint: without it the block is used as it is.
  if (p)
    madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

void KvBulkFree(void *p) { std::free(p); }

KvBulkPool::~KvBulkPool() {
  while (block_) {
    char *before = *reinterpret_cast<char **>(block_);
    KvBulkFree(block_);
    block_ = before;
  }
}

bool KvBulkPool::Grow(size_t n) {
  const size_t link = 64;  // room for the link, keeping the pieces aligned
  size_t size = next_;
  while (size < n + link)
    size *= 2;
  char *b = static_cast<char *>(KvBulkAllocate(size));
  if (!b)
    return false;
  *reinterpret_cast<char **>(b) = block_;
  block_ = b;
  used_ = link;
  size_ = size;
  next_ = size * 2 > (size_t(32) << 20) ? size : size * 2;
  return true;
}
