// "film": imitates film.  Every sample's colour passes through a saturating
// exposure curve, and every finished bucket receives grain, a random
// brightening of each pixel in proportion to its brightness that depends
// only on the pixel's coordinates.
// Parameters: "imager" (int, inner imager), "grain" (float, 0.1, kept within
// the largest factor).
#ifndef VADODURIV_IMAGE_FILM_H
#define VADODURIV_IMAGE_FILM_H

#include <cstdint>

#include "image/float_hold.h"
#include "image/imager.h"

class KvFilmImager : public KvChainImager {
 public:
  explicit KvFilmImager(KvScene *scene);
  ~KvFilmImager() override;

  void ImageBegin(long width, long height, KvImagerData *data) override;
  void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                double &alpha, double &depth) override;
  void Block(KvTexture *image, long x, long y, long w, long h) override;

  void SetGrain(double g) { grain = g; }

  // The exposure curve of one component: (1 - e^-c) S.
  static double Expose(double c);
  // The grain generator's state for pixel (x, y).
  static int32_t GrainSeed(long x, long y);

  double grain;
  int32_t state;  // the inline generator's, reseeded for every pixel
  KvFloatHold hold;
};

class KvFilmImagerFactory : public KvImagerFactory {
 public:
  explicit KvFilmImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

#endif
