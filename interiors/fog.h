// "fog" interior: what is seen through a segment fades exponentially towards
// the fog colour; light crossing it is attenuated by the same law.  Colour
// and density may each be driven by a pattern, evaluated once per segment at
// its far end.
#ifndef VADODURIV_INTERIORS_FOG_H
#define VADODURIV_INTERIORS_FOG_H

#include "interiors/interior.h"

class KvPattern;

class KvFogInterior : public KvInterior {
 public:
  explicit KvFogInterior(KvScene *scene);

  void SetKc(const KvVector3 &kc_) { kc = kc_; }
  void SetKc(KvPattern *pattern) { kcPattern = pattern; }
  void SetKaf(KvVector3 kaf_) { kaf = kaf_; }
  void SetKaf(double kaf_) { kaf = KvVector3(kaf_, kaf_, kaf_); }
  void SetDensity(double density_) { density = density_; }
  void SetDensity(KvPattern *pattern) { densityPattern = pattern; }

  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;

  KvVector3 kc;
  KvVector3 kaf;
  double density;
  KvPattern *kcPattern;       // not owned
  KvPattern *densityPattern;  // not owned

 private:
  // Fraction of each channel that crosses the segment, at the density of
  // its far end.
  KvVector3 Transmittance(const KvVector3 &from, const KvVector3 &to, const KvNode &sample);
};

class KvFogInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvFogInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
