// Scene textures from image files: the adapters that copy a KVT or TGA file
// into a temporary KVT texture, and the resource handler that closes that
// nameless file when the scene ends or a fault ends the process.
#ifndef VADODURIV_IMAGE_SCENE_TEXTURE_H
#define VADODURIV_IMAGE_SCENE_TEXTURE_H

#include "foundation/resource.h"
#include "image/kvt.h"
#include "image/tga.h"

class KvTexture;

// Owns a temporary texture on a nameless file (image/temp_file.h) and the
// file's descriptor: releasing it drops unsaved blocks, deletes the texture
// and closes the descriptor (nothing is written on the way out).
class KvTextureRH : public KvResourceHandler {
 public:
  KvTextureRH(KvTexture *texture, int fd);
  ~KvTextureRH() override;
  KvTexture *texture;  // may be null: then only the descriptor is closed
  int fd;              // -1 when there is none
};

// Copies a KVT file's format (first announcement only), colour, alpha and depth.
class KVTtoKVT : public KvTextureLoader {
 public:
  explicit KVTtoKVT(KvTexture *t) : texture(t), formatted(false) {}
  bool SetFormat(unsigned short w, unsigned short h, unsigned char c, unsigned char a,
                 unsigned char z, unsigned char nI, char **in, unsigned char nF,
                 char **fn) override;
  void SetCPixel(long x, long y, KvVector3 c) override;
  void SetAPixel(long x, long y, double a) override;
  void SetZPixel(long x, long y, double z) override;
  KvTexture *texture;
  bool formatted;
};

// Copies a TGA file: bytes become value / 256.
class TGAtoKVT : public KvTGALoader {
 public:
  explicit TGAtoKVT(KvTexture *t) : texture(t) {}
  unsigned char SetFormat(unsigned short w, unsigned short h, unsigned char c,
                          unsigned char a) override;
  void SetCPixel(long x, long y, unsigned char r, unsigned char g, unsigned char b) override;
  void SetAPixel(long x, long y, unsigned char a) override;
  KvTexture *texture;
};

#endif
