// The caching surface engine: surface list and settings, the eager split at
// Init into patches filed in the cell grid, the budget of the patches, the
// ray queries that walk the grid front to back, the bounds, and the
// "surface-engine" object factory.
#include "surface_engine/surface_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>

#include "camera/camera.h"
#include "foundation/error.h"
#include "foundation/heap_bytes.h"
#include "foundation/parameter_name.h"
#include "foundation/ray_box.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "surface_engine/cell_grid.h"
#include "surface_engine/engine_patch.h"
#include "surface_engine/surface_engine_interface.h"

namespace {

// Every live engine, so that an interface going away can forget itself.
KvSurfaceEngine *engines = nullptr;

KvSurfaceEngineInterface *BudgetOf(KvScene *scene) {
  if (!scene)
    return nullptr;
  return dynamic_cast<KvSurfaceEngineInterface *>(
      scene->GetInterface(KvSurfaceEngineInterfaceIndex));
}

// The state of one walk through the cell grid.
struct GridWalk {
  explicit GridWalk(const SE_SEADS *grid_) : grid(grid_) {}
  const SE_SEADS *grid;
  long step[3] = {0, 0, 0};
  double delta[3] = {0, 0, 0};  // distance between two boundaries per axis
  long cell[3] = {0, 0, 0};
  double next[3] = {0, 0, 0};  // distance of the next boundary per axis
  long index = 0;              // current cell
  double t = 0.0;              // distance of the current point

  // Enters the grid along the ray; false when the ray misses it.
  bool Enter(const KvRay &ray) {
    const KvVector3 &d = ray.direction;
    KvVector3 p = ray.origin;
    double inv[3];
    for (int a = 0; a < 3; a++) {
      step[a] = d[a] > 0.0 ? 1 : (d[a] < 0.0 ? -1 : 0);
      if (std::fabs(d[a]) > 1e-8)
        inv[a] = 1.0 / d[a];
      else
        inv[a] = d[a] >= 0.0 ? 1e8 : -1e8;
      delta[a] = std::fabs(inv[a]) * grid->cellSize[a];
    }
    t = 0.0;
    const KvVector3 &lo = grid->boxMin, &hi = grid->boxMax;
    // Move the point onto the faces it lies outside of; a move on y or z
    // can carry the point out again on an earlier axis.
    bool again = true;
    for (int pass = 0; again; pass++) {
      if (pass > 8)
        return false;
      again = false;
      for (int a = 0; a < 3; a++) {
        double face;
        if (p[a] < lo[a]) {
          if (step[a] <= 0)
            return false;
          face = lo[a];
        } else if (p[a] > hi[a]) {
          if (step[a] >= 0)
            return false;
          face = hi[a];
        } else {
          continue;
        }
        double dt = (face - p[a]) * inv[a];
        for (int b = 0; b < 3; b++)
          if (b != a)
            p[b] += dt * d[b];
        t += dt;
        p[a] = face;
        if (a > 0)
          again = true;
      }
    }
    const long r = grid->resolution;
    for (int a = 0; a < 3; a++) {
      double f = (p[a] - lo[a]) * grid->invCellSize[a];
      long c;
      if (!(f > 0.0))
        c = 0;
      else if (f >= static_cast<double>(r))
        c = r - 1;
      else
        c = static_cast<long>(f);
      cell[a] = c;
      next[a] = step[a] > 0 ? t + delta[a] * ((c + 1) - f) : t + delta[a] * (f - c);
    }
    index = cell[0] + cell[1] * r + cell[2] * grid->layer;
    return true;
  }
  // The axis whose boundary comes next: ties go to z before y, y before x.
  int Axis() const {
    if (next[0] < next[1] && next[0] < next[2])
      return 0;
    if (next[1] <= next[0] && next[1] < next[2])
      return 1;
    return 2;
  }
  // Steps across the boundary of the axis; false when the walk leaves.
  bool Step(int a) {
    cell[a] += step[a];
    if (cell[a] < 0 || cell[a] >= grid->resolution)
      return false;
    const long stride[3] = {1, grid->resolution, grid->layer};
    index += step[a] * stride[a];
    next[a] += delta[a];
    return true;
  }
  SE_Cell *Cell() const { return grid->cells[index]; }
};

}  // namespace

