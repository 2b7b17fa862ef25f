// The slab partition over meta objects: build (axis choice by the fewest
// listings, distribution, three levels of cuts), the slab walk of the nearest
// query and memory accounting.  The cluster trees are the shared ones, with
// double-precision boxes.
#include "accel/meta_tlp.h"

#include "accel/accel_impl.h"
#include "accel/meta_object.h"

long KvMetaTLP::boxCount = 0;
std::time_t (*KvMetaTLP::clock)() = &kv_accel::WallClock;

namespace {

// Smallest whole r with r^root >= c (c >= 1): the cube root on level 0, the
// square root on level 1, c itself on level 2; exact for perfect powers.
long SlabRoot(double c, int root) {
  double r = std::ceil(std::pow(c, 1.0 / (double)root));
  auto power = [root](double v) {
    double p = 1.0;
    for (int i = 0; i < root; ++i)
      p *= v;
    return p;
  };
  while (r > 1.0 && power(r - 1.0) >= c)
    r -= 1.0;
  while (power(r) < c)
    r += 1.0;
  return (long)r;
}

}  // namespace

long KvMetaTLPLeaf::GetSize() {
  long size = (long)sizeof(KvMetaTLPLeaf) + capacity * (long)sizeof(void *);
  if (!isLeaf)
    for (long i = 0; i < count; ++i)
      if (children[i])
        size += children[i]->GetSize();
  return size;
}

KvMetaTLP::KvMetaTLP()
    : slabs(nullptr), leaf(nullptr), slabCount(1), axis(0), slabWidth(0.0), invSlabWidth(0.0) {}

KvMetaTLP::~KvMetaTLP() { Destroy(); }

void KvMetaTLP::Destroy() {
  if (slabs) {
    for (long s = 0; s < slabCount; ++s)
      delete slabs[s];
    std::free(slabs);
    slabs = nullptr;
  }
  delete leaf;
  leaf = nullptr;
}

void KvMetaTLP::SlabBox(int a, double w, long s, KvVector3 &lo, KvVector3 &hi) const {
  lo = boxMin;
  hi = boxMax;
  lo[a] = boxMin[a] + w * (double)s;
  hi[a] = w * (double)(s + 1) + boxMin[a];
}

void KvMetaTLP::SlabRange(int a, double w, const KvVector3 &lo, const KvVector3 &hi, long &first,
                          long &last) const {
  // Clamped while still a double, so huge or non-numeric bounds convert
  // safely; a bound that is not a number reaches the end of the axis.
  double inv = 1.0 / w;
  double fl = (lo[a] - boxMin[a]) * inv;
  double fh = (hi[a] - boxMin[a]) * inv;
  first = kv_accel::CellIndex(fl, slabCount);
  if (!(fh < (double)(slabCount - 1)))
    last = slabCount - 1;
  else if (fh <= -1.0)
    last = -1;
  else
    last = (long)fh;
  // Where the slab width is far coarser than the coordinates, the scaled
  // values are not exact: settle the range against the cut planes.
  while (first > 0 && lo[a] < boxMin[a] + w * (double)first)
    --first;
  while (last >= 0 && last < slabCount - 1 && hi[a] > boxMin[a] + w * (double)(last + 1))
    ++last;
}

void KvMetaTLP::Build(KvScene *scene, KvPointerArray<KvMetaObject *> &objects, long a, long b,
                      unsigned char verbose) {
  boxCount = 0;
  Destroy();
  // Root cluster over every object; null entries are left out.
  leaf = kv_accel::RootLeaf<KvMetaTLPLeaf>(objects, KvMetaTLPTraits::setObjectCountWhere);
  if (!leaf)
    return;
  for (int k = 0; k < 3; ++k) {
    double lo = leaf->boxMin[k], hi = leaf->boxMax[k];
    double pad = 1e-6 * (hi - lo);
    if (!(pad >= 1e-6))
      pad = 1e-6;
    boxMin[k] = lo - pad;
    boxMax[k] = hi + pad;
  }
  Build(scene, a, b, 0, verbose);
}

