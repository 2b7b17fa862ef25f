// TGA image files: reading uncompressed and run-length-encoded true colour
// (types 2 and 10, 16/24/32 bits, either row order, rows stored from either
// end) and writing type 2 at
// 24 bits, or 32 with alpha, with the version 2.0 extension area and footer.
#ifndef VADODURIV_IMAGE_TGA_H
#define VADODURIV_IMAGE_TGA_H

#include <vector>

#include "image/file_copy.h"
#include "image/output_file.h"

class KvTGALoader {
 public:
  virtual ~KvTGALoader() {}
  virtual unsigned char SetFormat(unsigned short, unsigned short, unsigned char, unsigned char) {
    return 1;
  }
  virtual void SetCPixel(long, long, unsigned char, unsigned char, unsigned char) {}
  virtual void SetAPixel(long, long, unsigned char) {}
  virtual void OnError() {}
};

class KvTGASaver {
 public:
  virtual ~KvTGASaver() {}
  virtual unsigned char HasCChannel() const = 0;
  virtual unsigned char HasAChannel() const = 0;
  virtual unsigned short GetWidth() const = 0;
  virtual unsigned short GetHeight() const = 0;
  virtual void GetCPixel(long, long, unsigned char &, unsigned char &, unsigned char &) const {}
  virtual void GetAPixel(long, long, unsigned char &) const {}
};

unsigned char KvLoadTGAHeader(const char *name, unsigned short *w, unsigned short *h,
                              unsigned char *c, unsigned char *a);
unsigned char KvLoadTGABlock(const char *name, KvTGALoader *loader, long x, long y,
                             unsigned short w, unsigned short h);
unsigned char KvLoadTGA(const char *name, KvTGALoader *loader);
// True when `name` opens and starts with a TGA header of a kind this reader
// takes (its pixels unchecked); reports nothing.
bool KvIsTGAFile(const char *name);
unsigned char KvSaveTGAHeader(const char *name, unsigned short w, unsigned short h, unsigned char c,
                              unsigned char a);
unsigned char KvSaveTGAHeader(const char *name, const KvTGASaver *saver);
unsigned char KvSaveTGABlock(const char *name, const KvTGASaver *saver, long x, long y,
                             unsigned short w, unsigned short h);
unsigned char KvSaveTGA(const char *name, const KvTGASaver *saver);

// A TGA file kept open while one image is written into it: made once with
// its header, zero pixels and footer (as KvSaveTGAHeader), then written in
// place, one positional write per row of a rectangle or one for the whole
// image, without reopening it by name.  The bytes, the pixel order asked of
// the saver and the reports are those of KvSaveTGABlock and KvSaveTGA; when
// the file is not open or the saver's size or depth differs from the file's,
// those by-name functions do the work.  The file is an output under way
// (foundation/output_guard.h) from Create until Close: a failed write removes it,
// and so does a fault meanwhile.
class KvTGAFile {
 public:
  KvTGAFile() : fd(-1), width(0), height(0), bytesPerPixel(0), copyPending(false) {}
  ~KvTGAFile() { Close(); }
  KvTGAFile(const KvTGAFile &) = delete;
  KvTGAFile &operator=(const KvTGAFile &) = delete;

  // Puts the pixels (x .. x + w - 1, y .. y + h - 1) of the saver into q as
  // the stored bytes (blue, green, red and, at bpp 4, alpha), row y + k
  // from q + k * stride on, asking the saver in the same order as
  // pixel-by-pixel encoding of the rows one after another does.  A stage
  // that knows its saver's type passes one that reads the saver's image run
  // by run.
  using RectEncoder = void (*)(const KvTGASaver *saver, long x, long y, long w, long h, long bpp,
                               unsigned char *q, long stride);

  unsigned char Create(const char *name, unsigned short w, unsigned short h, unsigned char a);
  unsigned char SaveBlock(const char *name, const KvTGASaver *saver, long x, long y,
                          unsigned short w, unsigned short h, RectEncoder encode = nullptr);
  unsigned char Save(const char *name, const KvTGASaver *saver, RectEncoder encode = nullptr);
  // False when closing reports a failed write (the file is then removed);
  // otherwise the file stays.
  bool Close();
  // Closes the file and removes it: its image was not written whole.
  void Abandon();
  bool IsOpen() const { return fd >= 0; }

 private:
  bool Fits(const KvTGASaver *saver) const;
  void MakeCopy();
  KvOutputGuard output;
  int fd;
  unsigned short width, height;
  unsigned bytesPerPixel;
  // The file's pixel bytes as written through this object (empty for an
  // image too large to copy, which is then written row by row).
  KvFileCopy pixels;
  bool copyPending;  // the copy is still to be made (as zeros)
};

#endif
