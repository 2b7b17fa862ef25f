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

// An output file under way: one this process made, cut or filled with zeros
// for the image or data it is writing (the file's old content is gone by
// then), from that opening until the output is whole (under a KvOutputHold,
// below, until the hold's work is).  Should the work fail
// or a fault end it, the file is removed, so that no file that looks whole
// is left with part of its content: the work's normal path removes it on
// failure (Drop, or the guard's end unless kept), and a fault's clean-up
// removes it too, whether the fault ends the process (the resources
// released by KvFreeResources) or the process goes on past it (the work
// deleted by KvFreeCutShortWork).  Only the process that made the record
// removes the file (not a child made by fork meanwhile), and only while its
// name still leads to the very file opened.  A file that is not a regular
// file with a name (a device, a pipe, a nameless temporary file) is never
// recorded, nor is a file whose opening failed (it was left as it was).
class KvOutputGuard {
 public:
  KvOutputGuard() = default;
  // Removes the file unless it was kept.
  ~KvOutputGuard() { Drop(); }
  KvOutputGuard(const KvOutputGuard &) = delete;
  KvOutputGuard &operator=(const KvOutputGuard &) = delete;

  // Records `name`, open at fd (or, with fd -1, found by its name), as an
  // output under way; a file already recorded here stays so, another one
  // recorded before is kept.
  void Begin(const char *name, int fd = -1);
  // The output is whole: the file stays.
  void Keep();
  // The output failed: the file is removed.
  void Drop();
  bool Active() const;

  struct Record;

 private:
  Record *Live() const;
  Record *record = nullptr;
  unsigned long serial = 0;
};

// The outputs of work that writes several images, one after another, under
// the same names (a render's reduced pre-pass images, then its final one):
// the work owns those names from its first image to its last.  While a hold
// lives, an output its guard keeps (one image whole) stays an output under
// way, with a descriptor of its own on the file (so that whatever removes
// the files a process holds open for writing finds it also between two
// images), until the hold is kept: then every output it holds stays.  A
// hold that ends without being kept removes them, and so does every clean-up
// after a fault meanwhile, as for an output under way.  An output begun
// under a hold and not yet kept when the hold ends is its guard's alone
// again.  Holds nest: an output belongs to the innermost one of its process.
class KvOutputHold {
 public:
  KvOutputHold();
  // Removes the held outputs unless the hold was kept.
  ~KvOutputHold() { Drop(); }
  KvOutputHold(const KvOutputHold &) = delete;
  KvOutputHold &operator=(const KvOutputHold &) = delete;

  // The work is whole: the outputs it holds stay.
  void Keep();
  // The work failed: the outputs it holds are removed.
  void Drop();

  struct State;

 private:
  void End(bool keep);
  State *state = nullptr;
  unsigned long serial = 0;
};

// Writes n bytes from p at offset `at` of the open file, again after an
// interrupted write; false when a write fails or writes nothing.
bool KvWriteAt(int fd, const void *p, size_t n, long long at);

// Writes zeros over [from, to) of the open file, as KvWriteAt does.
bool KvWriteZeros(int fd, long long from, long long to);

#endif