void KvMetaTLP::Build(KvScene *scene, long a, long b, long level, unsigned char verbose) {
  if (b < 1)
    b = 1;
  long n = leaf ? leaf->count : 0;
  boxCount += 1;
  if (level > 2 || n <= b) {
    if (leaf)
      leaf->Build(10);
    return;
  }
  double c = std::ceil((double)n / (double)b);
  long r = SlabRoot(c, (int)(3 - level));
  slabCount = a > r ? a : r;
  if (slabCount < 1)
    slabCount = 1;
  slabs = static_cast<KvMetaTLP **>(std::calloc((size_t)slabCount, sizeof(KvMetaTLP *)));
  if (!slabs) {
    kv_accel::OutOfMemory("KvMetaTLP::Build()");
    return;
  }
  kv_accel::Progress progress(verbose != 0, "00:00:00 - TLP[0] 0/100", clock);
  long elapsed = 0;

  // Axis whose slabs list the objects the fewest times; ties keep the
  // earlier axis.
  long best = slabCount * n + 1;
  for (int k = 0; k < 3; ++k) {
    double w = (boxMax[k] - boxMin[k]) / (double)slabCount;
    long total = 0;
    for (long i = 0; i < n; ++i) {
      KvMetaObject *e = leaf->objects[i];
      KvVector3 lo, hi;
      e->BoundingBox(lo, hi);
      long first, last;
      SlabRange(k, w, lo, hi, first, last);
      for (long s = first; s <= last; ++s) {
        KvVector3 slo, shi;
        SlabBox(k, w, s, slo, shi);
        if (e->IntersectBox(slo, shi))
          ++total;
      }
      if (progress.Due(elapsed))
        progress.Line("\r%02d:%02d:%02d - TLP[%d] %ld/100", elapsed, k, (i * 100) / n);
    }
    if (total < best) {
      best = total;
      axis = (unsigned char)k;
      slabWidth = w;
      invSlabWidth = 1.0 / w;
    }
  }

  // Distribution into the slabs of that axis: first every object's slabs
  // (in object order, each object's slabs in order) and the count of each
  // slab, then the slabs' lists.  A slab's list is made at once with the
  // room its appends one by one would have grown it to (10 slots at a
  // time), so that the appends only fill it.
  struct Listing {
    long slab, object;
  };
  kv_accel::BulkVector<Listing> listings;
  kv_accel::BulkVector<long> listed((size_t)slabCount, 0);
  for (long i = 0; i < n; ++i) {
    KvMetaObject *e = leaf->objects[i];
    KvVector3 lo, hi;
    e->BoundingBox(lo, hi);
    long first, last;
    SlabRange(axis, slabWidth, lo, hi, first, last);
    for (long s = first; s <= last; ++s) {
      KvVector3 slo, shi;
      SlabBox(axis, slabWidth, s, slo, shi);
      if (!e->IntersectBox(slo, shi))
        continue;
      listings.push_back(Listing{s, i});
      ++listed[(size_t)s];
    }
    if (progress.Due(elapsed))
      progress.Line("\r%02d:%02d:%02d - TLP[-] %ld/100", elapsed, (i * 100) / n);
  }
  for (const Listing &at : listings) {
    const long s = at.slab;
    KvMetaObject *e = leaf->objects[at.object];
    KvMetaTLP *child = slabs[s];
    if (!child) {
      child = new (std::nothrow) KvMetaTLP;
      if (!child) {
        kv_accel::OutOfMemory("KvTLP::Build()");
        return;
      }
      SlabBox(axis, slabWidth, s, child->boxMin, child->boxMax);
      slabs[s] = child;
    }
    if (!child->leaf) {
      child->leaf = new (std::nothrow) KvMetaTLPLeaf;
      if (!child->leaf) {
        kv_accel::OutOfMemory(KvMetaTLPTraits::addObjectWhere);
        return;
      }
      const long room = (listed[(size_t)s] + 9) / 10 * 10;
      KvMetaObject **a =
          static_cast<KvMetaObject **>(std::malloc(sizeof(KvMetaObject *) * (size_t)room));
      if (a) {
        child->leaf->objects = a;
        child->leaf->capacity = room;
      }
    }
    child->leaf->AddObject(e);
  }
  delete leaf;
  leaf = nullptr;

  for (long s = 0; s < slabCount; ++s) {
    if (slabs[s])
      slabs[s]->Build(scene, a, b, level + 1, 0);
    if (progress.Due(elapsed))
      progress.Line("\r%02d:%02d:%02d - TLP %ld/100 - boxes %ld", elapsed, (s * 100) / slabCount,
                    boxCount);
  }
  if (progress.on) {
    elapsed = progress.Elapsed(clock());
    progress.Line("\r%02d:%02d:%02d - TLP 100/100 - boxes %ld - objects %ld\n", elapsed, boxCount,
                  n);
  }
}

