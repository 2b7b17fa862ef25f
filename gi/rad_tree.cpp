// Irradiance cache octree: insertion with lazy splitting, radius search and
// the text file form.
#include "gi/rad_tree.h"

#include <cmath>

KvRadSample::KvRadSample(const KvRadSample &o)
    : next(nullptr),
      position(o.position),
      normal(o.normal),
      irradiance(o.irradiance),
      radius(o.radius),
      invRadius(o.invRadius),
      depth(o.depth),
      weight(o.weight) {}

KvRadSample::~KvRadSample() {
  // Unlink iteratively so that a long list does not recurse.
  KvRadSample *s = next;
  while (s) {
    KvRadSample *n = s->next;
    s->next = nullptr;
    delete s;
    s = n;
  }
}

KvRadTree::KvRadTree(const KvVector3 &lo, const KvVector3 &hi, long cap)
    : capacity(cap), boxMin(lo), boxMax(hi) {}

KvRadTree::~KvRadTree() { Clear(); }

void KvRadTree::Clear() {
  delete samples;
  samples = nullptr;
  delete[] children;
  children = nullptr;
}

static double Volume(const KvVector3 &lo, const KvVector3 &hi) {
  return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
}

long KvRadTree::ChildIndex(const KvVector3 &p) const {
  KvVector3 c = (boxMin + boxMax) * 0.5;
  return 4 * (p.x >= c.x) + 2 * (p.y >= c.y) + (p.z >= c.z);
}

void KvRadTree::ChildCell(long i, KvVector3 &lo, KvVector3 &hi) const {
  KvVector3 c = (boxMin + boxMax) * 0.5;
  lo.x = (i & 4) ? c.x : boxMin.x;
  hi.x = (i & 4) ? boxMax.x : c.x;
  lo.y = (i & 2) ? c.y : boxMin.y;
  hi.y = (i & 2) ? boxMax.y : c.y;
  lo.z = (i & 1) ? c.z : boxMin.z;
  hi.z = (i & 1) ? boxMax.z : c.z;
}

// The sample cube lies strictly inside child k's cell grown by a quarter of
// its edge on every side.
bool KvRadTree::FitsChild(const KvRadSample *s, long k) const {
  KvVector3 lo, hi;
  ChildCell(k, lo, hi);
  double r = s->radius;
  for (int a = 0; a < 3; a++) {
    double quarter = (hi[a] - lo[a]) * 0.25;
    if (!(lo[a] - (s->position[a] - r) < quarter))
      return false;
    if (!((s->position[a] + r) - hi[a] < quarter))
      return false;
  }
  return true;
}

// Links s before the first element of no smaller depth and no larger weight.
void KvRadTree::Link(KvRadSample *s) {
  KvRadSample **at = &samples;
  while (*at && !((*at)->depth >= s->depth && (*at)->weight <= s->weight))
    at = &(*at)->next;
  s->next = *at;
  *at = s;
}

static double CubeVolume(const KvRadSample *s) {
  double e = 2.0 * (double)s->radius;
  return e * e * e;
}

void KvRadTree::InsertHere(KvRadSample *s, bool locked) {
  s->next = nullptr;
  if (children) {
    if (CubeVolume(s) <= Volume(boxMin, boxMax) * 0.125) {
      long k = ChildIndex(s->position);
      if (FitsChild(s, k)) {
        KvRadTree &child = children[k];
        if (locked) {
          child.lock.Lock();
          child.InsertHere(s, true);
          child.lock.UnLock();
        } else {
          child.InsertHere(s, false);
        }
        return;
      }
    }
    Link(s);
    sampleCount++;
    keptCount++;
    return;
  }
  Link(s);
  sampleCount++;
  if (capacity > sampleCount - keptCount)
    return;
  // Classify the own samples: movers fit the child they would go to.
  double eighth = Volume(boxMin, boxMax) * 0.125;
  long movers = 0;
  for (KvRadSample *t = samples; t; t = t->next)
    if (!(CubeVolume(t) > eighth) && FitsChild(t, ChildIndex(t->position)))
      movers++;
  keptCount = sampleCount - movers;
  if (movers < capacity)
    return;
  children = new KvRadTree[8];
  for (long i = 0; i < 8; i++) {
    children[i].capacity = capacity;
    ChildCell(i, children[i].boxMin, children[i].boxMax);
  }
  // Hand every mover to its child; the staying samples keep their order.
  KvRadSample **at = &samples;
  while (*at) {
    KvRadSample *t = *at;
    long k = ChildIndex(t->position);
    if (!(CubeVolume(t) > eighth) && FitsChild(t, k)) {
      *at = t->next;
      t->next = nullptr;
      sampleCount--;
      children[k].InsertHere(t, false);
    } else {
      at = &t->next;
    }
  }
}

