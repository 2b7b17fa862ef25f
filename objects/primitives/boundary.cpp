// "boundary": the accelerator over the surfaces, the bounds, the overlap
// tests, containment by crossing parity, and the factory.
#include "objects/primitives/boundary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "accel/cseads.h"
#include "foundation/parameter_name.h"
#include "foundation/random.h"
#include "objects/geometry.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

KvVector3 KvBoundary::directions[64];
bool KvBoundary::directionsFilled = false;
int32_t KvBoundary::directionCounter = 0;

KvBoundary::KvBoundary(KvScene *scene) : KvObject(scene) {}

KvBoundary::~KvBoundary() { delete accel; }

void KvBoundary::AddObject(KvObject *surface) { surfaces.Add(surface); }

void KvBoundary::Rebuild() {
  delete accel;
  accel = nullptr;
  distinct.SetSize(0);
  long n = surfaces.GetSize();
  if (n == 0)
    return;
  std::unordered_set<KvObject *> seen;
  for (long i = 0; i < n; i++)
    if (seen.insert(surfaces[i]).second)
      distinct.Add(surfaces[i]);
  accel = new KvCSEADS();
  accel->Build(scene, distinct, 3, 5, 1);
  bool first = true;
  for (long i = 0; i < distinct.GetSize(); i++) {
    KvVector3 a, b;
    distinct[i]->BoundingBox(a, b);
    KvGrowBox(a, b, exactMin, exactMax, first);
  }
}

double KvBoundary::FarBalls() const {
  double balls = kKvFarBalls;
  for (long i = 0; i < surfaces.GetSize(); i++)
    if (surfaces[i])
      balls = std::min(balls, surfaces[i]->FarBalls());
  return balls;
}

void KvBoundary::Init() {
  long n = surfaces.GetSize();
  for (long i = 0; i < n; i++)
    surfaces[i]->Init();
  Rebuild();
  sphereCenter = KvVector3();
  sphereRadius = 0.0;
  if (n == 0)
    return;
  KvVector3 sum;
  for (long i = 0; i < n; i++) {
    KvVector3 c;
    double r;
    surfaces[i]->BoundingSphere(c, r);
    sum += c;
  }
  sphereCenter = sum * (1.0 / static_cast<double>(n));
  for (long i = 0; i < n; i++) {
    KvVector3 c;
    double r;
    surfaces[i]->BoundingSphere(c, r);
    double d = (c - sphereCenter).Length() + r;
    if (d > sphereRadius)
      sphereRadius = d;
  }
}

void KvBoundary::Xform(const KvTransform &transform) {
  for (long i = 0; i < surfaces.GetSize(); i++)
    surfaces[i]->Xform(transform);
  Rebuild();
}

unsigned char KvBoundary::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  return accel && accel->Intersect(ray, node, tmin, tmax) ? 1 : 0;
}

unsigned char KvBoundary::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!accel)
    return 0;
  long before = nodes.count;
  accel->Intersect(ray, nodes);
  long added = nodes.count - before;
  return static_cast<unsigned char>(added > 255 ? 255 : added);
}

void KvBoundary::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!accel) {
    lower = KvVector3(1e6, 1e6, 1e6);
    upper = KvVector3(-1e6, -1e6, -1e6);
    return;
  }
  lower = accel->boxMin;
  upper = accel->boxMax;
  // Far from the origin the surfaces' own box, so that what measures the
  // scene by its bounds (a parallel light's beam and map, the automatic
  // depth planes) keeps the scene's size.
  KvKeepFarBox(exactMin, exactMax, lower, upper);
}

void KvBoundary::BoundingSphere(KvVector3 &center, double &radius) {
  center = sphereCenter;
  radius = sphereRadius;
}

