// "tga-saver": writes the camera's image as a TGA file (32 bits with alpha
// or 24 without), bucket by bucket and whole at the end, and optionally a
// second TGA file of the depth as grey levels at the end.
// Parameters: "file" (string, "image.tga"), "imager" (int, inner imager),
// "alpha" (int, 1), "depth" (int, 0; when non-zero followed by the depth
// file's name, default "image_z.tga").
#ifndef VADODURIV_IMAGE_TGA_SAVER_H
#define VADODURIV_IMAGE_TGA_SAVER_H

#include "foundation/lock.h"
#include "image/imager.h"
#include "image/tga.h"

class KvTGAImager : public KvImager {
 public:
  explicit KvTGAImager(KvScene *scene);
  ~KvTGAImager() override;

  void ImageBegin(long width, long height, KvImagerData *data) override;
  void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                double &alpha, double &depth) override;
  void Block(KvTexture *image, long x, long y, long w, long h) override;
  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  // The name setters refuse (false, field unchanged) a name of 256 bytes or more.
  bool SetFile(const char *name);
  void SetImager(KvImager *inner) { imager = inner; }
  void SetAlpha(unsigned char on) { alpha = on; }
  bool SetDepth(unsigned char on, const char *name);

  char file[256];
  char depthFile[256];
  KvImager *imager;
  unsigned char alpha;
  unsigned char depth;
  KvMutex mutex;
  // The image file, open from ImageBegin to ImageEnd.
  KvTGAFile output;
};

class KvTGAImagerFactory : public KvImagerFactory {
 public:
  explicit KvTGAImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

// A value scaled to 0..255 as a TGA byte: a random term in [-0.5, 0.5]
// (from rand) is added, the sum truncated and kept within 0..254.
unsigned char KvDitherByte(double scaled);

// What the two TGA adapters share: the texture they present and the stage's
// alpha option, and the texture's size.
class KvTextureTGASaver : public KvTGASaver {
 public:
  KvTextureTGASaver(KvTexture *t, unsigned char alphaOption) : texture(t), alpha(alphaOption) {}
  unsigned short GetWidth() const override;
  unsigned short GetHeight() const override;
  KvTexture *texture;
  unsigned char alpha;
};

// Colour (and 1 - alpha) of a texture as dithered bytes, at most 254.
class KVTtoTGA : public KvTextureTGASaver {
 public:
  KVTtoTGA(KvTexture *t, unsigned char alphaOption) : KvTextureTGASaver(t, alphaOption) {}
  unsigned char HasCChannel() const override;
  unsigned char HasAChannel() const override;
  void GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                 unsigned char &b) const override;
  void GetAPixel(long x, long y, unsigned char &a) const override;
  // A KvTGAFile::RectEncoder for a KVTtoTGA: the same bytes and dithering
  // draws as its GetCPixel and GetAPixel pixel by pixel, row after row,
  // read from the texture's blocks run by run.
  static void EncodeRect(const KvTGASaver *saver, long x, long y, long w, long h, long bpp,
                         unsigned char *q, long stride);
};

// Depth of a texture as grey bytes (and 1 - depth as alpha), at most 254.
class zKVTtoTGA : public KvTextureTGASaver {
 public:
  zKVTtoTGA(KvTexture *t, unsigned char alphaOption) : KvTextureTGASaver(t, alphaOption) {}
  unsigned char HasCChannel() const override;
  unsigned char HasAChannel() const override;
  void GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                 unsigned char &b) const override;
  void GetAPixel(long x, long y, unsigned char &a) const override;
};

#endif
