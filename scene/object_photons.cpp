// Photons on objects: per-side photon lists, the scene-wide map of photons
// after a specular bounce, per-side irradiance grids and the estimates read
// from them.
#include "scene/object_photons.h"

#include <cmath>
#include <vector>

#include "foundation/lock.h"
#include "foundation/random.h"
#include "foundation/transform.h"
#include "gi/default_interface.h"
#include "scene/internal_object.h"
#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/scene.h"

namespace {

// Serialises photon storage, and the lazy grid computation.
KvMutex registerLock;
KvMutex irradianceLock;

const double kPi = 3.141592653589793;

// The scene's current frame relative to the world: its root transform record
// moves with the view, so photons are kept in world space whatever frame
// the scene is in when they are stored or looked up.
const KvTransformRecord *RootRecord(KvScene *scene, bool inverse) {
  if (!scene)
    return nullptr;
  KvInternalScene *s = scene->GetInternal();
  if (!s || s->transformDepth <= 0)
    return nullptr;
  return inverse ? s->inverseTransformStack[0] : s->transformStack[0];
}

KvVector3 PointToWorld(KvScene *scene, const KvVector3 &p) {
  const KvTransformRecord *r = RootRecord(scene, true);
  return r ? r->transform.Point(p) : p;
}

KvVector3 DirectionToWorld(KvScene *scene, const KvVector3 &d) {
  const KvTransformRecord *r = RootRecord(scene, true);
  if (!r)
    return d;
  KvVector3 w = r->transform.Direction(d);
  return w.Normalize();
}

// Normals go through the transpose of the forward transform.
KvVector3 NormalToWorld(KvScene *scene, const KvVector3 &n) {
  const KvTransformRecord *r = RootRecord(scene, false);
  if (!r)
    return n;
  KvVector3 w = r->transform.TransposedDirection(n);
  return w.Normalize();
}

long CurrentPass(const KvObject *object) {
  if (!object->scene)
    return KvGetLatestPhotonPass();
  KvDefaultInterface *d = KvGetDefaultInterface(object->scene);
  return d ? d->photonPass : 0;
}

// Drops photon data left from an earlier photon pass.
void DropStale(KvObject *object) {
  if (object->photons && object->photons->photonPass != CurrentPass(object)) {
    delete object->photons;
    object->photons = nullptr;
  }
}

double TriangleArea(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c) {
  KvVector3 e = b - a, h = c - a;
  double sq = e.SqLength();
  KvVector3 unit = sq != 0.0 ? e * (1.0 / std::sqrt(sq)) : e;
  double along = h.x * unit.x + h.y * unit.y + h.z * unit.z;
  h -= unit * along;
  return 0.5 * e.Length() * h.Length();
}

double CellArea(const KvObject *o, double u, double v, double du, double dv) {
  KvVector3 p00, p10, p01, p11;
  o->PParametrize(u, v, p00);
  o->PParametrize(u + du, v, p10);
  o->PParametrize(u, v + dv, p01);
  o->PParametrize(u + du, v + dv, p11);
  return TriangleArea(p00, p10, p01) + TriangleArea(p10, p01, p11);
}

// Cell index of a parameter along one axis, clamped to [0, r - 1].
long CellIndex(double t, double t0, double t1, long r) {
  double x = (t - t0) / (t1 - t0) * (double)r;
  if (!(x >= 0.0))
    return 0;
  if (x >= (double)(r - 1))
    return r - 1;
  return (long)x;
}

// One side's grid: bins the list into cells of about `a` photons each,
// divided by the cell's area, and derives the caustic search radius.
void ComputeGrid(KvScene *scene, KvObject *object, KvInstanceArray<KvPhoton> *&list,
                 unsigned short &resolution, unsigned char (*&grid)[4], double &causticRadius) {
  if (!list)
    return;
  KvDefaultInterface *d = KvGetDefaultInterface(scene);
  double a = d ? (double)d->photonMapCounts[0] : 1000.0;
  double b = d ? (double)d->photonMapCounts[1] : 50.0;
  bool skipSpecular = d && d->radiosityMaps;
  long n = list->GetSize();
  double area = KvSurfaceArea(object, 0.0, 0.0, 1.0, 1.0, 0.05);
  double u0 = 0.0, v0 = 0.0, u1 = 1.0, v1 = 1.0;
  object->BoundingBox(u0, v0, u1, v1);
  double rr = std::sqrt(((n / area) / a) * area);
  // A cell per photon at most (also for a count setting of zero or below).
  double most = std::floor(std::sqrt((double)n)) + 1.0;
  if (!(rr <= most))
    rr = most;
  long r = (long)rr;
  if (r > 65535)
    r = 65535;
  if (r < 1)
    r = 1;
  resolution = (unsigned short)r;
  double du = (u1 - u0) / r, dv = (v1 - v0) / r;
  std::vector<double> areas((size_t)(r * r));
  std::vector<KvVector3> sums((size_t)(r * r));
  for (long j = 0; j < r; j++)
    for (long i = 0; i < r; i++)
      areas[j * r + i] = KvSurfaceArea(object, u0 + i * du, v0 + j * dv, u0 + i * du + du,
                                       v0 + j * dv + dv, 0.05 * r);
  double brightest = 0.0;
  for (long k = 0; k < n; k++) {
    const KvPhoton &p = (*list)[k];
    KvVector3 c;
    KvFromRPixel(p.color, c);
    if (p.flag == 1 && c.SqLength() > brightest)
      brightest = c.SqLength();
    if (p.flag == 1 && skipSpecular)
      continue;
    long i = CellIndex(p.u / 65535.0, u0, u1, r), j = CellIndex(p.v / 65535.0, v0, v1, r);
    double cellArea = areas[j * r + i];
    // A cell without area (degenerate surface) stays black.
    if (!(cellArea > 0.0) || !std::isfinite(cellArea))
      continue;
    sums[j * r + i] += c * (1.0 / cellArea);
  }
  grid = new unsigned char[r * r][4];
  for (long k = 0; k < r * r; k++)
    KvToRPixel(sums[k], grid[k]);
  causticRadius = std::sqrt(b * std::sqrt(brightest) / 0.02454369260617026);
  if (!std::isfinite(causticRadius))
    causticRadius = 0.0;
  delete list;
  list = nullptr;
}

KvVector3 Cell(const unsigned char (*grid)[4], long r, long i, long j) {
  KvVector3 c;
  KvFromRPixel(grid[j * r + i], c);
  return c;
}

void CatmullRom(double f, double w[4]) {
  w[0] = 0.5 * f * (f * (2.0 - f) - 1.0);
  w[1] = 0.5 * f * f * (3.0 * f - 5.0) + 1.0;
  w[2] = 0.5 * f * (f * (4.0 - 3.0 * f) + 1.0);
  w[3] = 0.5 * f * f * (f - 1.0);
}

long Clamp(long i, long r) { return i < 0 ? 0 : (i > r - 1 ? r - 1 : i); }

// Reusable result storage of the caustic search.
std::vector<KvWCSPhoton *> queuePhotons;
std::vector<double> queueDistances;

void Irradiance(KvObject *object, bool front, long mode, double u, double v, long channel,
                KvVector3 &out) {
  out = KvVector3();
  DropStale(object);
  KvInternalObject *data = object->photons;
  if (!data)
    return;
  KvScene *scene = object->scene;
  KvDefaultInterface *d = KvGetDefaultInterface(scene);
  unsigned char evaluation = d ? d->radiosityEvaluation : 0;
  unsigned char(*&grid)[4] = front ? data->frontGrid : data->backGrid;
  unsigned short &resolution = front ? data->frontResolution : data->backResolution;
  double &radius = front ? data->frontCausticRadius : data->backCausticRadius;
  auto compute = [&]() {
    irradianceLock.Lock();
    if (!grid) {
      if (front)
        data->FwdIrradiance(scene, object);
      else
        data->BwdIrradiance(scene, object);
    }
    irradianceLock.UnLock();
  };
  if (mode == 0) {
    compute();
    if (!grid)
      return;
    long r = resolution;
    double u0 = 0.0, v0 = 0.0, u1 = 1.0, v1 = 1.0;
    object->BoundingBox(u0, v0, u1, v1);
    double x = (u - u0) / (u1 - u0) * r - 0.5, y = (v - v0) / (v1 - v0) * r - 0.5;
    if (!(x >= 0.0))
      x = 0.0;
    if (!(y >= 0.0))
      y = 0.0;
    if (x > r)
      x = r;
    if (y > r)
      y = r;
    long i = (long)x, j = (long)y;
    double fx = x - i, fy = y - j;
    if (evaluation) {
      if (i > r - 1)
        i = r - 1;
      if (j > r - 1)
        j = r - 1;
      long i1 = i < r - 1 ? i + 1 : i, j1 = j < r - 1 ? j + 1 : j;
      double wx = fx * fx * (3.0 - 2.0 * fx), wy = fy * fy * (3.0 - 2.0 * fy);
      KvVector3 a = Cell(grid, r, i, j), b = Cell(grid, r, i1, j);
      KvVector3 c = Cell(grid, r, i, j1), e = Cell(grid, r, i1, j1);
      KvVector3 low = a + (b - a) * wx, high = c + (e - c) * wx;
      out = low + (high - low) * wy;
      return;
    }
    double wx[4], wy[4];
    CatmullRom(fx, wx);
    CatmullRom(fy, wy);
    for (long bj = 0; bj < 4; bj++)
      for (long ai = 0; ai < 4; ai++)
        out += Cell(grid, r, Clamp(i - 1 + ai, r), Clamp(j - 1 + bj, r)) * (wx[ai] * wy[bj]);
    return;
  }
  if (evaluation || !d || !d->photonMap)
    return;
  compute();
  // A path weighs at most as much as a camera ray here, as in the
  // irradiance gather: factors above 1 would widen the search and its count
  // without bound.
  double adc = scene->GetADCValue(channel);
  if (adc > 1.0)
    adc = 1.0;
  double b = (double)d->photonMapCounts[1];
  double kk = adc * b;
  const double most = (double)KV_MAX_PHOTON_ESTIMATE;
  long k = kk > 2.0 ? (kk < most ? (long)kk : KV_MAX_PHOTON_ESTIMATE) : 2;
  double bound = std::fmax(radius * std::sqrt(2.0 / b), radius * std::sqrt(adc));
  KvVector3 p, n;
  object->PParametrize(u, v, p);
  object->NParametrize(u, v, n);
  n.Normalize();
  if (!front)
    n = -n;
  KvBasicSelector selector(PointToWorld(scene, p), NormalToWorld(scene, n), d->photonMap->anchor);
  if ((long)queuePhotons.size() < k) {
    queuePhotons.resize(k);
    queueDistances.resize(k);
  }
  KvWCSPhotonQueue queue = {k, 0, queuePhotons.data(), queueDistances.data()};
  d->photonMap->PrSearch(selector.point, bound, queue, &selector);
  // Fewer than two photons, or all of them at the point itself, give no
  // estimate.
  if (queue.count < 2 || !(queue.distances[queue.count - 1] > 0.0))
    return;
  for (long i = 0; i + 1 < queue.count; i++) {
    KvVector3 c;
    KvFromRPixel(queue.photons[i]->color, c);
    out += c;
  }
  out *= 1.0 / std::fmax(kPi * queue.distances[queue.count - 1], 1e-8);
}

}  // namespace