void KvRadTree::Insert(const KvRadSample &sample) {
  KvRadSample *s = new KvRadSample(sample);
  lock.Lock();
  InsertHere(s, true);
  lock.UnLock();
}

void KvRadTree::Insert(KvRadSample *sample) { InsertHere(sample, false); }

void KvRadTree::Search(const KvVector3 &p, double r, long depth, double weight,
                       KvPointerArray<KvRadSample *> &out, unsigned char all) {
  KvVector3 box[2] = {KvVector3(p.x - r, p.y - r, p.z - r), KvVector3(p.x + r, p.y + r, p.z + r)};
  lock.Lock();
  Search(p, r, depth, weight, box, out, all);
  lock.UnLock();
}

void KvRadTree::Search(const KvVector3 &p, double r, long depth, double weight, KvVector3 *box,
                       KvPointerArray<KvRadSample *> &out, unsigned char all) {
  double r2 = r * r;
  for (KvRadSample *s = samples; s; s = s->next) {
    if (s->depth > depth || (double)s->weight < weight - 1e-8)
      break;
    double d2 = (p - s->position).SqLength();
    if (!(d2 < r2))
      continue;
    if (!all && !(d2 < (double)s->radius * (double)s->radius))
      continue;
    out.Add(s);
  }
  if (!children)
    return;
  for (long i = 0; i < 8; i++) {
    const KvRadTree &c = children[i];
    KvVector3 lo, hi;
    bool inside = true, overlap = true;
    for (int a = 0; a < 3; a++) {
      double quarter = (c.boxMax[a] - c.boxMin[a]) * 0.25;
      lo[a] = c.boxMin[a] - quarter;
      hi[a] = c.boxMax[a] + quarter;
      if (p[a] < lo[a] || p[a] > hi[a])
        inside = false;
      if (std::fmax(box[0][a], lo[a]) > std::fmin(box[1][a], hi[a]))
        overlap = false;
    }
    if ((!all && !inside) || !overlap)
      continue;
    children[i].Search(p, r, depth, weight, box, out, all);
  }
}

unsigned char KvRadTree::Save(const char *name) {
  FILE *f = std::fopen(name, "w");
  if (!f)
    return 0;
  unsigned char ok = Save(f);
  if (std::fclose(f) != 0)
    ok = 0;
  return ok;
}

unsigned char KvRadTree::Save(FILE *f) {
  std::fprintf(f, "%ld\n%ld\n%ld\n", capacity, sampleCount, keptCount);
  std::fprintf(f, "%g %g %g\n", boxMin.x, boxMin.y, boxMin.z);
  std::fprintf(f, "%g %g %g\n", boxMax.x, boxMax.y, boxMax.z);
  if (!samples) {
    std::fprintf(f, "0\n");
  } else {
    std::fprintf(f, "1\n");
    for (KvRadSample *s = samples; s; s = s->next) {
      std::fprintf(f, "1\n");
      std::fprintf(f, "%g %g %g\n", s->position.x, s->position.y, s->position.z);
      std::fprintf(f, "%g %g %g\n", s->normal.x, s->normal.y, s->normal.z);
      std::fprintf(f, "%g %g %g\n", s->irradiance.x, s->irradiance.y, s->irradiance.z);
      std::fprintf(f, "%g\n", (double)s->radius);
      std::fprintf(f, "%ld\n", s->depth);
      std::fprintf(f, "%g\n", (double)s->weight);
    }
    std::fprintf(f, "0\n");
  }
  if (!children) {
    std::fprintf(f, "0\n");
  } else {
    std::fprintf(f, "1\n");
    for (long i = 0; i < 8; i++)
      if (!children[i].Save(f))
        return 0;
  }
  return std::ferror(f) ? 0 : 1;
}

