// Outputs under way: files this process made or cut for what it writes,
// removed when the work fails or a fault ends it, so that no file that looks
// whole is left with part of its content.  The image files
// (image/output_file.h), the data files the renderer writes and the file
// streams opened to write (foundation/file_stream.h) are guarded so.
#pragma once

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
