// "solid": the keep rules over the operands' sorted crossing lists, the
// bounds, containment, projection and the factory.
#include "objects/primitives/solid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/geometry.h"
#include "objects/object_args.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {

// Empties a working list down to its placeholder, keeping the storage.
void Reset(KvNodeStack &list) {
  if (list.count == 0) {
    list.SetSize(1);
    list[0] = KvNode();
    // Sorting the list with the operand's crossings leaves it first.
    list[0].distance = -HUGE_VAL;
  }
  list.count = 1;
}

bool InRect(const KvVector3 &p, const KvVector3 &lo, const KvVector3 &hi, int k) {
  int a = (k + 1) % 3, b = (k + 2) % 3;
  return p[a] >= lo[a] && p[a] <= hi[a] && p[b] >= lo[b] && p[b] <= hi[b];
}

}  // namespace

KvSolid::KvSolid(KvScene *scene, long type_) : KvObject(scene), type(type_) {}

void KvSolid::SetFirstObject(KvObject *object) {
  if (!object || !object->IsSolid()) {
    KvReportError("object is not a solid", "KvSolid::SetFirstObject()", 1);
    return;
  }
  first = object;
}

void KvSolid::SetSecondObject(KvObject *object) {
  if (!object || !object->IsSolid()) {
    KvReportError("object is not a solid", "KvSolid::SetSecondObject()", 1);
    return;
  }
  second = object;
}

void KvSolid::SetBoundingBox() {
  if (!first || !second) {
    // Without both operands there is nothing to hit.
    boxMin = KvVector3(1e6, 1e6, 1e6);
    boxMax = KvVector3(-1e6, -1e6, -1e6);
    sphereCenter = KvVector3();
    sphereRadius = 0.0;
    return;
  }
  KvVector3 min1, max1, min2, max2, c1, c2;
  double r1, r2;
  first->BoundingBox(min1, max1);
  first->BoundingSphere(c1, r1);
  second->BoundingBox(min2, max2);
  second->BoundingSphere(c2, r2);
  if (type == 0) {
    for (int k = 0; k < 3; k++) {
      boxMin[k] = std::min(min1[k], min2[k]);
      boxMax[k] = std::max(max1[k], max2[k]);
    }
    sphereCenter = (c1 + c2) * 0.5;
    sphereRadius = std::max((c1 - sphereCenter).Length() + r1, (c2 - sphereCenter).Length() + r2);
    return;
  }
  if (type != 2) {
    boxMin = min1;
    boxMax = max1;
    sphereCenter = c1;
    sphereRadius = r1;
    return;
  }
  for (int k = 0; k < 3; k++) {
    boxMin[k] = std::max(min1[k], min2[k]);
    boxMax[k] = std::min(max1[k], max2[k]);
  }
  double D = (c2 - c1).Length();
  if (r2 - 1e-8 > D + r1) {
    sphereCenter = c1;
    sphereRadius = r1;
  } else if (r1 - 1e-8 > D + r2) {
    sphereCenter = c2;
    sphereRadius = r2;
  } else if (r1 + r2 + 1e-8 < D) {
    // Apart: the intersection is empty and the sphere stays as it was.
  } else if (D < 1e-12) {
    sphereCenter = r1 <= r2 ? c1 : c2;
    sphereRadius = std::min(r1, r2);
  } else {
    // Overlapping in part: the common lens lies within the sphere on the
    // circle where the two surfaces meet, unless that circle lies beyond a
    // centre; the lens then lies within the smaller sphere.
    double x = (D * D + r1 * r1 - r2 * r2) / (2.0 * D);
    if (x < 0.0) {
      sphereCenter = c1;
      sphereRadius = r1;
    } else if (x > D) {
      sphereCenter = c2;
      sphereRadius = r2;
    } else {
      sphereCenter = c1 + (c2 - c1) * (x / D);
      sphereRadius = std::sqrt(std::max(0.0, r1 * r1 - x * x));
    }
  }
}

void KvSolid::Init() {
  if (first)
    first->Init();
  if (second)
    second->Init();
  SetBoundingBox();
}

void KvSolid::Xform(const KvTransform &transform) {
  if (first)
    first->Xform(transform);
  if (second)
    second->Xform(transform);
  SetBoundingBox();
}

double KvSolid::FarBalls() const {
  double balls = kKvFarBalls;
  for (const KvObject *operand : {first, second})
    if (operand)
      balls = std::min(balls, operand->FarBalls());
  return balls;
}

bool KvSolid::Inside(long na, long nb) const {
  bool a = na % 2 == 1, b = nb % 2 == 1;
  if (type == 0)
    return a || b;
  if (type == 1)
    return a && !b;
  // Intersection, and any other type.
  return a && b;
}

