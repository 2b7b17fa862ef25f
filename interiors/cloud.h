// "cloud" interior: a ray-marched medium that absorbs, emits and scatters
// light, with adaptive re-sampling of steps whose contribution jumps, an
// optional cache of the in-scattered light (a volumetric engine over a box
// of the interior's own space) and an optional density grid that shadow
// rays integrate instead of evaluating the density pattern.
#ifndef VADODURIV_INTERIORS_CLOUD_H
#define VADODURIV_INTERIORS_CLOUD_H

#include "interiors/grid_walk.h"
#include "interiors/interior.h"
#include "interiors/ray_march.h"

class KvPattern;
class KvVolumetricEngine;

// Gathers the light at a point of a cloud: each light's colour divided by
// its fall-off with distance.
class KvCloudIntegrator : public KvMediumIntegrator {
 public:
  using KvMediumIntegrator::KvMediumIntegrator;
};

// Most sub-samples of a re-sampled step, each gathering the light of the
// scene's lights.
const long KV_MAX_CLOUD_SUBSAMPLES = 64;
// Most steps per unit length ("sampling"'s rate).
const double KV_MAX_CLOUD_RATE = 1000.0;
// A crossing takes at most KvMarchMaxSteps samples, its sub-samples
// included; the shadow marches of its light gathering share
// KvShadowMarchTotal samples over all the lights (see KvShadowMarchScope).

class KvCloudInterior : public KvInterior {
 public:
  explicit KvCloudInterior(KvScene *scene);
  ~KvCloudInterior() override;

  void SetKe(const KvVector3 &ke_) { ke = ke_; }
  void SetKe(KvPattern *pattern) { kePattern = pattern; }
  void SetKr(const KvVector3 &kr_) { kr = kr_; }
  void SetKr(KvPattern *pattern) { krPattern = pattern; }
  // Per-channel absorption.
  void SetKaf(KvVector3 kaf_) {
    kaf = kaf_;
    kafMode = 1;
  }
  // One absorption value for the three channels.
  void SetKaf(double a) {
    kaf = KvVector3(a, a, a);
    kafMode = 0;
  }
  void SetDensity(double density_) { density = density_; }
  void SetDensity(KvPattern *pattern) { densityPattern = pattern; }
  // Steps per unit (at most KV_MAX_CLOUD_RATE), sub-samples of a
  // re-sampled step (at most KV_MAX_CLOUD_SUBSAMPLES) and the relative jump
  // above which a step is re-sampled.
  void SetSamples(double rate, long count, double threshold);
  // Turn the caches on; both are built by the next Init.
  void SetShadowCache(KvVector3 min, KvVector3 max);
  void SetDensityCache(long budgetKiB, KvVector3 min, KvVector3 max);

  void Init() override;
  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  // In-scattered light at a world point, through the shadow cache.
  KvVector3 &Light(const KvVector3 &point, KvVector3 &out, long channel);
  // Integrated density of a segment through the density grid.
  void Integrate(const KvVector3 &from, const KvVector3 &to, double &tau) const;

  KvVector3 ke, kr, kaf;
  double density;
  double samplingRate;
  long subSamples;
  double threshold;
  KvPattern *kePattern;       // not owned
  KvPattern *krPattern;       // not owned
  KvPattern *densityPattern;  // not owned
  unsigned char kafMode;
  unsigned char shadowCaching;
  KvVector3 shadowMin, shadowMax;
  KvVolumetricEngine *shadowCache;  // owned; made by Init
  long budget;                      // KiB
  unsigned char densityCaching;
  KvVector3 gridMin, gridMax;
  KvGrid grid;
  float *densityGrid;  // owned; made by Init
  double fraction;     // 1/N, or 1 without re-sampling
  double spacing;      // 1/(N - 1), or 1

 private:
  struct Sample;
  void Evaluate(Sample &s, const KvVector3 &from, const KvVector3 &p) const;
  KvVector3 Transmit(double tau) const;
  KvVector3 Gather(KvCloudIntegrator &integrator, const KvVector3 &p, double d, const KvVector3 &t,
                   const KvVector3 &kr_, long channel);
  void BuildGrid();
  void FreeGrid();
};

class KvCloudInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvCloudInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
