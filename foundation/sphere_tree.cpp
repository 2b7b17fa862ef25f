// KvSTree: insertion is the loose-octree insertion shared with the
// irradiance and beam caches (records newest first); the queries walk the
// children whose loose box can hold a match.
#include "foundation/sphere_tree.h"

#include <cmath>

#include "gi/loose_octree.h"

KvSList::~KvSList() {
  // Free the rest of the chain in a loop so long chains need no deep stack.
  KvSList *n = next;
  next = nullptr;
  while (n) {
    KvSList *rest = n->next;
    n->next = nullptr;
    delete n;
    n = rest;
  }
}

// The octree reads a record's centre and radius through these.
inline const KvVector3 &KvLoosePosition(const KvSList *s) { return s->point.centre; }
inline double KvLooseRadius(const KvSList *s) { return s->point.radius; }
template <>
struct KvLooseOrder<KvSList> {
  static constexpr bool sorted = false;
};

namespace {

// The node's box grown by a quarter of its extent on every side.
void LooseBox(const KvSTree &n, KvVector3 &lo, KvVector3 &hi) {
  for (int a = 0; a < 3; a++) {
    double q = (n.boxMax[a] - n.boxMin[a]) * 0.25;
    lo[a] = n.boxMin[a] - q;
    hi[a] = n.boxMax[a] + q;
  }
}

bool Holds(const KvVector3 &lo, const KvVector3 &hi, const KvVector3 &p) {
  for (int a = 0; a < 3; a++)
    if (!(lo[a] <= p[a] && p[a] <= hi[a]))
      return false;
  return true;
}

bool PointMatch(const KvSPoint &s, const KvVector3 &p, double r2, bool centreOnly) {
  double d2 = (p - s.centre).SqLength();
  return d2 < r2 && (centreOnly || d2 < s.radius * s.radius);
}

// Squared distance from c to the line through a with unit (or zero)
// direction d; rounding cannot make it negative.
double LineD2(const KvVector3 &a, const KvVector3 &d, const KvVector3 &c) {
  KvVector3 v = c - a;
  double along = v.x * d.x + v.y * d.y + v.z * d.z;
  double d2 = v.SqLength() - along * along;
  return d2 > 0.0 ? d2 : 0.0;
}

void LineSearch(const KvSTree &n, const KvVector3 &a, const KvVector3 &d, double r,
                KvInstanceArray<long> &ids, bool centreOnly) {
  double r2 = r * r;
  for (const KvSList *s = n.samples; s; s = s->next) {
    double d2 = LineD2(a, d, s->point.centre);
    if (d2 < r2 && (centreOnly || d2 < s->point.radius * s->point.radius))
      ids.Add(s->point.id);
  }
  if (!n.children)
    return;
  for (int i = 0; i < 8; i++) {
    const KvSTree &c = n.children[i];
    KvVector3 lo, hi;
    LooseBox(c, lo, hi);
    KvVector3 m = (lo + hi) * 0.5;
    double h2 = (lo - m).SqLength();
    double d2 = LineD2(a, d, m);
    if (centreOnly ? std::sqrt(d2) - std::sqrt(h2) <= r : d2 < h2)
      LineSearch(c, a, d, r, ids, centreOnly);
  }
}

}  // namespace

KvSTree::KvSTree(int capacity_, const KvVector3 &min, const KvVector3 &max)
    : capacity(capacity_), boxMin(min), boxMax(max) {}

KvSTree::~KvSTree() {
  delete samples;
  delete[] children;
}

void KvSTree::Insert(KvSPoint record) { KvLooseOctreeInsert(*this, new KvSList(record), false); }

KvSList *KvSTree::Search(KvVector3 p, double r, unsigned char flag) const {
  double r2 = r * r;
  bool centreOnly = flag == 1;
  KvSList *head = nullptr;
  for (const KvSList *s = samples; s; s = s->next)
    if (PointMatch(s->point, p, r2, centreOnly))
      head = new KvSList(s->point, head);
  if (!children)
    return head;
  KvVector3 qlo = p - KvVector3(r, r, r), qhi = p + KvVector3(r, r, r);
  for (int i = 0; i < 8; i++) {
    KvVector3 lo, hi;
    LooseBox(children[i], lo, hi);
    if (!KvBoxesOverlap(qlo, qhi, lo, hi) || (flag == 0 && !Holds(lo, hi, p)))
      continue;
    KvSList *found = children[i].Search(p, r, flag);
    if (!found)
      continue;
    KvSList *tail = found;
    while (tail->next)
      tail = tail->next;
    tail->next = head;
    head = found;
  }
  return head;
}

void KvSTree::Search(KvVector3 p, double r, KvInstanceArray<long> &ids, unsigned char flag) const {
  double r2 = r * r;
  bool centreOnly = flag == 1;
  for (const KvSList *s = samples; s; s = s->next)
    if (PointMatch(s->point, p, r2, centreOnly))
      ids.Add(s->point.id);
  if (!children)
    return;
  KvVector3 box[2] = {p - KvVector3(r, r, r), p + KvVector3(r, r, r)};
  for (int i = 0; i < 8; i++) {
    KvVector3 lo, hi;
    LooseBox(children[i], lo, hi);
    if (centreOnly) {
      if (KvBoxesOverlap(box[0], box[1], lo, hi))
        children[i].SearchID(p, r2, box, ids);
    } else if (Holds(lo, hi, p)) {
      children[i].SearchED(p, r2, box, ids);
    }
  }
}

void KvSTree::SearchID(const KvVector3 &p, double r2, const KvVector3 *box,
                       KvInstanceArray<long> &ids) const {
  for (const KvSList *s = samples; s; s = s->next)
    if (PointMatch(s->point, p, r2, true))
      ids.Add(s->point.id);
  if (!children)
    return;
  for (int i = 0; i < 8; i++) {
    KvVector3 lo, hi;
    LooseBox(children[i], lo, hi);
    if (KvBoxesOverlap(box[0], box[1], lo, hi))
      children[i].SearchID(p, r2, box, ids);
  }
}

void KvSTree::SearchED(const KvVector3 &p, double r2, const KvVector3 *box,
                       KvInstanceArray<long> &ids) const {
  for (const KvSList *s = samples; s; s = s->next)
    if (PointMatch(s->point, p, r2, false))
      ids.Add(s->point.id);
  if (!children)
    return;
  for (int i = 0; i < 8; i++) {
    KvVector3 lo, hi;
    LooseBox(children[i], lo, hi);
    if (Holds(lo, hi, p))
      children[i].SearchED(p, r2, box, ids);
  }
}

void KvSTree::Search(KvVector3 a, KvVector3 d, double r, KvInstanceArray<long> &ids,
                     unsigned char flag) const {
  double length = d.Length();
  if (length != 0.0)
    d = d * (1.0 / length);
  LineSearch(*this, a, d, r, ids, flag == 1);
}

void KvSTree::SearchID(const KvVector3 &a, const KvVector3 &d, double r,
                       KvInstanceArray<long> &ids) const {
  LineSearch(*this, a, d, r, ids, true);
}

void KvSTree::SearchED(const KvVector3 &a, const KvVector3 &d, double r,
                       KvInstanceArray<long> &ids) const {
  LineSearch(*this, a, d, r, ids, false);
}
