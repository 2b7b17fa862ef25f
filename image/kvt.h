// KVT image files: the library's tiled image format (colour in a 5-byte
// shared-exponent form, alpha, depth, named int and float channels), with
// its colour codec and the reader and writer that exchange pixels with
// loader and saver callbacks.
#ifndef VADODURIV_IMAGE_KVT_H
#define VADODURIV_IMAGE_KVT_H

#include <vector>

#include "foundation/vector.h"
#include "image/file_copy.h"
#include "image/output_file.h"

// Decoding factors of shared-exponent colours: entry i = 2^(i - 136).
extern double LDEXP[256];
void KvFillLDEXP();

// Thrown (by value) when a file does not start with the "KVT" magic.
class KvNotTextureFormat {};

// Receives what the reader finds; every operation has a default.
class KvTextureLoader {
 public:
  virtual ~KvTextureLoader() {}
  virtual bool SetFormat(unsigned short, unsigned short, unsigned char, unsigned char,
                         unsigned char, unsigned char, char **, unsigned char, char **) {
    return true;
  }
  virtual void SetCPixel(long, long, KvVector3) {}
  virtual void SetAPixel(long, long, double) {}
  virtual void SetZPixel(long, long, double) {}
  virtual void SetPixel(unsigned char, long, long, long) {}
  virtual void SetPixel(unsigned char, long, long, double) {}
  virtual void OnError() {}
};

// Answers the writer's questions about format and pixels.
class KvTextureSaver {
 public:
  virtual ~KvTextureSaver() {}
  virtual bool HasCChannel() const = 0;
  virtual bool HasAChannel() const = 0;
  virtual bool HasZChannel() const = 0;
  virtual unsigned char GetIntChannelCount() const { return 0; }
  virtual char *GetIntChannelName(unsigned char) const { return nullptr; }
  virtual unsigned char GetFloatChannelCount() const { return 0; }
  virtual char *GetFloatChannelName(unsigned char) const { return nullptr; }
  virtual unsigned short GetWidth() const = 0;
  virtual unsigned short GetHeight() const = 0;
  virtual void GetCPixel(long, long, KvVector3 &) const {}
  virtual void GetAPixel(long, long, double &) const {}
  virtual void GetZPixel(long, long, double &) const {}
  virtual void GetPixel(unsigned char, long, long, long &v) const { v = 0; }
  virtual void GetPixel(unsigned char, long, long, double &v) const { v = 0.0; }
};

// Colour codec: red, green, blue mantissas, exponent byte, sign bits.
void KvToRPixel(double r, double g, double b, unsigned char (&out)[5]);
// KvToRPixel of n pixels of three floats each into n pieces of five bytes.
void KvToRPixelRun(const float *c, long n, unsigned char *out);
KvVector3 KvFromRPixel(const unsigned char *in);

bool KvCheckTexture(const char *name);
// The same without a report: false also when `name` cannot be opened.
bool KvIsTextureFile(const char *name);
bool KvLoadTextureHeader(const char *name, unsigned short *w, unsigned short *h, unsigned char *c,
                         unsigned char *a, unsigned char *z, unsigned char *nInt, char **intNames,
                         unsigned char *nFloat, char **floatNames);
bool KvLoadTextureHeader(const char *name, KvTextureLoader *loader);
bool KvLoadTexture(const char *name, KvTextureLoader *loader);
bool KvLoadTextureBlock(const char *name, KvTextureLoader *loader, long x, long y, long w, long h);
bool KvSaveTextureHeader(const char *name, unsigned short w, unsigned short h, unsigned char c,
                         unsigned char a, unsigned char z, unsigned char nInt, char **intNames,
                         unsigned char nFloat, char **floatNames);
bool KvSaveTextureHeader(const char *name, const KvTextureSaver *saver);
bool KvSaveTexture(const char *name, const KvTextureSaver *saver);
bool KvSaveTextureBlock(const char *name, const KvTextureSaver *saver, long x, long y, long w,
                        long h);

// A KVT file kept open while one image is written into it: made once (as
// KvSaveTextureHeader, colour, alpha and depth planes only), then written in
// place by rectangles and whole with positional writes, without reopening
// it by name.  Bytes, pixel order and reports are those of
// KvSaveTextureBlock and KvSaveTexture; when the file is not open or the
// saver's format differs from the file's, those by-name functions serve.
// The file is an output under way (foundation/output_guard.h) from Create until
// Close: a failed write removes it, and so does a fault meanwhile.
class KvTexture;

class KvTextureFile {
 public:
  KvTextureFile()
      : fd(-1), width(0), height(0), flags(0), inStep(false), stepImage(nullptr), stepSerial(0) {}
  ~KvTextureFile() { Close(); }
  KvTextureFile(const KvTextureFile &) = delete;
  KvTextureFile &operator=(const KvTextureFile &) = delete;

  bool Create(const char *name, unsigned short w, unsigned short h, unsigned char c,
              unsigned char a, unsigned char z);
  // With `image`, the saver presents that texture's colour, alpha and depth
  // (zero for a channel the texture lacks): those planes are then read from
  // its blocks run by run instead of pixel by pixel, giving the same bytes.
  // The whole-file write then encodes nothing when every pixel of the image
  // was encoded by a rectangle after it was last written (see InStepWith).
  bool SaveBlock(const char *name, const KvTextureSaver *saver, long x, long y, long w, long h,
                 const KvTexture *image = nullptr);
  bool Save(const char *name, const KvTextureSaver *saver, const KvTexture *image = nullptr);
  // False when closing reports a failed write (the file is then removed);
  // otherwise the file stays.
  bool Close();
  bool IsOpen() const { return fd >= 0; }

 private:
  KvOutputGuard output;
  bool Fits(const KvTextureSaver *saver) const;
  // Whether the file's bytes are the image's pixels alone, read from its
  // blocks: every plane of the file is one the image has, at the file's
  // size, and the image can be read.
  bool Follows(const KvTexture *image) const;
  // After a rectangle written from the image: whether the copy still holds
  // what every pixel of the image encodes to, from the image's record of
  // writes (every pixel written since the last rectangle lies in this one).
  bool InStepWith(const KvTexture *image, long x, long y, long w, long h);
  int fd;
  unsigned short width, height;
  unsigned char flags;  // 1 colour, 2 alpha, 4 depth
  // The file's planes (from the end of the header) as written through this
  // object; empty for an image too large to copy.
  KvFileCopy bytes;
  // Whether the copy holds what every pixel of stepImage encodes to, as of
  // the last rectangle: true from Create (a copy of zeros, an image not yet
  // seen) for as long as each rectangle keeps it so.  stepSerial is the
  // serial of the image's record of writes.
  bool inStep;
  const KvTexture *stepImage;
  unsigned long stepSerial;
};

#endif
