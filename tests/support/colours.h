// An imager for the render tests that keeps the colours of the finished
// image, row by row.
#pragma once

#include <vector>

#include "foundation/vector.h"
#include "image/imager.h"
#include "image/texture.h"

namespace kvtest {

class Colours : public KvImager {
 public:
  explicit Colours(KvScene *scene) : KvImager(scene) {}
  void ImageBegin(long w, long h, KvImagerData *) override {
    width = w;
    height = h;
  }
  void ImageEnd(KvTexture *image, KvImagerData *) override {
    pixels.clear();
    for (long y = 0; y < height && image; y++)
      for (long x = 0; x < width; x++) {
        KvVector3 c;
        image->GetCPixel(x, y, c);
        pixels.push_back(c);
      }
  }
  long width = 0, height = 0;
  std::vector<KvVector3> pixels;
};

}  // namespace kvtest
