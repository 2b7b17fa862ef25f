// The memory a heap block really takes, for budgets that must bound what
// the process holds rather than what its records declare.
#ifndef VADODURIV_FOUNDATION_HEAP_BYTES_H
#define VADODURIV_FOUNDATION_HEAP_BYTES_H

#include <cstddef>

// Bytes a request of n bytes takes from the C allocator: the request plus
// the allocator's header word, rounded up to its alignment of two words,
// and no less than its smallest block of four words.  (Large blocks are
// mapped in whole pages instead; the difference is a small fraction of
// them.)
constexpr long KvHeapBytes(size_t n) {
  const size_t word = sizeof(size_t), align = 2 * word, smallest = 4 * word;
  size_t block = (n + word + align - 1) / align * align;
  return (long)(block < smallest ? smallest : block);
}

#endif
