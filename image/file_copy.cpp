// The output files' copies and their kept memory.
#include "image/file_copy.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace {
// The bytes mapped for copies, in use and kept.
std::atomic<size_t> mappedBytes{0};
}  // namespace

size_t KvFileCopyBytes() { return mappedBytes.load(std::memory_order_relaxed); }

void KvFileCopy::swap(KvFileCopy &other) {
  std::swap(bytes, other.bytes);
  std::swap(count, other.count);
  std::swap(room, other.room);
}

void KvFileCopy::Release() {
  if (bytes) {
    munmap(bytes, room);
    mappedBytes.fetch_sub(room, std::memory_order_relaxed);
  }
  bytes = nullptr;
  count = room = 0;
}

bool KvFileCopy::Map(size_t n) {
  Release();
  if (n == 0)
    return true;
  // Mapped on a 2 MiB boundary and offered huge pages where the system
  // gives them on request: the copy is touched a bucket at a time between
  // long stretches of rendering, and with small pages nearly every touch
  // (and the kernel's read of it in each write) missed the address cache.
  const size_t kHuge = size_t(2) << 20;
  // From 512 KiB on, the length is made whole huge pages (at most 2 MiB
  // more), so that the copy's tail is not left on small pages.
  const size_t len = n >= (size_t(1) << 19) ? (n + kHuge - 1) & ~(kHuge - 1)
                                             : (n + 4095) & ~size_t(4095);
  const size_t span = len + kHuge;
  void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return false;
  const uintptr_t first = reinterpret_cast<uintptr_t>(p);
  const uintptr_t at = (first + kHuge - 1) & ~uintptr_t(kHuge - 1);
  if (at > first)
    munmap(p, at - first);
  if (first + span > at + len)
    munmap(reinterpret_cast<void *>(at + len), first + span - (at + len));
  bytes = reinterpret_cast<unsigned char *>(at);
  count = n;
  room = len;
  mappedBytes.fetch_add(len, std::memory_order_relaxed);
#ifdef MADV_HUGEPAGE
  madvise(bytes, len, MADV_HUGEPAGE);
#endif
  // The pages are made present now, in one call where the system has it,
  // rather than by a fault each as buckets first reach them.
#ifdef MADV_POPULATE_WRITE
  if (madvise(bytes, len, MADV_POPULATE_WRITE) == 0)
    return true;
#endif
  std::memset(bytes, 0, n);
  return true;
}

namespace {

// At most a few copies: a render has one KVT and one TGA copy (and a depth
// TGA) per image, and the camera's image blocks.
constexpr int kKept = 4;

struct Kept {
  std::mutex lock;
  KvFileCopy copies[kKept];
};

// Never destroyed: files closed by static destructors at exit still give
// their copies back.
Kept &TheKept() {
  static Kept *k = new Kept;
  return *k;
}

size_t KeptBytes(const KvFileCopy *kept) {
  size_t total = 0;
  for (int i = 0; i < kKept; i++)
    total += kept[i].capacity();
  return total;
}

}  // namespace

void KvTakeFileCopy(KvFileCopy &v, size_t n) {
  if (n == 0) {
    v.clear();
    return;
  }
  if (v.capacity() < n) {
    Kept &k = TheKept();
    std::lock_guard<std::mutex> hold(k.lock);
    KvFileCopy *kept = k.copies;
    // The smallest kept copy that holds n bytes.
    int best = -1;
    for (int i = 0; i < kKept; i++)
      if (kept[i].capacity() >= n && (best < 0 || kept[i].capacity() < kept[best].capacity()))
        best = i;
    if (best >= 0) {
      v.Release();
      v.swap(kept[best]);
    }
  }
  if (v.capacity() < n) {
    // Fresh mapped memory reads as zeros.
    if (!v.Map(n))
      v.Release();
    return;
  }
  std::memset(v.bytes, 0, n);
  v.count = n;
}

void KvGiveFileCopy(KvFileCopy &v) {
  KvFileCopy mine;
  mine.swap(v);
  mine.clear();
  if (mine.capacity() == 0 || mine.capacity() > kKeptFileCopyBytes)
    return;  // freed on return
  Kept &k = TheKept();
  std::lock_guard<std::mutex> hold(k.lock);
  KvFileCopy *kept = k.copies;
  // Room is made by dropping the smallest kept copies first.
  for (;;) {
    int empty = -1, smallest = -1;
    for (int i = 0; i < kKept; i++) {
      if (kept[i].capacity() == 0) {
        if (empty < 0)
          empty = i;
      } else if (smallest < 0 || kept[i].capacity() < kept[smallest].capacity()) {
        smallest = i;
      }
    }
    if (empty >= 0 && KeptBytes(kept) + mine.capacity() <= kKeptFileCopyBytes) {
      kept[empty].swap(mine);
      return;
    }
    if (smallest < 0 || kept[smallest].capacity() >= mine.capacity())
      return;  // what is kept is as useful; this one is freed
    kept[smallest].Release();
  }
}
