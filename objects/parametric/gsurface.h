// "gsurface": the old name of the "surface-engine" object.  Every creation
// warns that it is remapped and makes a caching surface engine from the old
// parameters: "tolerance" a b (fine a, coarse 4a, slack b), "curvature",
// "subdivision" min max (each at most 16), "sampling" (two ints, without
// effect) and
// "surface" handle, repeated for several surfaces.
#pragma once

#include "scene/object.h"

class KvGSurfaceFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