double KvSurfaceEngineGridDensity(const KvSurfaceSplitSettings &settings) {
  const double t0 = settings.t0, t1 = settings.t1;
  double a = 1000.0 / (t1 * t1 / (t0 * t0));
  long steps = settings.maxDepth - settings.minDepth;
  steps = std::max(-4096L, std::min(4096L, steps));
  double b = std::ldexp(1000.0, static_cast<int>(-steps));
  double k = a < b ? a : b;
  if (!(k > 3.0))
    k = 3.0;
  // Kept within what the grid's resolution rule can take.
  if (k > 1e9)
    k = 1e9;
  return k;
}

KvSurfaceEngine::KvSurfaceEngine(KvScene *scene)
    : KvSurfaceEngineBase(scene, "KvSurfaceEngine::AddSurface()") {
  SEI_mutex.Lock();
  nextEngine = engines;
  if (engines)
    engines->prevEngine = this;
  engines = this;
  SEI_mutex.UnLock();
}

KvSurfaceEngine::~KvSurfaceEngine() {
  Destroy();
  SEI_mutex.Lock();
  if (prevEngine)
    prevEngine->nextEngine = nextEngine;
  else if (engines == this)
    engines = nextEngine;
  if (nextEngine)
    nextEngine->prevEngine = prevEngine;
  SEI_mutex.UnLock();
}

void KvSurfaceEngine::ForgetBudget(KvSurfaceEngineInterface *old) {
  SEI_mutex.Lock();
  for (KvSurfaceEngine *e = engines; e; e = e->nextEngine)
    if (e->budget == old) {
      e->budget = nullptr;
      e->countedBytes = 0;
    }
  SEI_mutex.UnLock();
}

void KvSurfaceEngine::DeletePatches() {
  // Cells still opened give their bytes back as they go.
  delete grid;
  grid = nullptr;
  for (long i = 0; i < patches.GetSize(); i++)
    delete patches[i];
  patches.SetSize(0);
  SEI_mutex.Lock();
  if (budget)
    budget->AddBytes(-countedBytes);
  budget = nullptr;
  countedBytes = 0;
  SEI_mutex.UnLock();
}

long KvSurfaceEngine::HeapBytes() const {
  long bytes = grid ? grid->GetHeapSize() : 0;
  if (patches.GetCapacity() > 0)
    bytes += KvHeapBytes((size_t)patches.GetCapacity() * sizeof(SE_Patch *));
  return bytes + patches.GetSize() * KvHeapBytes(sizeof(SE_Patch));
}

void KvSurfaceEngine::Destroy() {
  DeletePatches();
  surfaces.SetSize(0);
  ownInit.SetSize(0);
}

void KvSurfaceEngine::Init() {
  KvSurfaceEngineInterface *iface = BudgetOf(scene);
  for (long i = 0; i < surfaces.GetSize(); i++)
    if (ownInit[i] == 1)
      surfaces[i]->Init();
  DeletePatches();
  // The start grid of every surface, each rectangle split down to patches.
  auto dice = [&] {
    DiceStartGrids([&](KvObject *surface, KvVector2 lo, KvVector2 hi, const KvVector3 *p) {
      Split(patches, surface, lo, hi, p[0], p[1], p[2], p[3], 1, 1, 1, 1, 0);
    });
  };
  dice();
  // Made again about the middle of its box where that is far from the
  // origin for the box's size (and about the origin once it is near), or
  // with the collapsed-side floor of a surface smaller than 1.
  if (Reframe(patches.GetSize(), [&](long i, KvVector3 &lo, KvVector3 &hi) {
        patches[i]->BoundingBox(lo, hi);
      })) {
    DeletePatches();
    dice();
  }
  KvReportSplitCeiling(scene, patches.GetSize(), "KvSurfaceEngine::Init()");
  const double k = KvSurfaceEngineGridDensity(settings);
  grid = new (std::nothrow) SE_SEADS(this);
  if (!grid) {
    KvReportError("out of memory", "KvSurfaceEngine::Init()", 1);
    return;
  }
  grid->Create(patches, static_cast<long>(k));
  SEI_mutex.Lock();
  budget = iface;
  countedBytes = HeapBytes();
  if (budget)
    budget->AddBytes(countedBytes);
  SEI_mutex.UnLock();
}

