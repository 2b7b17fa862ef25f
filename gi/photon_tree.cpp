// Surface photon k-d tree: build by the mean of the longest axis, gathering
// of whole leaves, and the position-and-direction search.
#include "gi/photon_tree.h"

#include <cmath>

#include "foundation/random.h"
#include "gi/loose_octree.h"
#include "scene/object.h"

namespace {

// World position of a photon: its object's surface point at (u, v).
KvVector3 Position(const KvPhoton *ph) {
  KvVector3 q;
  ph->object->PParametrize(ph->u / 65535.0, ph->v / 65535.0, q);
  return q;
}

}  // namespace

KvPhotonTree::KvPhotonTree(long size) : bucketSize(size), store(0, 0), pointers(10) {}

KvPhotonTree::~KvPhotonTree() {
  delete lowChild;
  delete highChild;
}

void KvPhotonTree::Insert(const KvPhoton &photon) {
  store.Add(photon);
  // After the build the photon is only stored: every node's count keeps
  // matching its pointer list.
  if (!sorted)
    count++;
}

void KvPhotonTree::Insert(KvPhoton *photon) {
  pointers.Add(photon);
  count++;
}

void KvPhotonTree::Sort() {
  sorted = 1;
  if (count == 0)
    return;
  if (pointers.GetSize() != count) {
    pointers.SetSize(count);
    for (long i = 0; i < count; i++)
      pointers[i] = &store[i];
  }
  boxMin = boxMax = Position(pointers[0]);
  for (long i = 0; i < count; i++) {
    KvVector3 q = Position(pointers[i]);
    for (int a = 0; a < 3; a++) {
      if (q[a] < boxMin[a])
        boxMin[a] = q[a];
      else if (q[a] > boxMax[a])
        boxMax[a] = q[a];
    }
  }
  KvVector3 e = boxMax - boxMin;
  auto keepLeaf = [&]() { pointers.SetSize(count); };
  if (count < bucketSize || e.Length() < 1e-7)
    return keepLeaf();
  axis = 0;
  if (e.y > e[axis])
    axis = 1;
  if (e.z > e[axis])
    axis = 2;
  double sum = 0.0;
  for (long i = 0; i < count; i++)
    sum += Position(pointers[i])[axis];
  split = sum / (double)count;
  lowChild = new KvPhotonTree(bucketSize);
  highChild = new KvPhotonTree(bucketSize);
  for (long i = 0; i < count; i++) {
    KvPhoton *ph = pointers[i];
    (Position(ph)[axis] < split ? lowChild : highChild)->Insert(ph);
  }
  // A mean on a box face sends every photon to one child: stay a leaf.
  if (lowChild->count == 0 || highChild->count == 0) {
    delete lowChild;
    delete highChild;
    lowChild = highChild = nullptr;
    return keepLeaf();
  }
  lowChild->Sort();
  highChild->Sort();
  count = 0;
  pointers.SetSize(0);
}

void KvPhotonTree::Search(KvVector3 p, long n, KvPointerArray<KvPhoton *> &out) {
  if (!sorted)
    Sort();
  Gather(p, n, out);
}

void KvPhotonTree::Gather(const KvVector3 &p, long n, KvPointerArray<KvPhoton *> &out) const {
  if (!lowChild) {
    if (count < n - out.GetSize())
      for (long i = 0; i < pointers.GetSize(); i++)
        out.Add(pointers[i]);
    return;
  }
  const KvPhotonTree *first = lowChild, *second = highChild;
  if (split <= p[axis]) {
    first = highChild;
    second = lowChild;
  }
  first->Gather(p, n, out);
  if (out.GetSize() >= n)
    return;
  second->Gather(p, n, out);
}

void KvPhotonTree::ScanLeaf(const KvVector3 &p, const KvVector3 &d, double r, double a,
                            KvPointerArray<KvPhoton *> &out) const {
  double r2 = r * r, a2 = a * a;
  for (long i = 0; i < pointers.GetSize(); i++) {
    KvPhoton *ph = pointers[i];
    if (!((p - Position(ph)).SqLength() < r2))
      continue;
    if (!((d - KvDecodeDirection(ph->azimuth, ph->elevation)).SqLength() < a2))
      continue;
    out.Add(ph);
  }
}

void KvPhotonTree::Search(KvVector3 p, KvVector3 d, double r, double a,
                          KvPointerArray<KvPhoton *> &out) {
  if (!sorted)
    Sort();
  KvRVectorInit();
  if (!lowChild) {
    ScanLeaf(p, d, r, a, out);
    return;
  }
  KvVector3 box[2] = {KvVector3(p.x - r, p.y - r, p.z - r), KvVector3(p.x + r, p.y + r, p.z + r)};
  Search(p, d, r, a, box, out);
}

void KvPhotonTree::Search(KvVector3 p, KvVector3 d, double r, double a, KvVector3 *box,
                          KvPointerArray<KvPhoton *> &out) {
  if (!lowChild) {
    ScanLeaf(p, d, r, a, out);
    return;
  }
  if (KvBoxesOverlap(lowChild->boxMin, lowChild->boxMax, box[0], box[1]))
    lowChild->Search(p, d, r, a, box, out);
  if (KvBoxesOverlap(highChild->boxMin, highChild->boxMax, box[0], box[1]))
    highChild->Search(p, d, r, a, box, out);
}
