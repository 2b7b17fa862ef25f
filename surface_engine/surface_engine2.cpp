// The eager surface engine: surface list and settings, the complete split
// at Init, the micro-primitives under one meta accelerator, and the queries
// answered through it.
#include "surface_engine/surface_engine2.h"

#include <cstdint>
#include <new>

#include "accel/meta_cseads.h"
#include "accel/meta_object.h"
#include "camera/camera.h"
#include "foundation/error.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "surface_engine/micro_primitive.h"

namespace {

const char *const kWhere = "KvSurfaceEngine2::Init()";

// Appends a new micro-primitive; one that could not be made, or a list that
// can grow no further, is a fault at the engine's location.
void Keep(KvPointerArray<KvMetaObject *> &list, KvMetaObject *primitive) {
  const long most = static_cast<long>(PTRDIFF_MAX / (2 * sizeof(KvMetaObject *)));
  if (!primitive || list.GetSize() >= most) {
    delete primitive;
    KvReportError("out of memory", kWhere, 1);
    return;
  }
  list.Add(primitive);
}

}  // namespace

KvSurfaceEngine2::KvSurfaceEngine2(KvScene *scene)
    : KvSurfaceEngineBase(scene, "KvSurfaceEngine2::AddSurface()") {}

KvSurfaceEngine2::~KvSurfaceEngine2() { Destroy(); }

void KvSurfaceEngine2::DeleteTessellation() {
  delete accelerator;
  accelerator = nullptr;
  for (long i = 0; i < primitives.GetSize(); i++)
    delete primitives[i];
  primitives.SetSize(0);
}

void KvSurfaceEngine2::Destroy() {
  DeleteTessellation();
  surfaces.SetSize(0);
  ownInit.SetSize(0);
}

void KvSurfaceEngine2::Init() {
  for (long i = 0; i < surfaces.GetSize(); i++)
    if (ownInit[i] == 1)
      surfaces[i]->Init();
  DeleteTessellation();
  // The start grid of every surface, each rectangle split down to pieces.
  auto dice = [&] {
    DiceStartGrids([&](KvObject *surface, KvVector2 lo, KvVector2 hi, const KvVector3 *p) {
      Split(primitives, surface, lo, hi, p[0], p[1], p[2], p[3], 1, 1, 1, 1, 0);
    });
  };
  dice();
  // Made again about the middle of its box where that is far from the
  // origin for the box's size (and about the origin once it is near), or
  // with the collapsed-side floor of a surface smaller than 1.
  if (Reframe(primitives.GetSize(), [&](long i, KvVector3 &lo, KvVector3 &hi) {
        primitives[i]->BoundingBox(lo, hi);
      })) {
    DeleteTessellation();
    dice();
  }
  KvReportSplitCeiling(scene, primitives.GetSize(), kWhere);
  accelerator = new (std::nothrow) KvMetaCSEADS();
  if (!accelerator) {
    KvReportError("out of memory", kWhere, 1);
    return;
  }
  accelerator->Build(scene, primitives, 3, 4, 1, 1);
}

// Stops at the maximum depth; an edge that is not fine asks for a split
// while it is longer than the coarse tolerance or the rectangle is above the
// minimum depth; every rectangle cut no further becomes a micro-primitive.
class KvSurfaceEngine2::Dicer : public KvRectangleDicer {
 public:
  Dicer(KvSurfaceEngine2 &engine_, KvPointerArray<KvMetaObject *> &list_, KvObject *surface_)
      : KvRectangleDicer(engine_.settings, engine_.scene, surface_), engine(engine_), list(list_) {}

 protected:
  bool Asks(double length, long depth) const override {
    return length > settings.t1 || depth < settings.minDepth;
  }
  void Leaf(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4], long) override {
    engine.MakeMicroPrimitive(list, surface, lo, hi, corners);
  }
  long Pieces() const override { return list.GetSize(); }

 private:
  KvSurfaceEngine2 &engine;
  KvPointerArray<KvMetaObject *> &list;
};

void KvSurfaceEngine2::Split(KvPointerArray<KvMetaObject *> &list, KvObject *surface, KvVector2 lo,
                             KvVector2 hi, KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3,
                             unsigned char e0, unsigned char e1, unsigned char e2, unsigned char e3,
                             long depth) {
  Dicer(*this, list, surface).Split(lo, hi, p0, p1, p2, p3, e0, e1, e2, e3, depth);
}

