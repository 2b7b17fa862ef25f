// Definitions of KvPhotonBucketTree, included only by the source of each
// instance, which instantiates it explicitly.
#ifndef VADODURIV_GI_PHOTON_BUCKET_TREE_IMPL_H
#define VADODURIV_GI_PHOTON_BUCKET_TREE_IMPL_H

#include <cmath>
#include <cstring>

#include "foundation/error.h"
#include "gi/min_max.h"
#include "gi/photon_bucket_tree.h"

namespace kv_photon_bucket {

template <class Photon>
double SqDistance(const Photon *ph, const double p[3]) {
  double dx = (double)ph->position[0] - p[0];
  double dy = (double)ph->position[1] - p[1];
  double dz = (double)ph->position[2] - p[2];
  return dx * dx + dy * dy + dz * dz;
}

template <class Photon>
double LastDistance(const KvPhotonQueue<Photon> &q) {
  return q.capacity == 0 ? 1e10 : q.distances[q.count - 1];
}

template <class Photon>
bool Full(const KvPhotonQueue<Photon> &q) {
  return q.count == q.capacity;
}

// Places a photon at distance d into the sorted, bounded queue.
template <class Photon>
void Enqueue(KvPhotonQueue<Photon> &q, Photon *ph, double d) {
  long n = q.count, pos;
  if (n < 10) {
    pos = 0;
    while (pos < n && q.distances[pos] <= d)
      pos++;
  } else if (d <= q.distances[0]) {
    pos = 0;
  } else if (d >= q.distances[n - 1]) {
    pos = n;
  } else {
    long lo = 0, hi = n - 1, mid = 0;
    pos = -1;
    while (lo <= hi) {
      mid = (lo + hi) / 2;
      if (q.distances[mid] == d) {
        pos = mid + 1;
        break;
      }
      if (q.distances[mid] <= d)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
    if (pos < 0)
      pos = q.distances[mid] <= d ? mid + 1 : mid;
  }
  // The entries from pos on move up by one (the last one drops out of a full
  // queue), each array in one block move.
  if (n < q.capacity) {
    std::memmove(q.photons + pos + 1, q.photons + pos, sizeof(Photon *) * (size_t)(n - pos));
    std::memmove(q.distances + pos + 1, q.distances + pos, sizeof(double) * (size_t)(n - pos));
    q.photons[pos] = ph;
    q.distances[pos] = d;
    q.count = n + 1;
  } else if (pos < n) {
    std::memmove(q.photons + pos + 1, q.photons + pos, sizeof(Photon *) * (size_t)(n - 1 - pos));
    std::memmove(q.distances + pos + 1, q.distances + pos, sizeof(double) * (size_t)(n - 1 - pos));
    q.photons[pos] = ph;
    q.distances[pos] = d;
  }
}

// Scans a leaf with the current limit L, which a full queue lowers.  The
// selector is asked only about photons below the limit.
template <class Photon, class Selector>
void ScanLeaf(const KvPhotonBucketNode<Photon> *node, const double p[3], double &limit,
              KvPhotonQueue<Photon> &q, Selector *selector) {
  long n = node->photons.GetSize();
  for (long i = 0; i < n; i++) {
    Photon *ph = node->photons[i];
    double d = SqDistance(ph, p);
    if (!(d < limit))
      continue;
    if (selector && !selector->Select(ph))
      continue;
    Enqueue(q, ph, d);
  }
  if (Full(q))
    limit = LastDistance(q);
}

template <class Photon>
bool IsLeaf(const KvPhotonBucketNode<Photon> *n) {
  return n->lowChild == nullptr;
}

// Depth-first search with a limit.
template <class Photon, class Selector>
void SearchLimited(const KvPhotonBucketNode<Photon> *node, const double p[3], double &limit,
                   KvPhotonQueue<Photon> &q, Selector *selector) {
  if (IsLeaf(node)) {
    ScanLeaf(node, p, limit, q, selector);
    return;
  }
  double dl = node->lowChild->BoxDistance(p), dh = node->highChild->BoxDistance(p);
  const KvPhotonBucketNode<Photon> *first = node->lowChild, *second = node->highChild;
  double df = dl, ds = dh;
  if (!(dl < dh)) {
    first = node->highChild;
    second = node->lowChild;
    df = dh;
    ds = dl;
  }
  if (!(df < limit))
    return;
  SearchLimited(first, p, limit, q, selector);
  if (ds < limit)
    SearchLimited(second, p, limit, q, selector);
}

// Depth-first search without a limit: near side of the split first.
template <class Photon, class Selector>
void SearchOpen(const KvPhotonBucketNode<Photon> *node, const double p[3], double &limit,
                bool &notFull, KvPhotonQueue<Photon> &q, Selector *selector) {
  if (IsLeaf(node)) {
    ScanLeaf(node, p, limit, q, selector);
    if (Full(q))
      notFull = false;
    return;
  }
  const KvPhotonBucketNode<Photon> *first = node->lowChild, *second = node->highChild;
  if (!(p[node->axis] < node->split)) {
    first = node->highChild;
    second = node->lowChild;
  }
  if (notFull || first->BoxDistance(p) < limit)
    SearchOpen(first, p, limit, notFull, q, selector);
  if (notFull || second->BoxDistance(p) < limit)
    SearchOpen(second, p, limit, notFull, q, selector);
}

// Touching boxes overlap.
inline bool Overlap(const float aMin[3], const float aMax[3], const double bMin[3],
                    const double bMax[3]) {
  for (int a = 0; a < 3; a++)
    if (KvFMax((double)aMin[a], bMin[a]) > KvFMin((double)aMax[a], bMax[a]))
      return false;
  return true;
}

template <class Photon, class Selector>
void SearchRadius(const KvPhotonBucketNode<Photon> *node, const double p[3], double r2,
                  const double qMin[3], const double qMax[3], KvPointerArray<Photon *> &out,
                  Selector *selector) {
  if (IsLeaf(node)) {
    long n = node->photons.GetSize();
    for (long i = 0; i < n; i++) {
      Photon *ph = node->photons[i];
      if (!(SqDistance(ph, p) < r2))
        continue;
      if (selector && !selector->Select(ph))
        continue;
      out.Add(ph);
    }
    return;
  }
  if (Overlap(node->lowChild->boxMin, node->lowChild->boxMax, qMin, qMax))
    SearchRadius(node->lowChild, p, r2, qMin, qMax, out, selector);
  if (Overlap(node->highChild->boxMin, node->highChild->boxMax, qMin, qMax))
    SearchRadius(node->highChild, p, r2, qMin, qMax, out, selector);
}

}  // namespace kv_photon_bucket

template <class Photon>
double KvPhotonBucketNode<Photon>::BoxDistance(const double p[3]) const {
  double d = 0.0;
  for (int a = 0; a < 3; a++) {
    double lo = boxMin[a], hi = boxMax[a];
    if (p[a] < lo)
      d += (lo - p[a]) * (lo - p[a]);
    else if (p[a] > hi)
      d += (p[a] - hi) * (p[a] - hi);
  }
  return d;
}

template <class Photon>
void KvPhotonBucketNode<Photon>::Split(long bucketSize, long &nodeCount) {
  long n = photons.GetSize();
  if (n > 0) {
    for (int a = 0; a < 3; a++)
      boxMin[a] = boxMax[a] = photons[0]->position[a];
    for (long i = 0; i < n; i++)
      for (int a = 0; a < 3; a++) {
        float c = photons[i]->position[a];
        if (c < boxMin[a])
          boxMin[a] = c;
        else if (c > boxMax[a])
          boxMax[a] = c;
      }
  }
  auto keepLeaf = [&]() { photons.SetSize(n); };
  if (n < bucketSize || n == 0)
    return keepLeaf();
  float dx = boxMax[0] - boxMin[0], dy = boxMax[1] - boxMin[1], dz = boxMax[2] - boxMin[2];
  if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-7f)
    return keepLeaf();
  axis = 0;
  float best = dx;
  if (dy > best) {
    axis = 1;
    best = dy;
  }
  if (dz > best)
    axis = 2;
  float sum = 0.0f;
  for (long i = 0; i < n; i++)
    sum += photons[i]->position[axis];
  split = sum / (float)n;
  // A mean on a box face can leave one side empty: such a node stays a leaf.
  long low = 0;
  for (long i = 0; i < n; i++)
    if (photons[i]->position[axis] < split)
      low++;
  if (low == 0 || low == n)
    return keepLeaf();
  lowChild = new KvPhotonBucketNode;
  highChild = new KvPhotonBucketNode;
  for (long i = 0; i < n; i++) {
    Photon *ph = photons[i];
    (ph->position[axis] < split ? lowChild : highChild)->Insert(ph);
  }
  photons.SetSize(0);
  lowChild->Split(bucketSize, nodeCount);
  highChild->Split(bucketSize, nodeCount);
  nodeCount += 2;
}