namespace {

// Crossings of the two operands this close together lie at one place: the
// same surface met twice, or two surfaces that touch.  The tolerance is
// 1e-9 of the distance up to 1e4; beyond, 1e-5 or 1e-13 of the distance
// (some 500 units of its last place), whichever is larger.  A ray from
// far away is asked from a start near the solid (KvMeet), so its operands'
// crossings round as from near plus a few units of 1e-16 of the distance:
// 1e-9 of it would join crossings 0.1 apart seen from 1e8 and cut the
// solid's edges wrongly there.
bool Coincide(double s, double t) {
  const double far = std::max(std::fabs(s), std::fabs(t));
  return std::fabs(s - t) <= std::max(1e-9 * std::max(1.0, std::min(far, 1e4)), 1e-13 * far);
}

}  // namespace

template <class Emit>
void KvSolid::Walk(Emit &&emit) const {
  const long na = listA.count - 1, nb = listB.count - 1;
  auto distA = [&](long i) { return listA[i + 1].distance; };
  auto distB = [&](long j) { return listB[j + 1].distance; };
  long i = 0, j = 0;
  while (i < na || j < nb) {
    // The run of crossings from here, of either operand, each within the
    // tolerance of the one before (a tie puts the first operand's first).
    long ei = i, ej = j;
    double last = 0.0;
    for (bool first = true; ei < na || ej < nb; first = false) {
      bool takeA = ei < na && (ej >= nb || distA(ei) <= distB(ej));
      double s = takeA ? distA(ei) : distB(ej);
      if (!first && !Coincide(last, s))
        break;
      last = s;
      (takeA ? ei : ej)++;
    }
    if (ei > i && ej > j) {
      // Both operands cross here: the states on either side of the place
      // decide, and at most one crossing is the solid's, the first
      // operand's when its own state changes there.
      bool own = (ei - i) % 2 == 1;
      bool kept = Inside(i, j) != Inside(ei, ej) && (own || closure);
      if (kept && !emit(own ? listA[i + 1] : listB[j + 1]))
        return;
      i = ei;
      j = ej;
      continue;
    }
    // One operand alone: each crossing by the other's state at it.
    for (; i < ei; i++)
      if (Inside(i, j) != Inside(i + 1, j) && !emit(listA[i + 1]))
        return;
    for (; j < ej; j++)
      if (closure && Inside(i, j) != Inside(i, j + 1) && !emit(listB[j + 1]))
        return;
  }
}

bool KvSolid::RayMeetsBox(const KvRay &ray, double tmin, double tmax) const {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  bool inside = true;
  for (int k = 0; k < 3; k++)
    inside = inside && o[k] >= boxMin[k] - 1e-6 && o[k] <= boxMax[k] + 1e-6;
  if (inside)
    return true;
  // An entry face ahead, within the distance bounds of the query.
  double dd = Dot(d, d);
  double nearest = tmin * tmin * dd, farthest = tmax * tmax * dd;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(d[k]) <= 1e-8)
      continue;
    for (int side = 0; side < 2; side++) {
      double plane = side ? boxMax[k] : boxMin[k];
      if ((plane - o[k]) * d[k] <= 0.0)
        continue;
      KvVector3 p = o + d * ((plane - o[k]) / d[k]);
      double d2 = (p - o).SqLength();
      if (InRect(p, boxMin, boxMax, k) && nearest <= d2 && d2 <= farthest)
        return true;
    }
  }
  return false;
}

bool KvSolid::LineMeetsBox(const KvRay &ray) const {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  bool inside = true;
  for (int k = 0; k < 3; k++)
    inside = inside && o[k] >= boxMin[k] - 1e-6 && o[k] <= boxMax[k] + 1e-6;
  if (inside)
    return true;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(d[k]) <= 1e-8)
      continue;
    for (int side = 0; side < 2; side++) {
      double plane = side ? boxMax[k] : boxMin[k];
      if (InRect(o + d * ((plane - o[k]) / d[k]), boxMin, boxMax, k))
        return true;
    }
  }
  return false;
}

bool KvSolid::Gather(const KvRay &ray) {
  Reset(listA);
  Reset(listB);
  first->Intersect(ray, listA);
  second->Intersect(ray, listB);
  return listA.count > 1 || listB.count > 1;
}

