// "dust" interior: a ray-marched medium that absorbs the light crossing it,
// emits light of its own and scatters towards the viewer the light that the
// scene's lights send into it, optionally caching that light in a
// volumetric engine over a box of the interior's own space.
#ifndef VADODURIV_INTERIORS_DUST_H
#define VADODURIV_INTERIORS_DUST_H

#include "interiors/interior.h"
#include "interiors/ray_march.h"

class KvPattern;
class KvVolumetricEngine;

// Gathers the light at a point of dust: each light's colour divided by its
// fall-off with distance.
class KvDustIntegrator : public KvMediumIntegrator {
 public:
  using KvMediumIntegrator::KvMediumIntegrator;
};

class KvDustInterior : public KvInterior {
 public:
  explicit KvDustInterior(KvScene *scene);
  ~KvDustInterior() override;

  void SetKe(const KvVector3 &ke_) { ke = ke_; }
  void SetKe(KvPattern *pattern) { kePattern = pattern; }
  void SetKr(const KvVector3 &kr_) { kr = kr_; }
  void SetKr(KvPattern *pattern) { krPattern = pattern; }
  void SetKaf(double kaf_) { kaf = kaf_; }
  void SetDensity(double density_) { density = density_; }
  void SetSamples(double samples_) { samples = samples_; }
  // Stores the cache box and turns caching on; the cache itself is made by
  // the next Init.
  void SetCache(KvVector3 min, KvVector3 max);

  void Init() override;
  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  // The light reaching a point (world coordinates), from the cache when it
  // holds a value near the point, gathered (and stored) otherwise.
  KvVector3 &Light(KvVector3 point, KvVector3 &light, long channel);

  KvVector3 ke;
  KvVector3 kr;
  double kaf;
  double density;
  double samples;
  KvPattern *kePattern;  // not owned
  KvPattern *krPattern;  // not owned
  unsigned char caching;
  KvVector3 cacheMin, cacheMax;
  KvVolumetricEngine *cache;  // owned; null without caching or before Init
};

class KvDustInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvDustInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
