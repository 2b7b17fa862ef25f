// Edge numbering, surface evaluation and the edge test the surface engines
// share.
#include "surface_engine/surface_split.h"

#include "materials/material.h"
#include "scene/node.h"
#include "scene/object.h"

KvVector2 KvEdgeMidpoint(int k, const KvVector2 &lo, const KvVector2 &hi) {
  double um = (lo.x + hi.x) / 2.0, vm = (lo.y + hi.y) / 2.0;
  switch (k & 3) {
    case 0:
      return KvVector2(um, lo.y);
    case 1:
      return KvVector2(hi.x, vm);
    case 2:
      return KvVector2(um, hi.y);
    default:
      return KvVector2(lo.x, vm);
  }
}

void KvDisplacedPoint(KvScene *scene, KvObject *surface, double u, double v, KvVector3 &point) {
  KvNode node;
  node.object = surface;
  node.material = surface->GetMaterial();
  surface->Parametrize(u, v, node);
  node.Displace(scene, point);
}

void KvPlainPoint(KvObject *surface, double u, double v, KvVector3 &point) {
  surface->PParametrize(u, v, point);
}

bool KvSurfaceDisplaced(const KvObject *surface) {
  KvMaterial *material = surface->GetMaterial();
  return material && material->IsDisplaced();
}

bool KvEdgeFine(const KvSurfaceSplitSettings &settings, const KvVector3 &a, const KvVector3 &b,
                const KvVector3 &m, unsigned char flag, double &length) {
  length = ((m - a).Length() + (b - m).Length()) * (1.0 + settings.t2);
  if (!flag)
    return true;
  if (length < settings.t0)
    return true;
  // A chord of zero length gives an infinite or undefined ratio, which is
  // never below the threshold.
  double ratio = (m - (a + b) * 0.5).SqLength() / (b - a).SqLength();
  return ratio < settings.flatness;
}
