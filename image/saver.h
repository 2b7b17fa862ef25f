// "saver": writes the camera's image as a KVT file with colour, alpha,
// depth and the image's extra channels: created at the start of the image,
// rewritten bucket by bucket, and written whole at the end.
// Parameters: "file" (string, "image.txt"), "imager" (int, inner imager).
#ifndef VADODURIV_IMAGE_SAVER_H
#define VADODURIV_IMAGE_SAVER_H

#include "foundation/lock.h"
#include "image/imager.h"
#include "image/kvt.h"

class KvSaverImager : public KvImager {
 public:
  explicit KvSaverImager(KvScene *scene);
  ~KvSaverImager() override;

  void ImageBegin(long width, long height, KvImagerData *data) override;
  void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                double &alpha, double &depth) override;
  void Block(KvTexture *image, long x, long y, long w, long h) override;
  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  // False (and the name unchanged) when it does not fit the 256-byte field.
  bool SetFile(const char *name);
  void SetImager(KvImager *inner) { imager = inner; }

  char file[256];
  KvImager *imager;
  KvMutex mutex;
  // The image file, open from ImageBegin to ImageEnd.
  KvTextureFile output;
};

class KvSaverImagerFactory : public KvImagerFactory {
 public:
  explicit KvSaverImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

// Presents a texture to the KVT writer: always colour, alpha and depth.
class siKVTtoKVT : public KvTextureSaver {
 public:
  explicit siKVTtoKVT(KvTexture *t) : texture(t) {}
  bool HasCChannel() const override { return true; }
  bool HasAChannel() const override { return true; }
  bool HasZChannel() const override { return true; }
  unsigned char GetIntChannelCount() const override;
  char *GetIntChannelName(unsigned char n) const override;
  unsigned char GetFloatChannelCount() const override;
  char *GetFloatChannelName(unsigned char n) const override;
  unsigned short GetWidth() const override;
  unsigned short GetHeight() const override;
  void GetCPixel(long x, long y, KvVector3 &c) const override;
  void GetAPixel(long x, long y, double &a) const override;
  void GetZPixel(long x, long y, double &z) const override;
  void GetPixel(unsigned char n, long x, long y, long &v) const override;
  void GetPixel(unsigned char n, long x, long y, double &v) const override;
  KvTexture *texture;
};

// Clamps a sample's colour, alpha and depth to [0, 1] (NaN stays).
inline void KvClampSample(KvVector3 &color, double &alpha, double &depth) {
  auto clamp01 = [](double &v) {
    if (v < 0.0)
      v = 0.0;
    if (v > 1.0)
      v = 1.0;
  };
  clamp01(color.x);
  clamp01(color.y);
  clamp01(color.z);
  clamp01(alpha);
  clamp01(depth);
}

// Whether the imager's SubPixel does to a sample exactly what KvClampSample
// does: true when it and every stage inside it is a "saver" or a
// "tga-saver" stage (of these types themselves, not of types made from
// them).  Each such stage clamps after its inner stages or leaves a sample
// its inner stage clamped, and clamping a clamped sample changes nothing.
bool KvSubPixelOnlyClamps(const KvImager *imager);

// Copies `name` into a 256-byte field; false when it does not fit.
bool KvCopyFileName(char (&field)[256], const char *name);
// The same for a file an imager of the scene writes: the name goes through
// the scene's path confinement first (a refused name is reported there and
// leaves the field as it was).
bool KvSetImagerFile(KvScene *scene, char (&field)[256], const char *name, const char *location);

#endif
