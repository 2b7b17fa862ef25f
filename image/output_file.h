// Opening the output image files (KVT and TGA) for a new image.  A render
// writes the same file again for every frame: an existing regular file of
// the very size the new image needs is kept and its pixel bytes given
// zeros by writes, rather than cut to nothing and extended again, so that
// the system keeps the file's cached pages instead of dropping them and
// making fresh ones as the buckets reach them.  The file reads the same
// either way: the new header, zeros, and what the writer puts in.
#ifndef VADODURIV_IMAGE_OUTPUT_FILE_H
#define VADODURIV_IMAGE_OUTPUT_FILE_H

#include <cstddef>

#include "foundation/output_guard.h"  // KvOutputGuard, KvOutputHold

// How KvOpenOutput left the file.
enum class KvOutputStart {
  kFailed,  // not opened, or not cut (descriptor closed)
  kEmpty,   // empty (cut as by O_TRUNC, or made), or not a regular file
  kZeroed,  // kept at `size` bytes, with zeros over [zeroFrom, zeroTo)
};

// Opens (creating it, mode 0666) `name` for writing, O_WRONLY or O_RDWR as
// `accessMode` says, without following a link where the name must not be
// one.  A regular file of exactly `size` bytes is kept, with zeros written
// over [zeroFrom, zeroTo); another regular file (or that one, when the
// zeros cannot be written) is cut to nothing; any other kind of file is
// left as it is.  fd is -1 when it fails.
KvOutputStart KvOpenOutput(const char *name, int accessMode, long long size, long long zeroFrom,
                           long long zeroTo, int &fd);

// Writes n bytes from p at offset `at` of the open file, again after an
// interrupted write; false when a write fails or writes nothing.
bool KvWriteAt(int fd, const void *p, size_t n, long long at);

// Writes zeros over [from, to) of the open file, as KvWriteAt does.
bool KvWriteZeros(int fd, long long from, long long to);

#endif
