// "dof": depth of field on the finished image.  Every pixel spreads over a
// disc whose radius grows with the distance between its depth and the
// focus, and pixels within each other's discs exchange colour and alpha.
// Parameters: "radius" (float, 0.01 of the larger image side), "depth"
// (float, -1: focus on the image centre), "mask" (int, 20 pixels at most),
// "imager" (int, inner imager).
#ifndef VADODURIV_IMAGE_DOF_H
#define VADODURIV_IMAGE_DOF_H

#include "image/imager.h"

class KvDOFImager : public KvChainImager {
 public:
  explicit KvDOFImager(KvScene *scene);
  ~KvDOFImager() override;

  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  void SetDepth(double d) { depth = d; }
  void SetRadius(double r) { radius = r; }
  void SetMask(long m) { mask = m; }

  // The radius of a pixel at distance d from the eye, for the focus
  // distance f and the aperture s in pixels: never negative, never above
  // the mask; 0 at the focus.
  double PixelRadius(double d, double f, double s) const;

  double depth;
  double radius;
  long mask;
};

class KvDOFImagerFactory : public KvImagerFactory {
 public:
  explicit KvDOFImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

#endif