unsigned char KvBoundary::IntersectBox(KvVector3 lower, KvVector3 upper) {
  if (!accel)
    return 0;
  KvVector3 own0, own1;
  BoundingBox(own0, own1);
  for (int k = 0; k < 3; k++)
    if (std::min(upper[k], own1[k]) < std::max(lower[k], own0[k]))
      return 0;
  return KvBoxDistance2(sphereCenter, lower, upper) > sphereRadius * sphereRadius ? 0 : 1;
}

unsigned char KvBoundary::IntersectSphere(KvVector3 center, double radius) {
  if (!accel)
    return 0;
  KvVector3 own0, own1;
  BoundingBox(own0, own1);
  if (KvBoxDistance2(center, own0, own1) > radius * radius)
    return 0;
  double reach = radius + sphereRadius;
  return (sphereCenter - center).SqLength() > reach * reach ? 0 : 1;
}

void KvBoundary::FillDirections() {
  for (KvVector3 &d : directions) {
    // Three zero draws would give no direction: draw again.
    do {
      double x = std::rand() * _KvRandom_Const;
      double y = std::rand() * _KvRandom_Const;
      double z = std::rand() * _KvRandom_Const;
      d = KvVector3(x, y, z);
    } while (d.Length() == 0.0);
    d.Normalize();
  }
  directionsFilled = true;
}

KvVector3 KvBoundary::Direction(int i) { return directions[i & 63]; }

unsigned char KvBoundary::IsContaining(const KvVector3 &p) const {
  if (!accel)
    return 0;
  const KvVector3 &lower = accel->boxMin, &upper = accel->boxMax;
  for (int k = 0; k < 3; k++)
    if (p[k] < lower[k] || p[k] > upper[k])
      return 0;
  if (!directionsFilled)
    FillDirections();
  if (directionCounter > 63)
    directionCounter = 0;
  KvVector3 d = directions[directionCounter++];
  // A test ray from outside the box to p.
  double span = (upper - lower).Length();
  KvVector3 origin = p - d * (2.0 * span);
  KvVector3 along = p - origin;
  double s = along.Length();
  KvRay ray(origin, s > 0.0 ? along * (1.0 / s) : d);
  double tmax = s + 1e-6, t = 0.0;
  long count = 0;
  while (t < tmax) {
    KvNode scratch;
    if (!accel->Intersect(ray, scratch, t, tmax))
      break;
    // Past the crossing; far from the origin 1e-6 may be below the spacing
    // of doubles, and the next query must still start beyond it.
    t = scratch.distance + 1e-6;
    if (!(t > scratch.distance))
      t = std::nextafter(scratch.distance, HUGE_VAL);
    count++;
  }
  if (t >= tmax - 2e-6)
    return 2;
  return count % 2 == 1 ? 1 : 0;
}

void KvBoundary::Project(KvCamera &camera, KvObject *owner) const {
  for (long i = 0; i < surfaces.GetSize(); i++)
    surfaces[i]->Project(camera, owner);
}

KvObject *KvBoundaryFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvBoundaryFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvBoundary *boundary = new KvBoundary(scene);
  long n = args.Size();
  args.Walk([&](const char *name, long i) -> long {
    if (!KvParameterIs(name, "surfaces"))
      return -1;
    long j = i + 1;
    if (j < n && args.Kind(j) == KV_ARG_INT) {
      for (; j < n && args.Kind(j) == KV_ARG_INT; j++)
        if (KvObject *surface = args.Object(args.Get(j).GetInt(), "surfaces"))
          boundary->AddObject(surface);
      return j;
    } else if (j < n && args.Kind(j) == KV_ARG_INT_ARRAY) {
      const long *handles = args.Get(j).GetIntArray();
      for (long k = 0; k < args.Get(j).GetArraySize(); k++)
        if (KvObject *surface = args.Object(handles[k], "surfaces"))
          boundary->AddObject(surface);
      return i + 2;
    }
    args.ReportType("surfaces");
    return i + 1;
  });
  return boundary;
}

KV_FACTORY_MAKER(KvBoundaryFactory, KvObjectFactory)