// Stops at the maximum depth with a final patch and at the minimum depth
// with a lazy one that keeps the split mode and edge flags; every edge that
// is not fine asks for a split.
class KvSurfaceEngine::Dicer : public KvRectangleDicer {
 public:
  Dicer(KvSurfaceEngine &engine_, KvPointerArray<SE_Patch *> &list_, KvObject *surface_)
      : KvRectangleDicer(engine_.settings, engine_.scene, surface_), engine(engine_), list(list_) {}

 protected:
  bool Stop(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
            const unsigned char flags[4], long depth, int directions) override {
    if (KvRectangleDicer::Stop(lo, hi, corners, flags, depth, directions))
      return true;
    if (depth < settings.minDepth)
      return false;
    engine.MakePatch(list, surface, lo, hi, corners, depth, 1, directions, flags);
    return true;
  }
  void Leaf(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
            long depth) override {
    const unsigned char none[4] = {0, 0, 0, 0};
    engine.MakePatch(list, surface, lo, hi, corners, depth, 0, 0, none);
  }
  long Pieces() const override { return list.GetSize(); }

 private:
  KvSurfaceEngine &engine;
  KvPointerArray<SE_Patch *> &list;
};

void KvSurfaceEngine::Split(KvPointerArray<SE_Patch *> &list, KvObject *surface, KvVector2 lo,
                            KvVector2 hi, KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3,
                            unsigned char e0, unsigned char e1, unsigned char e2, unsigned char e3,
                            long depth) {
  Dicer(*this, list, surface).Split(lo, hi, p0, p1, p2, p3, e0, e1, e2, e3, depth);
}

void KvSurfaceEngine::USplit(KvPointerArray<SE_Patch *> &list, KvObject *surface, KvVector2 lo,
                             KvVector2 hi, KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3,
                             unsigned char e0, unsigned char e2, long depth) {
  Dicer(*this, list, surface).USplit(lo, hi, p0, p1, p2, p3, e0, e2, depth);
}

void KvSurfaceEngine::VSplit(KvPointerArray<SE_Patch *> &list, KvObject *surface, KvVector2 lo,
                             KvVector2 hi, KvVector3 p0, KvVector3 p1, KvVector3 p2, KvVector3 p3,
                             unsigned char e1, unsigned char e3, long depth) {
  Dicer(*this, list, surface).VSplit(lo, hi, p0, p1, p2, p3, e1, e3, depth);
}

void KvSurfaceEngine::MakePatch(KvPointerArray<SE_Patch *> &list, KvObject *surface,
                                const KvVector2 &lo, const KvVector2 &hi,
                                const KvVector3 corners[4], long depth, unsigned char refine,
                                int mode, const unsigned char flags[4]) {
  SE_Patch *patch = new (std::nothrow) SE_Patch(this, surface);
  if (!patch) {
    KvReportError("out of memory", "KvSurfaceEngine::Init()", 1);
    return;
  }
  patch->SetRectangle(lo, hi);
  for (int i = 0; i < 4; i++)
    patch->SetCorner(i, corners[i]);  // relative to the anchor
  patch->depth = static_cast<unsigned char>(depth);
  patch->refine = refine;
  patch->SetModeEdges(mode, flags);
  patch->Init();
  list.Add(patch);
}

void KvSurfaceEngine::Xform(const KvTransform &transform) {
  // One move per view change, each surface once however often it is listed.
  if (!viewMove.First(scene))
    return;
  std::unordered_set<KvObject *> moved;
  for (long i = 0; i < surfaces.GetSize(); i++)
    if (ownInit[i] == 1 && moved.insert(surfaces[i]).second)
      surfaces[i]->Xform(transform);
  Init();
}

