// "halo" interior: a self-luminous glow that adds kc * (length / distance)^ke
// to what is seen through a segment; it neither absorbs nor shadows.
#ifndef VADODURIV_INTERIORS_HALO_H
#define VADODURIV_INTERIORS_HALO_H

#include "interiors/interior.h"

class KvHaloInterior : public KvInterior {
 public:
  explicit KvHaloInterior(KvScene *scene);

  void SetKc(const KvVector3 &kc_) { kc = kc_; }
  void SetKe(double ke_) { ke = ke_; }
  void SetDistance(double distance_) { distance = distance_; }

  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;

  KvVector3 kc;
  double ke;
  double distance;
};

class KvHaloInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvHaloInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
