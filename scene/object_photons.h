// Photon storage on objects and the irradiance estimates made from it: the
// caustic search filter and the adaptive surface-area measure the
// irradiance grids rest on.
#ifndef VADODURIV_SCENE_OBJECT_PHOTONS_H
#define VADODURIV_SCENE_OBJECT_PHOTONS_H

#include "foundation/arrays.h"
#include "foundation/vector.h"
#include "gi/wcs_photon_tree.h"

class KvObject;

// Keeps photons that arrived on the side the normal faces; orders photons
// by distance from the search point.
class KvBasicSelector : public KvWCSPhotonSelector, public KvPointerComparator<KvWCSPhoton *> {
 public:
  KvVector3 point;
  KvVector3 normal;
  // The point less the map's anchor (a), in the frame of the photons'
  // positions.
  KvVector3 place;

  KvBasicSelector(const KvVector3 &p, const KvVector3 &n, const KvVector3 &a = KvVector3())
      : point(p), normal(n), place(p - a) {}
  unsigned char Select(const KvWCSPhoton *photon) override;
  long Compare(KvWCSPhoton *a, KvWCSPhoton *b) override;
  void OnSwap(long, long) override {}
};

// Area of the object's surface over [u0, u1] x [v0, v1], refined until two
// passes agree within the relative tolerance (at most eleven passes).
double KvSurfaceArea(const KvObject *object, double u0, double v0, double u1, double v1,
                     double tolerance);

#endif
