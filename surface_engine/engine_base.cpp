#include "surface_engine/engine_base.h"

#include "foundation/error.h"
#include "scene/node.h"

void KvSurfaceEngineBase::AddSurface(KvObject *surface, unsigned char flag) {
  if (!surface || !surface->IsSurface()) {
    KvReportError("object is not a surface", addWhere, 1);
    return;
  }
  surfaces.Add(surface);
  ownInit.Add(flag);
}

void KvSurfaceEngineBase::HitsToWorld(const KvRay &ray, KvNode *nodes, long first, long end) const {
  for (long i = first; i < end; i++) {
    nodes[i].origin = ray.origin;
    nodes[i].point = nodes[i].point + anchor;
    nodes[i].geometricPoint = nodes[i].geometricPoint + anchor;
  }
}
