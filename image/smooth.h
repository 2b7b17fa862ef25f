// "smooth": softens the finished image with a 5 x 5 Gaussian-shaped filter,
// channel by channel, and clamps every sample's colour to [0, 1] while the
// image is rendered.  The filter reads a copy of each channel kept in a work
// texture on a nameless temporary file.
// Parameters: "smooth" (float, filter width in pixels, 0.65; 0 switches the
// filter off), "imager" (int, inner imager).
#ifndef VADODURIV_IMAGE_SMOOTH_H
#define VADODURIV_IMAGE_SMOOTH_H

#include "image/imager.h"

class KvSmoothImager : public KvChainImager {
 public:
  explicit KvSmoothImager(KvScene *scene);
  ~KvSmoothImager() override;

  void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                double &alpha, double &depth) override;
  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  void SetSmooth(double s) { smooth = s; }
  // The filter's weights for the offsets -2 to 2 (weight[dy + 2][dx + 2]).
  void Kernel(double (&weight)[5][5]) const;

  double smooth;
};

class KvSmoothImagerFactory : public KvImagerFactory {
 public:
  explicit KvSmoothImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

#endif
