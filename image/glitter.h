// "glitter": makes bright glints glow.  Materials with glitter report a
// glitter colour per pixel into the render channels "GlitterR", "GlitterG"
// and "GlitterB"; after the image is finished every pixel whose glitter is
// bright enough spreads a soft circular glow of that colour, added to the
// image's colour.  Making the stage switches the glitter channels on.
// Parameters: "radius" (float, 0.1 of the mean image side), "threshold"
// (float, 0.5), "intensity" (float, 0.005, kept within the largest factor),
// "clamping" (int, 1), "imager" (int, inner imager).
#ifndef VADODURIV_IMAGE_GLITTER_H
#define VADODURIV_IMAGE_GLITTER_H

#include "image/imager.h"

class KvGlitterImager : public KvChainImager {
 public:
  explicit KvGlitterImager(KvScene *scene);
  ~KvGlitterImager() override;

  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  void SetThreshold(double t) { threshold = t; }
  void SetIntensity(double i) { intensity = i; }
  void SetRadius(double r) { radius = r; }
  void SetClamping(unsigned char c) { clamping = c; }

  // The weight of a glint of brightness I: 0 up to the threshold, then the
  // cube of the excess over what is left up to 1 (0 when the threshold is 1
  // or more: nothing glows then), held within the largest float.
  double Weight(double I) const;

  double threshold;
  double intensity;
  double radius;
  unsigned char clamping;

 private:
  // The glow of the image's glints added to its colour; nothing (warned)
  // when the image lacks the glitter channels or its colour.
  void Glow(KvTexture *image);
};

// Glints whose windows hold more kernel terms than this in all are spread
// row by row when that is cheaper (see glitter.cpp): the picture is the
// same up to the rounding of the sums, and the work grows with the image's
// pixels times its height instead of with the square of its pixels.  The
// post example spreads 4.9e7 terms glint by glint at 640 x 480.
const double KV_GLITTER_DIRECT_TERMS = 134217728.0;  // 2^27

// Kernel terms the glitter stages of this process have spread: one per
// pixel a glint reaches, or per pixel and reached row when spread row by
// row.
unsigned long long KvGlitterGlowTerms();

class KvGlitterImagerFactory : public KvImagerFactory {
 public:
  explicit KvGlitterImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

#endif
