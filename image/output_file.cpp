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

bool WriteZeros(int fd, long long from, long long to) {
  while (from < to) {
    const long long left = to - from;
    const size_t n =
        left < static_cast<long long>(sizeof zeros) ? static_cast<size_t>(left) : sizeof zeros;
    ssize_t k = pwrite(fd, zeros, n, static_cast<off_t>(from));
    if (k < 0 && errno == EINTR)
      continue;
    if (k <= 0)
      return false;
    from += k;
  }
  return true;
}

}  // namespace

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
  if (known && st.st_size == size && size > 0 && WriteZeros(fd, zeroFrom, zeroTo))
    return KvOutputStart::kZeroed;
  if ((known && st.st_size == 0) || ftruncate(fd, 0) == 0)
    return KvOutputStart::kEmpty;
  close(fd);
  fd = -1;
  return KvOutputStart::kFailed;
}