unsigned char KvSurfaceEngine::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (!grid || !grid->cells)
    return 0;
  if (Anchored()) {
    if (!Walk(ToAnchor(ray), node, tmin, tmax))
      return 0;
    HitsToWorld(ray, &node, 0, 1);
    return 1;
  }
  return Walk(ray, node, tmin, tmax);
}

unsigned char KvSurfaceEngine::Walk(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  // A ray leaving a hit starts a little way off the surface.
  if (tmin > 0.0 && tmin < 0.5 * settings.t0)
    tmin = 0.5 * settings.t0;
  GridWalk walk(grid);
  if (!walk.Enter(ray))
    return 0;
  for (;;) {
    if (walk.t > tmax)
      return 0;
    int axis = walk.Axis();
    double exit = walk.next[axis];
    if (SE_Cell *cell = walk.Cell()) {
      double a = walk.t > tmin ? walk.t : tmin;
      double b = exit < tmax ? exit : tmax;
      if (cell->Intersect(ray, node, a, b))
        return 1;
    }
    walk.t = exit;
    if (!walk.Step(axis))
      return 0;
  }
}

unsigned char KvSurfaceEngine::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  lastHits = 0;
  if (!grid || !grid->cells)
    return 0;
  if (!Anchored())
    return Walk(ray, nodes);
  const long before = nodes.count;
  const unsigned char added = Walk(ToAnchor(ray), nodes);
  HitsToWorld(ray, nodes.nodes, before, nodes.count);
  return added;
}

unsigned char KvSurfaceEngine::Walk(const KvRay &ray, KvNodeStack &nodes) {
  // The walk follows a copy of the ray that starts outside the grid (moved
  // back, or turned round toward the grid); the cells are asked with the
  // caller's ray, so every distance is measured along it.
  KvRay copy = ray;
  const KvVector3 &lo = grid->boxMin, &hi = grid->boxMax;
  bool outside = false;
  for (int a = 0; a < 3; a++)
    if (ray.origin[a] < lo[a] - 1e-6 || ray.origin[a] > hi[a] + 1e-6)
      outside = true;
  if (outside) {
    if (Dot((lo + hi) * 0.5 - ray.origin, ray.direction) < 0.0)
      copy.direction = ray.direction * -1.0;
    if (!KvIntersectBox(copy, lo, hi, 0.0))
      return 0;
  } else {
    double length = ray.direction.Length();
    if (!(length > 0.0))
      return 0;
    copy.origin = ray.origin - ray.direction * (2.0 * (hi - lo).Length() / length);
  }
  GridWalk walk(grid);
  if (!walk.Enter(copy))
    return 0;
  KvNodeStack local;
  for (;;) {
    int axis = walk.Axis();
    if (SE_Cell *cell = walk.Cell())
      cell->Intersect(ray, local);
    walk.t = walk.next[axis];
    if (!walk.Step(axis))
      break;
  }
  if (local.count == 0)
    return 0;
  std::stable_sort(local.nodes, local.nodes + local.count,
                   [](const KvNode &x, const KvNode &y) { return x.distance < y.distance; });
  long appended = 0;
  double last = 0.0;
  for (long i = 0; i < local.count; i++) {
    if (appended > 0 && !(local.nodes[i].distance > last + 1e-8))
      continue;
    nodes.SetSize(nodes.count + 1);
    nodes.nodes[nodes.count - 1] = local.nodes[i];
    last = local.nodes[i].distance;
    appended++;
  }
  lastHits = appended;
  return static_cast<unsigned char>(appended > 255 ? 255 : appended);
}

void KvSurfaceEngine::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!grid || !grid->cells) {
    lower = KvVector3(1e6, 1e6, 1e6);
    upper = KvVector3(-1e6, -1e6, -1e6);
    return;
  }
  lower = grid->boxMin + anchor;
  upper = grid->boxMax + anchor;
}

void KvSurfaceEngine::BoundingSphere(KvVector3 &center, double &radius) {
  KvVector3 lower, upper;
  BoundingBox(lower, upper);
  center = (lower + upper) * 0.5;
  radius = (lower - center).Length();
}

