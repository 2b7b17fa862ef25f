// "blob": elements, bounds and the bounding-sphere tree built by Init, the
// field's normal and containment, the ray sweep over the element spheres
// and the factory.
#include "objects/primitives/blob.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "objects/geometry.h"
#include "objects/object_args.h"
#include "objects/primitives/analytic.h"
#include "objects/primitives/poly.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {

// Elements per leaf of the tree.
const long kLeafSize = 16;

// An upper bound on how far the 3x3 part of t stretches a vector: the
// smaller of the Frobenius norm and sqrt(norm1 * norm-infinity).
double Stretch(const KvTransform &t) {
  double frob = 0.0, rows = 0.0, cols = 0.0;
  for (int i = 0; i < 3; i++) {
    double row = 0.0, col = 0.0;
    for (int j = 0; j < 3; j++) {
      frob += t(i, j) * t(i, j);
      row += std::fabs(t(i, j));
      col += std::fabs(t(j, i));
    }
    rows = std::max(rows, row);
    cols = std::max(cols, col);
  }
  return std::min(std::sqrt(frob), std::sqrt(rows * cols));
}

bool EarlierLast(const KvBlobEvent &a, const KvBlobEvent &b) { return a.t > b.t; }

}  // namespace

KvBlob::KvBlob(KvScene *scene) : KvObject(scene) {}

KvBlob::~KvBlob() { delete tree; }

bool KvBlob::Usable(const KvBlobElement &e) {
  return std::isfinite(e.center.x) && std::isfinite(e.center.y) && std::isfinite(e.center.z) &&
         std::isfinite(e.radius) && e.radius > 0.0 && std::isfinite(e.strength) &&
         std::isfinite(e.c1) && std::isfinite(e.c2);
}

void KvBlob::AddBlob(KvVector3 center, double radius, double strength) {
  KvBlobElement e;
  e.center = center;
  // The field depends on R^2 only; the bounds need the sphere's true size.
  e.radius = std::fabs(radius);
  e.squaredRadius = radius * radius;
  e.strength = strength;
  e.c0 = strength;
  e.c1 = -2.0 * strength / e.squaredRadius;
  e.c2 = strength / (e.squaredRadius * e.squaredRadius);
  elements.push_back(e);
}

void KvBlob::Init() {
  delete tree;
  tree = nullptr;
  empty_ = true;
  hasNegative_ = false;
  unit_ = 1.0;
  double largest = 0.0;
  std::vector<KvBSphereNode> records;
  KvVector3 lo, hi;
  const KvBlobElement *first = nullptr;
  for (size_t i = 0; i < elements.size(); i++) {
    const KvBlobElement &e = elements[i];
    if (!Usable(e))
      continue;
    KvBSphereNode record;
    record.center = e.center;
    record.radius = e.radius;
    record.squaredRadius = e.squaredRadius;
    record.id = long(i);
    records.push_back(record);
    largest = std::max(largest, e.radius);
    if (e.strength < 0.0)
      hasNegative_ = true;
    if (!first) {
      // The first element counts twice its radius, whatever its strength.
      first = &e;
      KvVector3 r2(2 * e.radius, 2 * e.radius, 2 * e.radius);
      lo = e.center - r2;
      hi = e.center + r2;
      continue;
    }
    double product = e.strength * threshold;
    if (!(threshold == 0.0 || product > 0.0 || std::isnan(product)))
      continue;
    for (int a = 0; a < 3; a++) {
      if (e.center[a] - e.radius < lo[a])
        lo[a] = e.center[a] - e.radius;
      if (e.center[a] + e.radius > hi[a])
        hi[a] = e.center[a] + e.radius;
    }
  }
  marks_.assign(elements.size(), 0);
  slots_.assign(elements.size(), 0);
  mark_ = 0;
  if (!first) {
    // No element: an empty box that nothing overlaps, and no tree.
    KvObject::BoundingBox(boxMin, boxMax);
    sphereCenter = KvVector3(0, 0, 0);
    sphereRadius = 0.0;
    return;
  }
  empty_ = false;
  int exponent = 0;
  std::frexp(largest * std::sqrt(0.5), &exponent);
  unit_ = std::ldexp(1.0, exponent);
  KvVector3 center = (lo + hi) * 0.5;
  double radius = 0.0;
  for (const KvBlobElement &e : elements) {
    if (!Usable(e))
      continue;
    double product = e.strength * threshold;
    if (&e != first && !(threshold == 0.0 || product > 0.0 || std::isnan(product)))
      continue;
    radius = std::max(radius, (e.center - center).Length() + e.radius);
  }
  // The bounds go to the world through the transform.
  const KvTransform *t = GetLCS();
  KvTransformedBox(t, lo, hi, boxMin, boxMax);
  sphereCenter = KvMapPoint(t, center);
  sphereRadius = t ? radius * Stretch(*t) : radius;
  tree = new KvBSphereTree;
  tree->Build(kLeafSize, long(records.size()), records.data());
}

