// KvSurfaceEngineInterface ("surface-engine"): the scene interface of the
// surface engines.  Its memory budget comes with the surface engine itself.
#ifndef VADODURIV_SURFACE_ENGINE_SURFACE_ENGINE_INTERFACE_H
#define VADODURIV_SURFACE_ENGINE_SURFACE_ENGINE_INTERFACE_H

#include "gi/interface.h"

class KvSurfaceEngineInterface : public KvInterface {
 public:
  KvSurfaceEngineInterface() {}
  const char *GetName() const override { return "surface-engine"; }
  void Init() override {}
};

#endif
