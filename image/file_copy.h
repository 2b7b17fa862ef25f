// The in-memory copies that the open output files (KVT and TGA) keep of
// their bytes, and the camera's image blocks.  A copy's memory is mapped
// with its pages made present at once (one call, instead of a fault per page
// as the copy is first filled), on huge pages where the system offers them.
// A file gives its copy back when it is closed, at the end of its image, not
// when its stage is destroyed: frames rendered one after another in one
// scene, through the same stages or new ones for each frame's file names,
// take the memory the frame before gave back, so that what a process holds
// does not grow with the frames.  What is given back is kept, within
// kKeptFileCopyBytes, for the next copy.
#ifndef VADODURIV_IMAGE_FILE_COPY_H
#define VADODURIV_IMAGE_FILE_COPY_H

#include <cstddef>

class KvFileCopy {
 public:
  KvFileCopy() : bytes(nullptr), count(0), room(0) {}
  ~KvFileCopy() { Release(); }
  KvFileCopy(const KvFileCopy &) = delete;
  KvFileCopy &operator=(const KvFileCopy &) = delete;

  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  size_t capacity() const { return room; }
  unsigned char *data() { return bytes; }
  // Empty, keeping the memory.
  void clear() { count = 0; }
  void swap(KvFileCopy &other);
  // Gives the memory back to the system.
  void Release();
  // Maps fresh memory for n bytes (zeros); false when it cannot be had.
  bool Map(size_t n);

 private:
  unsigned char *bytes;
  size_t count, room;
  friend void KvTakeFileCopy(KvFileCopy &v, size_t n);
};

// Makes v n zero bytes, on kept memory when some of it is large enough;
// v stays empty when no memory can be had (the writers then do without).
void KvTakeFileCopy(KvFileCopy &v, size_t n);

// Leaves v empty; its memory is kept for a later KvTakeFileCopy while the
// memory kept stays within kKeptFileCopyBytes (else it is freed).
void KvGiveFileCopy(KvFileCopy &v);

constexpr size_t kKeptFileCopyBytes = size_t(64) << 20;

// The bytes mapped for copies now: those in use and those kept.
size_t KvFileCopyBytes();

#endif