uint32_t KvBlob::NextMark() const {
  if (++mark_ == 0) {
    std::fill(marks_.begin(), marks_.end(), 0);
    mark_ = 1;
  }
  return mark_;
}

template <class Visit>
void KvBlob::WalkPoint(const KvVector3 &p, Visit visit) const {
  if (!tree)
    return;
  uint32_t mark = NextMark();
  stack_.clear();
  stack_.push_back(tree);
  while (!stack_.empty()) {
    const KvBSphereTree *node = stack_.back();
    stack_.pop_back();
    if (!node->isLeaf) {
      for (const KvBSphereTree *child : {node->left, node->right})
        if ((child->center - p).SqLength() <= child->squaredRadius)
          stack_.push_back(child);
      continue;
    }
    for (long k = 0; k < node->count; k++) {
      long id = node->nodes[k].id;
      if (marks_[id] == mark)
        continue;
      marks_[id] = mark;
      if (!visit(elements[id]))
        return;
    }
  }
}

void KvBlob::ComputeNormal(const KvVector3 &p, KvVector3 &n) const {
  n = KvVector3(0, 0, 0);
  WalkPoint(p, [&](const KvBlobElement &e) {
    KvVector3 w = p - e.center;
    double q = w.SqLength();
    if (q <= e.squaredRadius)
      n = n + w * (-2.0 * (e.c1 + 2.0 * e.c2 * q));
    return true;
  });
}

unsigned char KvBlob::IsContaining(const KvVector3 &point) const {
  if (empty_)
    return 0;
  KvVector3 p = KvMapPoint(GetILCS(), point);
  double sum = 0.0, limit = threshold + 1e-6;
  bool inside = false;
  WalkPoint(p, [&](const KvBlobElement &e) {
    double q = (p - e.center).SqLength();
    if (q <= e.squaredRadius) {
      double x = 1.0 - q / e.squaredRadius;
      sum += x * x * e.strength;
      // Negative elements met later could still lower the sum.
      if (!hasNegative_ && sum > limit) {
        inside = true;
        return false;
      }
    }
    return true;
  });
  if (inside)
    return 1;
  if (std::fabs(sum - threshold) < 1e-6)
    return 2;
  return sum > threshold ? 1 : 0;
}

void KvBlob::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  lower = boxMin;
  upper = boxMax;
}

void KvBlob::BoundingSphere(KvVector3 &center, double &r) {
  center = sphereCenter;
  r = sphereRadius;
}

unsigned char KvBlob::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return empty_ ? 0 : KvPrimitiveIntersectBox(*this, lower, upper);
}

unsigned char KvBlob::IntersectSphere(KvVector3 center, double r) {
  return empty_ ? 0 : KvPrimitiveIntersectSphere(*this, center, r);
}