double KvSurfaceArea(const KvObject *o, double u0, double v0, double u1, double v1, double e) {
  double area = CellArea(o, u0, v0, u1 - u0, v1 - v0);
  double du = (u1 - u0) / 2.0, dv = (v1 - v0) / 2.0, previous = 0.0;
  long n = 2;
  for (long pass = 0;; pass++) {
    if (pass > 0 && std::fabs(area - previous) <= e * previous)
      return area;
    if (pass > 10)
      return area;
    previous = area;
    area = 0.0;
    for (long j = 0; j < n; j++)
      for (long i = 0; i < n; i++)
        area += CellArea(o, u0 + i * du, v0 + j * dv, du, dv);
    du *= 0.5;
    dv *= 0.5;
    n *= 2;
  }
}

unsigned char KvBasicSelector::Select(const KvWCSPhoton *q) {
  KvVector3 d = KvDecodeDirection(q->directionAzimuth, q->directionElevation);
  KvVector3 m = KvDecodeDirection(q->normalAzimuth, q->normalElevation);
  double dn = d.x * normal.x + d.y * normal.y + d.z * normal.z;
  double mn = m.x * normal.x + m.y * normal.y + m.z * normal.z;
  return dn < -1e-8 && mn > 1e-8;
}

long KvBasicSelector::Compare(KvWCSPhoton *a, KvWCSPhoton *b) {
  auto sq = [&](const KvWCSPhoton *q) {
    double dx = q->position[0] - place.x, dy = q->position[1] - place.y,
           dz = q->position[2] - place.z;
    return dx * dx + dy * dy + dz * dz;
  };
  double da = sq(a), db = sq(b);
  return da < db ? -1 : (da == db ? 0 : 1);
}

