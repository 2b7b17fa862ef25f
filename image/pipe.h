// "pipe": a stage that names an external program, its "executable", and
// otherwise passes every call on to its inner imager unchanged.  It prepares
// what the program would be sent (records of five 32-bit little-endian
// integers kind, x, y, w, h, and RGB bytes of the image), but starts no
// program and writes nothing: the messages are handed to KvPipeImagerSink,
// which is empty unless a test installs one.
// Parameters: "executable" (string, "null"; 256 bytes or more are refused),
// "imager" (int, inner imager).
#ifndef VADODURIV_IMAGE_PIPE_H
#define VADODURIV_IMAGE_PIPE_H

#include <vector>

#include "image/imager.h"

// Receives every message a pipe stage builds, when set.
extern void (*KvPipeImagerSink)(const std::vector<unsigned char> &message);

class KvPipeImager : public KvChainImager {
 public:
  explicit KvPipeImager(KvScene *scene);
  // Builds the closing record (kind 3).
  ~KvPipeImager() override;

  void ImageBegin(long width, long height, KvImagerData *data) override;
  void Block(KvTexture *image, long x, long y, long w, long h) override;
  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  // False (and the name unchanged) for a name that does not fit the field.
  bool SetExecutable(const char *name);

  char executable[256];

 private:
  long width, height;
};

class KvPipeImagerFactory : public KvImagerFactory {
 public:
  explicit KvPipeImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

#endif