void KvBlob::Search(const KvVector3 &o, const KvVector3 &u, double s0, bool whole) const {
  events_.clear();
  uint32_t mark = NextMark();
  stack_.clear();
  stack_.push_back(tree);
  while (!stack_.empty()) {
    const KvBSphereTree *node = stack_.back();
    stack_.pop_back();
    if (!node->isLeaf) {
      for (const KvBSphereTree *child : {node->left, node->right}) {
        KvVector3 w = child->center - o;
        double b = Dot(w, u), w2 = w.SqLength();
        bool near =
            whole ? w2 - b * b <= child->squaredRadius
                  : w2 < child->squaredRadius || (b * b > 0.0 && w2 - b * b < child->squaredRadius);
        if (near)
          stack_.push_back(child);
      }
      continue;
    }
    for (long k = 0; k < node->count; k++) {
      long id = node->nodes[k].id;
      if (marks_[id] == mark)
        continue;
      marks_[id] = mark;
      const KvBlobElement &e = elements[id];
      KvVector3 w = e.center - o;
      double b = Dot(w, u);
      double disc = b * b - w.SqLength() + e.squaredRadius;
      if (disc < 1e-8 * unit_ * unit_)
        continue;
      double s = std::sqrt(disc), t1 = b - s, t2 = b + s;
      if (t1 > t2)
        std::swap(t1, t2);
      if ((!whole && t2 < s0) || t1 == t2)
        continue;
      events_.push_back({t1, id, 0});
      std::push_heap(events_.begin(), events_.end(), EarlierLast);
      events_.push_back({t2, id, 1});
      std::push_heap(events_.begin(), events_.end(), EarlierLast);
    }
  }
}

namespace {

// The quartic in the distance s from the point p on the ray (unit direction
// u) of the element's field: with w = p - c, b = u . w and q = |w|^2 the
// squared distance from the centre is s^2 + 2 b s + q.
void ElementQuartic(const KvBlobElement &e, const KvVector3 &p, const KvVector3 &u, double sign,
                    double s[5]) {
  KvVector3 w = p - e.center;
  double q = w.SqLength(), b = Dot(u, w);
  s[4] += sign * e.c2;
  s[3] += sign * 4.0 * b * e.c2;
  s[2] += sign * (2.0 * e.c2 * (2.0 * b * b + q) + e.c1);
  s[1] += sign * 2.0 * b * (2.0 * e.c2 * q + e.c1);
  s[0] += sign * (e.c0 + e.c1 * q + e.c2 * q * q);
}

// Events between two checks for a fresh sum of the running polynomial.
const long kRebuildEvery = 8;

}  // namespace

long KvBlob::Sweep(const KvRay &ray, const KvVector3 &o, const KvVector3 &u, double length,
                   double s0, double s1, KvNode *node, KvNodeStack *nodes) const {
  // S: the field along the ray minus the threshold, written in the distance
  // from the current event; between events it is carried by a Taylor shift
  // and changed by one element's quartic.  Quartics about the ray's origin
  // lose every digit of the field once the origin lies some thousand radii
  // away, and the rounding left by exits grows with every shift along a long
  // row of overlapping elements, so S is summed afresh from the elements
  // still active.  That is due every 8th event once at least as many events
  // as there are active elements have passed since the last such sum: a
  // fresh sum then costs no more quartics than the events it follows, and a
  // ray through k elements sums O(k) quartics however many overlap.
  // Between two fresh sums S takes about as many changes and shifts as there
  // are elements active (8 at least), so its drift stays of the order of a
  // fresh sum's own rounding; with up to 8 active it is summed every 8th
  // event.
  double s[5] = {0, 0, 0, 0, 0};
  double base = 0.0;
  long found = 0, events = 0, fresh = 0;
  double roots[4];
  active_.clear();
  while (!events_.empty()) {
    std::pop_heap(events_.begin(), events_.end(), EarlierLast);
    KvBlobEvent event = events_.back();
    events_.pop_back();
    // The set of active elements.
    if (event.kind == 0) {
      slots_[event.element] = long(active_.size());
      active_.push_back(event.element);
    } else {
      long at = slots_[event.element], last = active_.back();
      active_[at] = last;
      slots_[last] = at;
      active_.pop_back();
    }
    // No element is active: the field is 0 up to the next entry.
    if (active_.empty())
      continue;
    KvVector3 p = o + u * event.t;
    const long active = long(active_.size());
    const bool due = ++events % kRebuildEvery == 0 && events - fresh >= active;
    if (due || active == 1) {
      if (due)
        fresh = events;
      s[0] = -threshold;
      s[1] = s[2] = s[3] = s[4] = 0.0;
      for (long id : active_)
        ElementQuartic(elements[id], p, u, 1.0, s);
      quartics_ += active;
    } else {
      // S about the new event: its Taylor coefficients there.
      double h = event.t - base;
      for (int j = 0; j < 4; j++)
        for (int i = 3; i >= j; i--)
          s[i] += h * s[i + 1];
      ElementQuartic(elements[event.element], p, u, event.kind == 0 ? 1.0 : -1.0, s);
      quartics_++;
    }
    base = event.t;
    long degree = -1;
    for (int i = 0; i < 5; i++)
      if (s[i] != 0.0)
        degree = i;
    double next = events_.empty() ? 1e10 : events_.front().t;
    double from = event.t, to = next;
    if (node) {
      from = std::max(s0, event.t);
      to = std::min(s1, next);
    }
    // In units of unit_ (exact: a power of two), the tolerance of 1e-8 on
    // the root and on the field is the same for the blob at every size.
    double c[5], power = 1.0;
    for (int i = 0; i < 5; i++, power *= unit_)
      c[i] = s[i] * power;
    long n = KvPolySolve(c, degree, roots, (from - base) / unit_, (to - base) / unit_, 1e-8);
    for (long k = 0; k < n; k++) {
      double t = roots[k] * unit_ + base;
      KvVector3 hit = o + u * t, normal;
      ComputeNormal(hit, normal);
      if (node) {
        KvFillPrimitiveHit(*this, ray, *node, hit, normal, t / length, node->u, node->v);
        return 1;
      }
      KvAppendPrimitiveHit(*this, ray, *nodes, hit, normal, t / length, 0.0, 0.0);
      found++;
    }
  }
  return found;
}

