// Opening the output image files.
#include "image/output_file.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "scene/scene_path.h"

namespace {

// Never written: its pages all read from the system's one page of zeros,
// which stays in the cache however much of it a write reads.
unsigned char zeros[size_t(1) << 20];

}  // namespace

bool KvWriteAt(int fd, const void *p, size_t n, long long at) {
  const unsigned char *q = static_cast<const unsigned char *>(p);
  while (n > 0) {
    ssize_t k = pwrite(fd, q, n, static_cast<off_t>(at));
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      return false;
    q += k;
    n -= static_cast<size_t>(k);
    at += k;
  }
  return true;
}

bool KvWriteZeros(int fd, long long from, long long to) {
  while (from < to) {
    const long long left = to - from;
    const size_t n =
        left < static_cast<long long>(sizeof zeros) ? static_cast<size_t>(left) : sizeof zeros;
    if (!KvWriteAt(fd, zeros, n, from))
      return false;
    from += static_cast<long long>(n);
  }
  return true;
}

KvOutputStart KvOpenOutput(const char *name, int accessMode, long long size, long long zeroFrom,
                           long long zeroTo, int &fd) {
  fd = open(name, accessMode | O_CREAT | O_CLOEXEC | KvOutputOpenFlags(name), 0666);
  if (fd < 0)
    return KvOutputStart::kFailed;
  struct stat st;
  const bool known = fstat(fd, &st) == 0;
  // Cutting applies to regular files only (as O_TRUNC would).
  if (known && !S_ISREG(st.st_mode))
    return KvOutputStart::kEmpty;
  if (known && st.st_size == size && size > 0 && KvWriteZeros(fd, zeroFrom, zeroTo))
    return KvOutputStart::kZeroed;
  if ((known && st.st_size == 0) || ftruncate(fd, 0) == 0)
    return KvOutputStart::kEmpty;
  close(fd);
  fd = -1;
  return KvOutputStart::kFailed;
}
