// Edge numbering, surface evaluation, the edge test and the recursive cut
// of a parameter rectangle that the surface engines share.
#include "surface_engine/surface_split.h"

#include <string>

#include "foundation/error.h"
#include "materials/material.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/scene.h"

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

void KvRectangleDicer::Split(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 &p0,
                             const KvVector3 &p1, const KvVector3 &p2, const KvVector3 &p3,
                             unsigned char e0, unsigned char e1, unsigned char e2, unsigned char e3,
                             long depth) {
  const KvVector3 corners[4] = {p0, p1, p2, p3};
  unsigned char flags[4] = {e0, e1, e2, e3};
  Step(lo, hi, corners, flags, depth, KV_SPLIT_U | KV_SPLIT_V);
}

void KvRectangleDicer::USplit(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 &p0,
                              const KvVector3 &p1, const KvVector3 &p2, const KvVector3 &p3,
                              unsigned char e0, unsigned char e2, long depth) {
  const KvVector3 corners[4] = {p0, p1, p2, p3};
  unsigned char flags[4] = {e0, 0, e2, 0};
  Step(lo, hi, corners, flags, depth, KV_SPLIT_U);
}

void KvRectangleDicer::VSplit(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 &p0,
                              const KvVector3 &p1, const KvVector3 &p2, const KvVector3 &p3,
                              unsigned char e1, unsigned char e3, long depth) {
  const KvVector3 corners[4] = {p0, p1, p2, p3};
  unsigned char flags[4] = {0, e1, 0, e3};
  Step(lo, hi, corners, flags, depth, KV_SPLIT_V);
}

bool KvRectangleDicer::Stop(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
                            const unsigned char *, long depth, int) {
  if (depth < settings.maxDepth)
    return false;
  Leaf(lo, hi, corners, depth);
  return true;
}

bool KvRectangleDicer::Asks(double, long) const { return true; }

void KvRectangleDicer::Step(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
                            unsigned char flags[4], long depth, int directions) {
  if (Stop(lo, hi, corners, flags, depth, directions))
    return;
  if (Pieces() >= KV_MAX_SPLIT_PIECES) {
    Leaf(lo, hi, corners, depth);
    return;
  }
  bool displaced = KvSurfaceDisplaced(surface);
  // Midpoints of the edges this step may split: all four for a split both
  // ways, edges 0 and 2 for u only, edges 1 and 3 for v only.
  KvVector3 m[4];
  for (int k = 0; k < 4; k++) {
    if (!(KvEdgeDirection(k) & directions))
      continue;
    KvVector2 at = KvEdgeMidpoint(k, lo, hi);
    KvSplitPoint(scene, surface, displaced, at.x, at.y, m[k]);
  }
  int asked = 0;
  for (int k = 0; k < 4; k++) {
    if (!(KvEdgeDirection(k) & directions))
      continue;
    const KvVector3 &a = corners[KvEdgeStart(k)], &b = corners[KvEdgeEnd(k)];
    double length;
    if (KvEdgeFine(settings, a, b, m[k], flags[k], length)) {
      flags[k] = 0;
      m[k] = (a + b) * 0.5;
    } else if (Asks(length, depth)) {
      asked |= KvEdgeDirection(k);
    }
  }
  // A rectangle too narrow to halve in double precision is not split in
  // that direction: its halves would be the rectangle itself, and the split
  // would never end.
  double um = (lo.x + hi.x) / 2.0, vm = (lo.y + hi.y) / 2.0;
  bool canU = lo.x < um && um < hi.x, canV = lo.y < vm && vm < hi.y;
  if (!canU)
    asked &= ~KV_SPLIT_U;
  if (!canV)
    asked &= ~KV_SPLIT_V;
  if (!asked) {
    Leaf(lo, hi, corners, depth);
    return;
  }
  const KvVector3 &p0 = corners[0], &p1 = corners[1], &p2 = corners[2], &p3 = corners[3];
  bool both = directions == (KV_SPLIT_U | KV_SPLIT_V) &&
              (asked == (KV_SPLIT_U | KV_SPLIT_V) || (settings.uniform && canU && canV));
  if (both) {
    KvVector3 mc;
    KvSplitPoint(scene, surface, displaced, um, vm, mc);
    KvVector2 mid(um, vm);
    Split(lo, mid, p0, m[0], mc, m[3], flags[0], 1, 1, flags[3], depth + 1);
    Split(KvVector2(um, lo.y), KvVector2(hi.x, vm), m[0], p1, m[1], mc, flags[0], flags[1], 1, 1,
          depth + 1);
    Split(mid, hi, mc, m[1], p2, m[2], 1, flags[1], flags[2], 1, depth + 1);
    Split(KvVector2(lo.x, vm), KvVector2(um, hi.y), m[3], mc, m[2], p3, 1, 1, flags[2], flags[3],
          depth + 1);
  } else if (asked & KV_SPLIT_U) {
    USplit(lo, KvVector2(um, hi.y), p0, m[0], m[2], p3, flags[0], flags[2], depth + 1);
    USplit(KvVector2(um, lo.y), hi, m[0], p1, p2, m[2], flags[0], flags[2], depth + 1);
  } else {
    VSplit(lo, KvVector2(hi.x, vm), p0, p1, m[1], m[3], flags[1], flags[3], depth + 1);
    VSplit(KvVector2(lo.x, vm), hi, m[3], m[1], p2, p3, flags[1], flags[3], depth + 1);
  }
}

void KvReportSplitCeiling(KvScene *scene, long pieces, const char *location) {
  if (pieces < KV_MAX_SPLIT_PIECES)
    return;
  std::string message = KvFormatMessage("surface split reached %ld pieces: the rest cut no further",
                                        KV_MAX_SPLIT_PIECES);
  // The surface is still whole (the rest is made of larger pieces), so the
  // render goes on: a warning.
  KvError error(message.c_str(), location, 0);
  if (scene)
    scene->GetErrorHandler()(error);
  else
    KvDefaultErrorHandler(error);
}
