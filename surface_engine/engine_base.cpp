#include "surface_engine/engine_base.h"

#include "foundation/error.h"

void KvSurfaceEngineBase::AddSurface(KvObject *surface, unsigned char flag) {
  if (!surface || !surface->IsSurface()) {
    KvReportError("object is not a surface", addWhere, 1);
    return;
  }
  surfaces.Add(surface);
  ownInit.Add(flag);
}
