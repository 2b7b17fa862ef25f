// Photon sample octree: insertion with splitting at capacity and the fixed
// radius search.
#include "gi/photon_sample_tree.h"

#include "gi/loose_octree.h"

namespace {
KvVector3 Widen(const float v[3]) { return KvVector3(v[0], v[1], v[2]); }
}  // namespace

KvPhotonSampleTree::KvPhotonSampleTree(double r, long cap, const KvVector3 &lo, const KvVector3 &hi)
    : radius(r), capacity(cap), boxMin(lo), boxMax(hi) {}

KvPhotonSampleTree::~KvPhotonSampleTree() {
  KvPhotonSample *s = samples;
  while (s) {
    KvPhotonSample *n = s->next;
    delete s;
    s = n;
  }
  delete[] children;
}

void KvPhotonSampleTree::Insert(const KvPhotonSample &sample) {
  lock.Lock();
  KvPhotonSample *s = new KvPhotonSample(sample);
  InsertAt(s, 1, true);
  lock.UnLock();
}

void KvPhotonSampleTree::Insert(KvPhotonSample *sample) { InsertAt(sample, 1, false); }

// Places s at this node of the given level; locked takes each child's lock
// inside this node's, which the caller holds.
void KvPhotonSampleTree::InsertAt(KvPhotonSample *s, long level, bool locked) {
  s->next = nullptr;
  if (children) {
    KvPhotonSampleTree &child = children[KvOctreeChildIndex(boxMin, boxMax, Widen(s->position))];
    if (locked) {
      child.lock.Lock();
      child.InsertAt(s, level + 1, true);
      child.lock.UnLock();
    } else {
      child.InsertAt(s, level + 1, false);
    }
    return;
  }
  s->next = samples;
  samples = s;
  sampleCount++;
  if (sampleCount > 1 && level <= kMaxSplitLevel && sampleCount >= capacity)
    SplitAt(level);
}

void KvPhotonSampleTree::SplitAt(long level) {
  children = new KvPhotonSampleTree[8];
  for (long i = 0; i < 8; i++) {
    KvPhotonSampleTree &c = children[i];
    c.radius = radius;
    c.capacity = capacity;
    KvOctreeChildCell(boxMin, boxMax, i, c.boxMin, c.boxMax);
  }
  // Hand the list over in its order; a child may split in turn.
  KvPhotonSample *s = samples;
  samples = nullptr;
  sampleCount = 0;
  while (s) {
    KvPhotonSample *n = s->next;
    children[KvOctreeChildIndex(boxMin, boxMax, Widen(s->position))].InsertAt(s, level + 1, false);
    s = n;
  }
}

void KvPhotonSampleTree::Search(KvVector3 const &p, KvPointerArray<KvPhotonSample *> &out) {
  KvVector3 box[2] = {KvVector3(p.x - radius, p.y - radius, p.z - radius),
                      KvVector3(p.x + radius, p.y + radius, p.z + radius)};
  lock.Lock();
  Search(p, box, out);
  lock.UnLock();
}

void KvPhotonSampleTree::Search(KvVector3 const &p, KvVector3 *box,
                                KvPointerArray<KvPhotonSample *> &out) {
  double r2 = radius * radius;
  for (KvPhotonSample *s = samples; s; s = s->next)
    if ((p - Widen(s->position)).SqLength() < r2)
      out.Add(s);
  if (!children)
    return;
  for (long i = 0; i < 8; i++)
    if (KvBoxesOverlap(children[i].boxMin, children[i].boxMax, box[0], box[1]))
      children[i].Search(p, box, out);
}