unsigned char KvSurfaceEngine::IntersectBox(KvVector3 lower, KvVector3 upper) {
  if (!grid || !grid->cells)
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

unsigned char KvSurfaceEngine::IntersectSphere(KvVector3 center, double radius) {
  if (!grid || !grid->cells)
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

void KvSurfaceEngine::Project(KvCamera &camera, KvObject *owner) const {
  for (long i = 0; i < surfaces.GetSize(); i++) {
    KvObject *surface = surfaces[i];
    double umin = 0, vmin = 0, umax = 1, vmax = 1;
    surface->BoundingBox(umin, vmin, umax, vmax);
    const KvVector2 corners[4] = {KvVector2(umin, vmin), KvVector2(umax, vmin),
                                  KvVector2(umax, vmax), KvVector2(umin, vmax)};
    camera.ProjectSurfacePatch(corners, surface, owner);
  }
}

// ---- factory ----

KvObject *KvSurfaceEngineFactory::Create(const KvArgList &args) {
  const char *where = "KvSurfaceEngineFactory::Create()";
  KvObjectArgs walk(scene, args, where);
  if (walk.Refused())
    return nullptr;
  KvSurfaceEngine *engine = new KvSurfaceEngine(scene);
  const long n = walk.Size();
  walk.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "tolerance")) {
      if (!walk.AllOfKind(i + 1, 3, KV_ARG_FLOAT)) {
        walk.ReportType(name);
        return i + 1;
      }
      engine->SetTolerance(walk.Get(i + 1).GetFloat(), walk.Get(i + 2).GetFloat(),
                           walk.Get(i + 3).GetFloat());
      return i + 4;
    }
    if (KvParameterIs(name, "curvature")) {
      if (!walk.AllOfKind(i + 1, 1, KV_ARG_FLOAT)) {
        walk.ReportType(name);
        return i + 1;
      }
      engine->SetCurvature(walk.Get(i + 1).GetFloat());
      return i + 2;
    }
    if (KvParameterIs(name, "subdivision")) {
      if (!walk.AllOfKind(i + 1, 2, KV_ARG_INT)) {
        walk.ReportType(name);
        return i + 1;
      }
      long minimum = walk.Get(i + 1).GetInt(), maximum = walk.Get(i + 2).GetInt();
      if (KvSubdivisionInRange(minimum, maximum))
        engine->SetSubdivision(minimum, maximum);
      else
        walk.ReportValue(name);
      return i + 3;
    }
    if (KvParameterIs(name, "uniform")) {
      if (!walk.AllOfKind(i + 1, 1, KV_ARG_INT)) {
        walk.ReportType(name);
        return i + 1;
      }
      engine->SetUniform(walk.Get(i + 1).GetInt() ? 1 : 0);
      return i + 2;
    }
    if (KvParameterIs(name, "caching")) {
      KvError warning("old \"caching\" parameter: ignored", where, 0);
      scene->GetErrorHandler()(warning);
      return i + 2;
    }
    if (KvParameterIs(name, "surfaces")) {
      // A handle that names no object is reported and skipped.
      // An object that is no surface is refused here through the scene's
      // handler, so a script's wrong handle does not end the process.
      auto add = [&](long handle) {
        KvObject *surface = walk.Object(handle, name);
        if (!surface)
          return;
        if (!surface->IsSurface()) {
          KvError error("object is not a surface", where, 1);
          scene->GetErrorHandler()(error);
          return;
        }
        engine->AddSurface(surface, 1);
      };
      if (walk.AllOfKind(i + 1, 1, KV_ARG_INT)) {
        long j = i + 1;
        while (j < n && walk.Kind(j) == KV_ARG_INT)
          add(walk.Get(j++).GetInt());
        return j;
      }
      if (walk.AllOfKind(i + 1, 1, KV_ARG_INT_ARRAY)) {
        const KvArgType &array = walk.Get(i + 1);
        const long count = array.GetArraySize();
        const long *handles = array.GetIntArray();
        for (long k = 0; k < count && handles; k++)
          add(handles[k]);
        return i + 2;
      }
      walk.ReportType(name);
      return i + 1;
    }
    return -1;
  });
  return engine;
}

KV_FACTORY_MAKER(KvSurfaceEngineFactory, KvObjectFactory)
