// Bytes the heap holds for the program: the C library's count of what it
// has handed out, or the sanitizer's where its allocator stands in.
#pragma once

#include <malloc.h>

#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#endif
#ifdef KV_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace kvtest {

inline size_t HeapInUse() {
#ifdef KV_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

}  // namespace kvtest
