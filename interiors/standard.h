// "standard" interior: a clear absorbing medium that attenuates each colour
// channel by exp(-kaf * length), seen from a given path depth on and
// weighted in shadows by "shadowing".
#ifndef VADODURIV_INTERIORS_STANDARD_H
#define VADODURIV_INTERIORS_STANDARD_H

#include "interiors/interior.h"

class KvStandardInterior : public KvInterior {
 public:
  explicit KvStandardInterior(KvScene *scene);

  void SetKaf(KvVector3 kaf_) { kaf = kaf_; }
  void SetShadow(double shadowing_) { shadowing = shadowing_; }
  void SetVisibility(long visibility_) { visibility = visibility_; }

  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;

  KvVector3 kaf;
  long visibility;
  double shadowing;
};

class KvStandardInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvStandardInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