unsigned char KvRadTree::Load(const char *name) {
  FILE *f = std::fopen(name, "r");
  if (!f)
    return 0;
  unsigned char ok = Load(f);
  std::fclose(f);
  return ok;
}

unsigned char KvRadTree::Load(FILE *f) {
  long oldCapacity = capacity;
  KvVector3 oldMin = boxMin, oldMax = boxMax;
  if (LoadNode(f, 0))
    return 1;
  // Nothing of a bad file is kept: the node is left empty as it was made.
  Clear();
  capacity = oldCapacity;
  boxMin = oldMin;
  boxMax = oldMax;
  sampleCount = keptCount = 0;
  return 0;
}

namespace {

bool ReadLong(FILE *f, long &v) { return std::fscanf(f, "%ld", &v) == 1; }

bool ReadVector(FILE *f, KvVector3 &v) {
  float x, y, z;
  if (std::fscanf(f, "%g %g %g", &x, &y, &z) != 3)
    return false;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return false;
  v = KvVector3(x, y, z);
  return true;
}

bool ReadBox(FILE *f, KvVector3 &v) {
  double x, y, z;
  if (std::fscanf(f, "%lg %lg %lg", &x, &y, &z) != 3)
    return false;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return false;
  v = KvVector3(x, y, z);
  return true;
}

}  // namespace

// Reads one node and its subtree; every read is checked and the first bad
// one fails the whole load.
bool KvRadTree::LoadNode(FILE *f, long level) {
  Clear();
  if (level > kMaxLoadDepth)
    return false;
  if (!ReadLong(f, capacity) || !ReadLong(f, sampleCount) || !ReadLong(f, keptCount))
    return false;
  // Counts are 4-byte values in the file's format; a larger one would also
  // overflow the counts kept as samples arrive.
  const long kMaxCount = 2147483647L;
  if (capacity < 0 || sampleCount < 0 || keptCount < 0 || capacity > kMaxCount ||
      sampleCount > kMaxCount || keptCount > kMaxCount)
    return false;
  if (!ReadBox(f, boxMin) || !ReadBox(f, boxMax))
    return false;
  long flag;
  if (!ReadLong(f, flag))
    return false;
  if (flag != 0) {
    KvRadSample **tail = &samples;
    if (!ReadLong(f, flag))
      return false;
    while (flag != 0) {
      KvRadSample *s = new KvRadSample;
      *tail = s;
      tail = &s->next;
      float radius, weight;
      if (!ReadVector(f, s->position) || !ReadVector(f, s->normal) || !ReadVector(f, s->irradiance))
        return false;
      if (std::fscanf(f, "%g", &radius) != 1 || !std::isfinite(radius) || !(radius > 0.0f))
        return false;
      if (!ReadLong(f, s->depth))
        return false;
      if (std::fscanf(f, "%g", &weight) != 1 || !std::isfinite(weight))
        return false;
      s->radius = radius;
      s->invRadius = 1.0f / radius;
      if (!std::isfinite(s->invRadius))
        return false;
      s->weight = weight;
      if (!ReadLong(f, flag))
        return false;
    }
  }
  if (!ReadLong(f, flag))
    return false;
  if (flag != 0) {
    children = new KvRadTree[8];
    for (long i = 0; i < 8; i++)
      if (!children[i].LoadNode(f, level + 1))
        return false;
  }
  return true;
}
