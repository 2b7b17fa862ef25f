// "halo": adds glows around the lights to every camera sample, strongest
// where the viewing ray points straight at a light, as if the air around
// the light scattered it towards the eye.  The stage has no inner imager,
// so it ends a chain; it works only on samples.
// Parameters: "kr" (float, strength 0.02), "km" (float, lobe width 0.01),
// "shininess" (float, 0: how far the fall-off with distance is reduced),
// "gain" (float, lobe shape 0.5).
#ifndef VADODURIV_IMAGE_HALO_H
#define VADODURIV_IMAGE_HALO_H

#include "image/imager.h"
#include "scene/light_integrator.h"

class KvHaloImager : public KvImager {
 public:
  explicit KvHaloImager(KvScene *scene);
  ~KvHaloImager() override;

  void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                double &alpha, double &depth) override;

  // km and shininess set the derived exponent and decay factor.
  void SetKm(double km);
  void SetShininess(double shininess);

  double kr;
  double km;
  double shininess;
  double gain;
  double exponent;     // 1 / km
  double decayFactor;  // (1 - shininess) + shininess km / (km + 1)
};

// The halo light of one light sample seen from the eye.
class KvHaloIntegrator : public KvLightIntegrator {
 public:
  explicit KvHaloIntegrator(KvScene *scene_);

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char flag) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }

  KvVector3 position;  // the eye
  KvVector3 view;      // unit vector from the sample's hit point to the eye
  double exponent;
  double decayFactor;
  double kr;
  double gain;
};

class KvHaloImagerFactory : public KvImagerFactory {
 public:
  explicit KvHaloImagerFactory(KvScene *scene) : KvImagerFactory(scene) {}
  KvImager *Create(const KvArgList &args) override;
};

#endif