template <class Photon, class Selector>
KvMutex KvPhotonBucketTree<Photon, Selector>::buildLock;

template <class Photon, class Selector>
KvPhotonBucketTree<Photon, Selector>::KvPhotonBucketTree(long size)
    : bucketSize(size), photons(0, 0) {}

template <class Photon, class Selector>
KvPhotonBucketTree<Photon, Selector>::~KvPhotonBucketTree() {
  delete root;
  delete[] heap_;
}

template <class Photon, class Selector>
void KvPhotonBucketTree<Photon, Selector>::Build() {
  buildLock.Lock();
  if (!built) {
    root = new Node;
    long n = photons.GetSize();
    for (long i = 0; i < n; i++)
      root->Insert(&photons[i]);
    root->Split(bucketSize, nodeCount);
    heap_ = new HeapEntry[nodeCount + 2];
    built = 1;
  }
  buildLock.UnLock();
}

template <class Photon, class Selector>
void KvPhotonBucketTree<Photon, Selector>::PrSearch(KvVector3 point, double limit, Queue &q,
                                                    Selector *selector) {
  using namespace kv_photon_bucket;
  if (!built)
    Build();
  const double p[3] = {point.x - anchor.x, point.y - anchor.y, point.z - anchor.z};
  const long capacity = nodeCount + 1;
  long count = 0;
  HeapEntry *heap = heap_;
  auto push = [&](double key, Node *node) {
    if (count >= capacity) {
      KvDefaultErrorHandler(KvError("priority queue overflow", searchLocation, 1));
      return;
    }
    long i = ++count;
    while (i > 1 && heap[i / 2].key > key) {
      heap[i] = heap[i / 2];
      i /= 2;
    }
    heap[i] = {key, node};
  };
  auto pop = [&]() {
    HeapEntry top = heap[1];
    HeapEntry last = heap[count--];
    long i = 1;
    for (;;) {
      long c = 2 * i;
      if (c > count)
        break;
      if (c + 1 <= count && heap[c + 1].key < heap[c].key)
        c++;
      if (!(heap[c].key < last.key))
        break;
      heap[i] = heap[c];
      i = c;
    }
    heap[i] = last;
    return top;
  };
  push(root->BoxDistance(p), root);
  while (count > 0) {
    HeapEntry e = pop();
    if (limit <= e.key)
      break;
    if (Full(q) && LastDistance(q) <= e.key)
      break;
    // Visit the node, descending into the near child without a heap entry.
    Node *node = e.node;
    while (!IsLeaf(node)) {
      double dl = node->lowChild->BoxDistance(p), dh = node->highChild->BoxDistance(p);
      Node *nearNode = node->highChild, *farNode = node->lowChild;
      double dn = dh, df = dl;
      if (dl < dh) {
        nearNode = node->lowChild;
        farNode = node->highChild;
        dn = dl;
        df = dh;
      }
      if (limit <= dn) {
        node = nullptr;
        break;
      }
      if (df < limit)
        push(df, farNode);
      node = nearNode;
    }
    if (node)
      ScanLeaf(node, p, limit, q, selector);
  }
}

