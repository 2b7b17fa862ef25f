// Kept memory of the output files' copies.
#include "image/file_copy.h"

#include <mutex>

namespace {

std::mutex keptLock;
// At most a few buffers: a render keeps one KVT and one TGA copy (and a
// depth TGA) per image.
constexpr int kKept = 4;
std::vector<unsigned char> kept[kKept];

size_t KeptBytes() {
  size_t total = 0;
  for (const auto &k : kept)
    total += k.capacity();
  return total;
}

}  // namespace

void KvTakeFileCopy(std::vector<unsigned char> &v, size_t n) {
  if (v.capacity() < n) {
    std::lock_guard<std::mutex> hold(keptLock);
    // The smallest kept buffer that holds n bytes.
    int best = -1;
    for (int i = 0; i < kKept; i++)
      if (kept[i].capacity() >= n &&
          (best < 0 || kept[i].capacity() < kept[best].capacity()))
        best = i;
    if (best >= 0) {
      std::vector<unsigned char>().swap(v);
      v.swap(kept[best]);
    }
  }
  v.assign(n, 0);
}

void KvGiveFileCopy(std::vector<unsigned char> &v) {
  std::vector<unsigned char> mine;
  mine.swap(v);
  mine.clear();
  if (mine.capacity() == 0)
    return;
  std::lock_guard<std::mutex> hold(keptLock);
  // Room is made by dropping the smallest kept buffers first.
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
    if (mine.capacity() > kKeptFileCopyBytes)
      return;  // freed on return
    if (empty >= 0 && KeptBytes() + mine.capacity() <= kKeptFileCopyBytes) {
      kept[empty].swap(mine);
      return;
    }
    if (smallest < 0 || kept[smallest].capacity() >= mine.capacity())
      return;  // what is kept is as useful; this one is freed
    std::vector<unsigned char>().swap(kept[smallest]);
  }
}
