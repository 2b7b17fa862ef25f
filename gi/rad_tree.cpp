// Irradiance cache octree: insertion with lazy splitting, radius search and
// the text file form.
#include "gi/rad_tree.h"

#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "foundation/number_text.h"
#include "gi/loose_octree.h"
#include "image/output_file.h"
#include "scene/scene_path.h"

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

void KvRadTree::Insert(const KvRadSample &sample) {
  KvRadSample *s = new KvRadSample(sample);
  lock.Lock();
  KvLooseOctreeInsert(*this, s, true);
  lock.UnLock();
}

void KvRadTree::Insert(KvRadSample *sample) { KvLooseOctreeInsert(*this, sample, false); }

void KvRadTree::Search(const KvVector3 &p, double r, long depth, double weight,
                       KvPointerArray<KvRadSample *> &out, unsigned char all) {
  KvVector3 box[2] = {KvVector3(p.x - r, p.y - r, p.z - r), KvVector3(p.x + r, p.y + r, p.z + r)};
  lock.Lock();
  Search(p, r, depth, weight, box, out, all);
  lock.UnLock();
}

void KvRadTree::Search(const KvVector3 &p, double r, long depth, double weight, KvVector3 *box,
                       KvPointerArray<KvRadSample *> &out, unsigned char all) {
  KvLooseOctreeSearch(*this, p, r, depth, weight, box, out, all);
}

unsigned char KvRadTree::Save(const char *name) {
  // Made without following a link planted at a confined name.
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | KvOutputOpenFlags(name), 0666);
  if (fd < 0)
    return 0;
  // Cut or made for this tree: a failure removes it (foundation/output_guard.h).
  KvOutputGuard output;
  output.Begin(name, fd);
  FILE *f = fdopen(fd, "w");
  if (!f) {
    close(fd);
    return 0;
  }
  unsigned char ok = Save(f);
  if (std::fclose(f) != 0)
    ok = 0;
  if (ok)
    output.Keep();
  return ok;
}

unsigned char KvRadTree::Save(FILE *f) {
  // The file reads back in any locale.
  KvCNumbers cNumbers;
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
  KvCNumbers cNumbers;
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