template <class Photon, class Selector>
void KvPhotonBucketTree<Photon, Selector>::Search(KvVector3 point, Queue &q, Selector *selector) {
  if (!built)
    Build();
  const double p[3] = {point.x - anchor.x, point.y - anchor.y, point.z - anchor.z};
  double limit = 1e10;
  bool notFull = true;
  kv_photon_bucket::SearchOpen(root, p, limit, notFull, q, selector);
}

template <class Photon, class Selector>
void KvPhotonBucketTree<Photon, Selector>::Search(KvVector3 point, double limit, Queue &q,
                                                  Selector *selector) {
  if (!built)
    Build();
  const double p[3] = {point.x - anchor.x, point.y - anchor.y, point.z - anchor.z};
  kv_photon_bucket::SearchLimited(root, p, limit, q, selector);
}

template <class Photon, class Selector>
void KvPhotonBucketTree<Photon, Selector>::Search(KvVector3 point, double radius,
                                                  KvPointerArray<Photon *> &out,
                                                  Selector *selector) {
  using namespace kv_photon_bucket;
  if (!built)
    Build();
  const double p[3] = {point.x - anchor.x, point.y - anchor.y, point.z - anchor.z};
  const double qMin[3] = {p[0] - radius, p[1] - radius, p[2] - radius};
  const double qMax[3] = {p[0] + radius, p[1] + radius, p[2] + radius};
  if (root->photons.GetSize() == 0 && IsLeaf(root))
    return;
  if (Overlap(root->boxMin, root->boxMax, qMin, qMax))
    SearchRadius(root, p, radius * radius, qMin, qMax, out, selector);
}

#endif
