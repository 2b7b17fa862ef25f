// "emit" interior: a ray-marched medium that adds an emitted colour,
// constant or given by a pattern, along the segment inside it and scales
// what it carries by an exponential factor per step.
#ifndef VADODURIV_INTERIORS_EMIT_H
#define VADODURIV_INTERIORS_EMIT_H

#include "interiors/interior.h"

class KvPattern;

// Largest exponent of the factor over a whole segment: the factor stays
// finite however long the segment.
const double KvEmitMaxExponent = 700.0;

class KvEmitInterior : public KvInterior {
 public:
  explicit KvEmitInterior(KvScene *scene);

  void SetKc(const KvVector3 &kc_) { kc = kc_; }
  void SetKc(KvPattern *pattern) { kcPattern = pattern; }
  void SetKaf(double kaf_) { kaf = kaf_; }
  void SetDensity(double density_) { density = density_; }
  void SetSamples(long samples_) { samples = samples_; }

  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;

  KvVector3 kc;
  double kaf;
  double density;
  long samples;
  KvPattern *kcPattern;  // not owned
};

class KvEmitInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvEmitInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