unsigned char KvSolid::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (!first || !second || !RayMeetsBox(ray, tmin, tmax) || !Gather(ray))
    return 0;
  const KvNode *winner = nullptr;
  Walk([&](const KvNode &hit) {
    if (hit.distance < tmin)
      return true;
    if (hit.distance <= tmax)
      winner = &hit;
    return false;
  });
  if (!winner)
    return 0;
  node = *winner;
  return 1;
}

unsigned char KvSolid::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!first || !second || !LineMeetsBox(ray) || !Gather(ray))
    return 0;
  long added = 0;
  Walk([&](const KvNode &hit) {
    nodes.SetSize(nodes.count + 1);
    nodes[nodes.count - 1] = hit;
    added++;
    return true;
  });
  return static_cast<unsigned char>(added > 255 ? 255 : added);
}

unsigned char KvSolid::IntersectBox(KvVector3 lower, KvVector3 upper) {
  for (int k = 0; k < 3; k++)
    if (std::min(boxMax[k], upper[k]) < std::max(boxMin[k], lower[k]))
      return 0;
  return sphereRadius * sphereRadius < KvBoxDistance2(sphereCenter, lower, upper) ? 0 : 1;
}

unsigned char KvSolid::IntersectSphere(KvVector3 center, double radius) {
  if (radius * radius < KvBoxDistance2(center, boxMin, boxMax))
    return 0;
  double reach = radius + sphereRadius;
  return (sphereCenter - center).SqLength() > reach * reach ? 0 : 1;
}

void KvSolid::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  lower = boxMin;
  upper = boxMax;
}

void KvSolid::BoundingSphere(KvVector3 &center, double &radius) {
  center = sphereCenter;
  radius = sphereRadius;
}

unsigned char KvSolid::IsContaining(const KvVector3 &p) const {
  if (!first || !second || type < 0 || type > 2)
    return 0;
  unsigned char a = first->IsContaining(p);
  if (type == 0) {
    if (a == 1)
      return 1;
    unsigned char b = second->IsContaining(p);
    if (b == 1)
      return 1;
    return a == 2 || b == 2 ? 2 : 0;
  }
  if (a == 0)
    return 0;
  unsigned char b = second->IsContaining(p);
  if (type == 1) {
    if (b == 1)
      return 0;
  } else if (b == 0) {
    return 0;
  }
  return a == 2 || b == 2 ? 2 : 1;
}

void KvSolid::Project(KvCamera &camera, KvObject *owner) const {
  KvObject *passed = owner ? owner : const_cast<KvSolid *>(this);
  if (first)
    first->Project(camera, passed);
  if (second && (type == 0 || closure == 1))
    second->Project(camera, passed);
}

KvObject *KvSolidFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvSolidFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvSolid *solid = new KvSolid(scene, 0);
  long n = args.Size();
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "type")) {
      long kind = i + 1 < n ? args.Kind(i + 1) : -1;
      if (kind == KV_ARG_INT) {
        solid->SetType(args.Get(i + 1).GetInt());
        return i + 2;
      } else if (kind == KV_ARG_STRING) {
        const char *value = args.Get(i + 1).GetString();
        value = value ? value : "";
        if (std::strcmp(value, "union") == 0)
          solid->SetType(0);
        else if (std::strcmp(value, "intersection") == 0)
          solid->SetType(2);
        else if (std::strcmp(value, "difference") == 0)
          solid->SetType(1);
        else
          args.Report("wrong string for \"type\" parameter");
        return i + 2;
      }
      args.ReportType("type");
      return i + 1;
    } else if (KvParameterIs(name, "closure")) {
      if (i + 1 < n && args.Kind(i + 1) == KV_ARG_INT) {
        solid->SetClosure(static_cast<unsigned char>(args.Get(i + 1).GetInt() & 0xff));
        return i + 2;
      }
      args.ReportType("closure");
      return i + 1;
    } else if (KvParameterIs(name, "solids")) {
      if (!args.AllOfKind(i + 1, 2, KV_ARG_INT)) {
        args.Report("wrong types for \"object\" parameter");
        return i + 1;
      }
      // An operand that is not a solid is a fault of the list: reported to
      // the scene's handler like every other, and left unset.
      KvObject *operands[2];
      for (int k = 0; k < 2; k++) {
        operands[k] = args.Object(args.Get(i + 1 + k).GetInt(), "solids");
        if (operands[k] && !operands[k]->IsSolid()) {
          args.Report("object is not a solid");
          operands[k] = nullptr;
        }
      }
      if (operands[0])
        solid->SetFirstObject(operands[0]);
      if (operands[1])
        solid->SetSecondObject(operands[1]);
      return i + 3;
    }
    return -1;
  });
  return solid;
}

KV_FACTORY_MAKER(KvSolidFactory, KvObjectFactory)
