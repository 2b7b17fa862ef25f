// "glow" interior: a ray-marched medium that emits light of its own and
// scatters towards the viewer the light of the scene's lights without
// absorbing anything; the light may be cached in a lattice over a box of
// the interior's own space, filled on demand and read trilinearly.
#ifndef VADODURIV_INTERIORS_GLOW_H
#define VADODURIV_INTERIORS_GLOW_H

#include "interiors/interior.h"
#include "interiors/ray_march.h"

class KvPattern;

// Gathers the light at a point of glow, as the dust's integrator does.
class KvGlowIntegrator : public KvMediumIntegrator {
 public:
  using KvMediumIntegrator::KvMediumIntegrator;
};

// Most lattice points a glow allocates (13 bytes each); a larger lattice
// leaves caching off.
const long KvGlowMaxLatticePoints = 1L << 24;

class KvGlowInterior : public KvInterior {
 public:
  explicit KvGlowInterior(KvScene *scene);
  ~KvGlowInterior() override;

  void SetKe(const KvVector3 &ke_) { ke = ke_; }
  void SetKe(KvPattern *pattern) { kePattern = pattern; }
  void SetKr(const KvVector3 &kr_) { kr = kr_; }
  void SetKr(KvPattern *pattern) { krPattern = pattern; }
  void SetDensity(double density_) { density = density_; }
  void SetSamples(long samples_) { samples = samples_; }
  // Stores the lattice box and turns caching on; the lattice is made by the
  // next Init.
  void SetCache(KvVector3 min, KvVector3 max);

  void Init() override;
  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  // The light reaching a point (world coordinates), interpolated in the
  // lattice inside it and gathered directly elsewhere.
  KvVector3 &Light(KvVector3 point, KvVector3 &light, long channel);

  KvVector3 ke;
  KvVector3 kr;
  double density;
  long samples;
  KvPattern *kePattern;  // not owned
  KvPattern *krPattern;  // not owned
  unsigned char caching;
  KvVector3 cacheMin, cacheMax;
  long nx, ny, nz;        // lattice points per axis
  double dx, dy, dz;      // spacing
  double idx, idy, idz;   // its reciprocals
  unsigned char *filled;  // nx * ny * nz flags; null without a lattice
  float *red, *green, *blue;

 private:
  void Release();
  // The value of lattice point (i, j, k), gathered on first use.
  long Fill(long i, long j, long k);
};

class KvGlowInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvGlowInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