void KvSurfaceEngine2::USplit(KvPointerArray<KvMetaObject *> &list, KvObject *surface, KvVector2 lo,
                              KvVector2 hi, KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3,
                              unsigned char e0, unsigned char e2, long depth) {
  Dicer(*this, list, surface).USplit(lo, hi, p0, p1, p2, p3, e0, e2, depth);
}

void KvSurfaceEngine2::VSplit(KvPointerArray<KvMetaObject *> &list, KvObject *surface, KvVector2 lo,
                              KvVector2 hi, KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3,
                              unsigned char e1, unsigned char e3, long depth) {
  Dicer(*this, list, surface).VSplit(lo, hi, p0, p1, p2, p3, e1, e3, depth);
}

void KvSurfaceEngine2::MakeMicroPrimitive(KvPointerArray<KvMetaObject *> &list, KvObject *surface,
                                          const KvVector2 &lo, const KvVector2 &hi,
                                          const KvVector3 p[4]) {
  Keep(list, SE_MakeLeaf<SE2_Triangle, SE2_TPatch>(surface, lo, hi, p, anchor, collapsed));
}

void KvSurfaceEngine2::Xform(const KvTransform &transform) {
  for (long i = 0; i < surfaces.GetSize(); i++)
    if (ownInit[i] == 1)
      surfaces[i]->Xform(transform);
  Init();
}

unsigned char KvSurfaceEngine2::Intersect(const KvRay &ray, KvNode &node, double tmin,
                                          double tmax) {
  if (!accelerator)
    return 0;
  // A ray leaving a hit starts a little way off the surface, so it does not
  // meet a neighbouring micro-primitive at once.
  if (tmin > 0.0 && tmin < 0.5 * settings.t0)
    tmin = 0.5 * settings.t0;
  if (!Anchored())
    return accelerator->Intersect(ray, node, tmin, tmax) ? 1 : 0;
  if (!accelerator->Intersect(ToAnchor(ray), node, tmin, tmax))
    return 0;
  HitsToWorld(ray, &node, 0, 1);
  return 1;
}

unsigned char KvSurfaceEngine2::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!accelerator)
    return 0;
  long before = nodes.count;
  if (Anchored()) {
    accelerator->Intersect(ToAnchor(ray), nodes);
    HitsToWorld(ray, nodes.nodes, before, nodes.count);
  } else {
    accelerator->Intersect(ray, nodes);
  }
  long appended = nodes.count - before;
  return static_cast<unsigned char>(appended > 255 ? 255 : appended);
}

void KvSurfaceEngine2::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!accelerator) {
    lower = KvVector3(1e6, 1e6, 1e6);
    upper = KvVector3(-1e6, -1e6, -1e6);
    return;
  }
  lower = accelerator->boxMin + anchor;
  upper = accelerator->boxMax + anchor;
}

void KvSurfaceEngine2::BoundingSphere(KvVector3 &center, double &radius) {
  KvVector3 lower, upper;
  BoundingBox(lower, upper);
  center = (lower + upper) * 0.5;
  radius = (center - lower).Length();
}

unsigned char KvSurfaceEngine2::IntersectBox(KvVector3 lower, KvVector3 upper) {
  if (!accelerator)
    return 0;
  KvVector3 lo, hi;
  BoundingBox(lo, hi);
  for (int k = 0; k < 3; k++) {
    double a = lo[k] > lower[k] ? lo[k] : lower[k];
    double b = hi[k] < upper[k] ? hi[k] : upper[k];
    if (b < a)
      return 0;
  }
  return 1;
}

unsigned char KvSurfaceEngine2::IntersectSphere(KvVector3 center, double radius) {
  if (!accelerator)
    return 0;
  KvVector3 lo, hi;
  BoundingBox(lo, hi);
  double d = 0.0;
  for (int k = 0; k < 3; k++) {
    if (center[k] < lo[k])
      d += (center[k] - lo[k]) * (center[k] - lo[k]);
    else if (center[k] > hi[k])
      d += (center[k] - hi[k]) * (center[k] - hi[k]);
  }
  return d <= radius * radius ? 1 : 0;
}

void KvSurfaceEngine2::Project(KvCamera &camera, KvObject *owner) const {
  for (long i = 0; i < surfaces.GetSize(); i++) {
    KvObject *surface = surfaces[i];
    double umin = 0, vmin = 0, umax = 1, vmax = 1;
    surface->BoundingBox(umin, vmin, umax, vmax);
    const KvVector2 corners[4] = {KvVector2(umin, vmin), KvVector2(umax, vmin),
                                  KvVector2(umax, vmax), KvVector2(umin, vmax)};
    camera.ProjectSurfacePatch(corners, surface, owner);
  }
}