long KvMetaTLP::Walk(const KvRay &ray, KvNode &node, double tmin, double tmax, const double p[3],
                     double t, const int step[3], const KvVector3 &invDir) {
  const int k = axis;
  // The slab planes are the very values the build cut with, and each
  // crossing distance is measured from the origin to its plane, so the
  // intervals match the distribution even where a huge box leaves the slab
  // width far coarser than the coordinates of the ray.
  auto plane = [this, k](long i) { return boxMin[k] + slabWidth * (double)i; };
  double f = (p[k] - boxMin[k]) * invSlabWidth;
  long s = kv_accel::CellIndex(f, slabCount);
  while (s > 0 && p[k] < plane(s))
    --s;
  while (s < slabCount - 1 && p[k] > plane(s + 1))
    ++s;
  const double o = ray.origin[k], d = ray.direction[k];
  auto crossing = [&](long i) { return (plane(i) - o) / d; };
  double tNext;
  if (step[k] > 0)
    tNext = crossing(s + 1);
  else if (step[k] < 0)
    tNext = crossing(s);
  else
    tNext = HUGE_VAL;  // a ray across the axis stays in its slab
  while (t <= tmax) {
    if (KvMetaTLP *child = slabs[s]) {
      if (child->Intersect(ray, node, t > tmin ? t : tmin, tNext < tmax ? tNext : tmax, t, step,
                           invDir))
        return 1;
    }
    s += step[k];
    if (step[k] == 0 || s < 0 || s >= slabCount)
      return 0;
    if (tNext > t)
      t = tNext;
    tNext = crossing(step[k] > 0 ? s + 1 : s);
  }
  return 0;
}

long KvMetaTLP::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  KvVector3 inv;
  kv_accel::InverseDirection(ray.direction, inv);
  if (!slabs)
    return leaf ? leaf->Intersect(ray, node, tmin, tmax, inv) : 0;
  const double dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const int step[3] = {kv_accel::Step(dir[0]), kv_accel::Step(dir[1]), kv_accel::Step(dir[2])};
  double p[3], t;
  if (!EnterBox(*this, ray, dir, inv, step, p, t))
    return 0;
  return Walk(ray, node, tmin, tmax, p, t, step, inv);
}

long KvMetaTLP::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax, double t0,
                          const int step[3], const KvVector3 &invDir) {
  if (!slabs)
    return leaf ? leaf->Intersect(ray, node, tmin, tmax, invDir) : 0;
  const double p[3] = {ray.origin.x + t0 * ray.direction.x, ray.origin.y + t0 * ray.direction.y,
                       ray.origin.z + t0 * ray.direction.z};
  return Walk(ray, node, tmin, tmax, p, t0, step, invDir);
}

long KvMetaTLP::Intersect(const KvRay &, KvNodeStack &) { return 0; }

void KvMetaTLP::Intersect(const KvRay &, KvPointerArray<KvMetaObject *> &, const KvVector3 &) {}

long KvMetaTLP::GetSize() {
  long size = (long)sizeof(KvMetaTLP);
  if (slabs) {
    size += slabCount * (long)sizeof(void *);
    for (long s = 0; s < slabCount; ++s)
      if (slabs[s])
        size += slabs[s]->GetSize();
  }
  if (leaf)
    size += leaf->GetSize();
  return size;
}
template class KvClusterTree<KvMetaTLPTraits>;