bool KvBlob::ObjectRay(const KvRay &ray, KvVector3 &o, KvVector3 &u, double &length) const {
  KvVector3 d;
  KvObjectSpaceRay(*this, ray, o, d);
  length = d.Length();
  if (!(length > 0.0) || !std::isfinite(length))
    return false;
  u = d * (1.0 / length);
  return true;
}

unsigned char KvBlob::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (!tree || tmin > tmax)
    return 0;
  KvVector3 o, u;
  double length;
  if (!ObjectRay(ray, o, u, length))
    return 0;
  const double s0 = tmin * length, s1 = tmax * length;
  Search(o, u, s0, false);
  return Sweep(ray, o, u, length, s0, s1, &node, nullptr) ? 1 : 0;
}

unsigned char KvBlob::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!tree)
    return 0;
  KvVector3 o, u;
  double length;
  if (!ObjectRay(ray, o, u, length))
    return 0;
  Search(o, u, 0.0, true);
  long found = Sweep(ray, o, u, length, 0.0, 0.0, nullptr, &nodes);
  // The count is returned in a byte; the list holds every crossing.
  return static_cast<unsigned char>(found > 255 ? 255 : found);
}

KvObject *KvBlobFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvBlobFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvBlob *blob = new KvBlob(scene);
  long n = args.Size();
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "threshold")) {
      return args.ReadFloat(i, "threshold", blob->threshold);
    } else if (KvParameterIs(name, "blob")) {
      long taken = 0;
      double strength = 1.0;
      if (i + 3 < n && args.Kind(i + 1) == KV_ARG_VECTOR3 && args.Kind(i + 2) == KV_ARG_FLOAT &&
          args.Kind(i + 3) == KV_ARG_FLOAT) {
        strength = args.Get(i + 3).GetFloat();
        taken = 3;
      } else if (i + 2 < n && args.Kind(i + 1) == KV_ARG_VECTOR3 &&
                 args.Kind(i + 2) == KV_ARG_FLOAT) {
        taken = 2;
      }
      if (taken == 0) {
        args.ReportType("blob");
        return i + 1;
      }
      double radius = args.Get(i + 2).GetFloat();
      // A sphere of influence of radius 0 has an infinite field.
      if (radius == 0.0)
        args.ReportValue("blob");
      else
        blob->AddBlob(args.Get(i + 1).GetVector3(), radius, strength);
      return i + taken + 1;
    }
    return -1;
  });
  return blob;
}

KV_FACTORY_MAKER(KvBlobFactory, KvObjectFactory)