void KvInternalObject::FwdIrradiance(KvScene *scene, KvObject *object) {
  ComputeGrid(scene, object, front, frontResolution, frontGrid, frontCausticRadius);
}

void KvInternalObject::BwdIrradiance(KvScene *scene, KvObject *object) {
  ComputeGrid(scene, object, back, backResolution, backGrid, backCausticRadius);
}

namespace {

// The point the scene-wide photon map keeps its float positions relative to:
// the far anchor (KvFarAnchor) of the objects' bounds at the finest
// object's size, the origin for a scene without objects.
KvVector3 PhotonAnchor(KvScene *scene) {
  KvVector3 lo, hi;
  if (!KvSceneObjectBounds(scene, lo, hi))
    return KvVector3();
  return KvFarAnchor(lo, hi, KvFinestObjectRadius(scene));
}

}  // namespace

void KvObject::Register(const KvPhoton &p) {
  if (!IsSurface())
    return;
  double u = p.u / 65535.0, v = p.v / 65535.0;
  KvVector3 d = KvDecodeDirection(p.azimuth, p.elevation);
  KvVector3 n;
  NParametrize(u, v, n);
  n.Normalize();
  registerLock.Lock();
  DropStale(this);
  if (!photons) {
    photons = new KvInternalObject;
    photons->photonPass = CurrentPass(this);
  }
  if (!photons->front)
    photons->front = new KvInstanceArray<KvPhoton>(0, 16);
  if (!photons->back)
    photons->back = new KvInstanceArray<KvPhoton>(0, 16);
  bool front = n.x * d.x + n.y * d.y + n.z * d.z < 0.0;
  (front ? photons->front : photons->back)->Add(p);
  KvDefaultInterface *di = p.flag == 1 ? KvGetDefaultInterface(scene) : nullptr;
  // Objects outside any scene have no scene-wide map to feed.
  if (di) {
    if (!di->photonMap) {
      di->photonMap = new KvWCSPhotonTree(32);
      di->photonMap->anchor = PhotonAnchor(scene);
    }
    KvVector3 point;
    PParametrize(u, v, point);
    point = PointToWorld(scene, point);
    KvWCSPhoton w;
    di->photonMap->Place(w.position, point);
    KvPackDirection(DirectionToWorld(scene, d), w.directionAzimuth, w.directionElevation);
    KvPackDirection(NormalToWorld(scene, front ? n : -n), w.normalAzimuth, w.normalElevation);
    KvVector3 c;
    KvFromRPixel(p.color, c);
    KvToRPixel(c, w.color);
    di->photonMap->Insert(w);
  }
  registerLock.UnLock();
}

// An object without photon records (most, at every shading point) has no
// irradiance and nothing stale to drop: answered before the lookup's set-up.
void KvObject::FwdIrradiance(long mode, double u, double v, long channel, KvVector3 &out) {
  if (!photons) {
    out = KvVector3();
    return;
  }
  Irradiance(this, true, mode, u, v, channel, out);
}

void KvObject::BwdIrradiance(long mode, double u, double v, long channel, KvVector3 &out) {
  if (!photons) {
    out = KvVector3();
    return;
  }
  Irradiance(this, false, mode, u, v, channel, out);
}
