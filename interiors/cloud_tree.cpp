// The bucket grid of cloud samples.
#include "interiors/cloud_tree.h"

#include <cmath>

KvCloudSample::~KvCloudSample() {
  // Unlinked one by one, so a long list costs no call depth.
  KvCloudSample *s = next;
  next = nullptr;
  while (s) {
    KvCloudSample *after = s->next;
    s->next = nullptr;
    delete s;
    s = after;
  }
}

namespace {

// Cells of an extent: ceil(extent / size), at least 2 (also for a size or
// extent that is not positive, or a result that is not a number).
double Count(double extent, double size) {
  if (!(size > 0.0))
    return 2.0;
  double n = std::ceil(extent / size);
  return n >= 2.0 ? n : 2.0;
}

}  // namespace

KvCloudTree::KvCloudTree(KvVector3 min_, KvVector3 max_, double size)
    : requestedSize(size), buckets(nullptr), min(min_), max(max_) {
  const double extent[3] = {max.x - min.x, max.y - min.y, max.z - min.z};
  double n[3];
  for (int a = 0; a < 3; a++)
    n[a] = Count(extent[a], size);
  // A request finer than KvCloudTreeMaxCells buckets is met with cells
  // twice as large, until the grid fits.
  double s = size;
  while (!(n[0] * n[1] * n[2] <= double(KvCloudTreeMaxCells))) {
    s = s > 0.0 ? 2.0 * s : 1.0;
    for (int a = 0; a < 3; a++) {
      n[a] = Count(extent[a], s);
      if (!std::isfinite(extent[a]))
        n[a] = 2.0;
    }
  }
  nx = static_cast<long>(n[0]);
  ny = static_cast<long>(n[1]);
  nz = static_cast<long>(n[2]);
  const long counts[3] = {nx, ny, nz};
  for (int a = 0; a < 3; a++) {
    cell[a] = extent[a] / double(counts[a]);
    inverseCell[a] = 1.0 / cell[a];
  }
  buckets = new KvCloudSample *[nx * ny * nz]();
}

KvCloudTree::~KvCloudTree() {
  for (long i = 0; i < nx * ny * nz; i++)
    delete buckets[i];
  delete[] buckets;
}

bool KvCloudTree::Index(int axis, double coordinate, long &index) const {
  const double lo[3] = {min.x, min.y, min.z};
  const long n[3] = {nx, ny, nz};
  // Truncated toward zero; tested as a double before the conversion, with
  // one cell of slack on either side for the neighbours of a search.
  double f = std::trunc((coordinate - lo[axis]) * inverseCell[axis]);
  if (!(f >= -1.0 && f <= double(n[axis])))
    return false;
  index = static_cast<long>(f);
  return true;
}

void KvCloudTree::Insert(const KvCloudSample &sample) {
  lock.Lock();
  long i, j, k;
  if (Index(0, sample.x, i) && Index(1, sample.y, j) && Index(2, sample.z, k) && i >= 0 && i < nx &&
      j >= 0 && j < ny && k >= 0 && k < nz) {
    KvCloudSample *copy = new KvCloudSample;
    copy->x = sample.x;
    copy->y = sample.y;
    copy->z = sample.z;
    for (int v = 0; v < 3; v++)
      copy->values[v] = sample.values[v];
    long b = i + nx * (j + ny * k);
    copy->next = buckets[b];
    buckets[b] = copy;
  }
  lock.UnLock();
}

void KvCloudTree::Search(KvVector3 const &point, KvPointerArray<KvCloudSample *> &found) {
  long cx, cy, cz;
  if (!Index(0, point.x, cx) || !Index(1, point.y, cy) || !Index(2, point.z, cz))
    return;
  for (long i = cx - 1; i <= cx + 1; i++) {
    if (i < 0 || i >= nx)
      continue;
    for (long j = cy - 1; j <= cy + 1; j++) {
      if (j < 0 || j >= ny)
        continue;
      for (long k = cz - 1; k <= cz + 1; k++) {
        if (k < 0 || k >= nz)
          continue;
        for (KvCloudSample *s = buckets[i + nx * (j + ny * k)]; s; s = s->next)
          found.Add(s);
      }
    }
  }
}
