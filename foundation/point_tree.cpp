// KvNSTree: mean split on the longest axis, radius search with a filter.
#include "foundation/point_tree.h"

#include <algorithm>
#include <vector>

KvNSList::~KvNSList() {
  // Free the rest of the chain in a loop so long chains need no deep stack.
  KvNSList *n = next;
  next = nullptr;
  while (n) {
    KvNSList *rest = n->next;
    n->next = nullptr;
    delete n;
    n = rest;
  }
}

KvNSTree::KvNSTree(int capacity_) : capacity(capacity_) {}

KvNSTree::~KvNSTree() {
  delete list;
  delete low;
  delete high;
}

void KvNSTree::Insert(KvNSPoint point) {
  list = new KvNSList(point, list);
  count++;
}

namespace {

// A point during a build: its position and the list entry it came in.
struct SortEntry {
  KvVector3 position;
  KvNSList *entry;
};

// Chains the entries in array order into a node's list.
void Chain(KvNSTree &t, SortEntry *e, long n) {
  for (long i = 0; i + 1 < n; i++)
    e[i].entry->next = e[i + 1].entry;
  e[n - 1].entry->next = nullptr;
  t.list = e[0].entry;
}

// Builds t over the n points in e, which stand in the order of the node's
// list; tmp has room for n.  The points of a divided node go to its
// children in the reverse of that order, as inserting them one by one into
// each child would leave them, and the list entries move with them.
void SortNode(KvNSTree &t, SortEntry *e, SortEntry *tmp, long n) {
  t.count = int(n);
  t.boxMin = t.boxMax = e[0].position;
  for (long i = 1; i < n; i++)
    for (int a = 0; a < 3; a++) {
      double c = e[i].position[a];
      if (c < t.boxMin[a])
        t.boxMin[a] = c;
      else if (c > t.boxMax[a])
        t.boxMax[a] = c;
    }
  if (t.count < t.capacity) {
    Chain(t, e, n);
    return;
  }
  KvVector3 ext = t.boxMax - t.boxMin;
  int a = 0;
  if (ext.y > ext.x)
    a = 1;
  if (ext.z > ext[a])
    a = 2;
  double sum = 0.0;
  for (long i = 0; i < n; i++)
    sum += e[i].position[a];
  double s = sum / t.count;
  // A split that would send every point to one side (identical points, or
  // a mean rounded onto a face) would repeat without end: stay a leaf.
  long below = 0;
  for (long i = 0; i < n; i++)
    below += e[i].position[a] < s;
  if (below == 0 || below == n) {
    Chain(t, e, n);
    return;
  }
  t.axis = (unsigned char)a;
  t.split = s;
  t.low = new KvNSTree(t.capacity);
  t.high = new KvNSTree(t.capacity);
  long nl = 0, nh = below;
  for (long i = n; i-- > 0;)
    tmp[e[i].position[a] < s ? nl++ : nh++] = e[i];
  std::copy(tmp, tmp + n, e);
  t.count = 0;
  t.list = nullptr;
  SortNode(*t.low, e, tmp, below);
  SortNode(*t.high, e + below, tmp + below, n - below);
}

}  // namespace

void KvNSTree::Sort() {
  if (count == 0)
    return;
  std::vector<SortEntry> e, tmp((size_t)count);
  e.reserve((size_t)count);
  for (KvNSList *l = list; l; l = l->next)
    e.push_back(SortEntry{l->point.position, l});
  SortNode(*this, e.data(), tmp.data(), long(e.size()));
}

bool KvNSTree::Overlaps(const KvVector3 *box) const {
  for (int a = 0; a < 3; a++) {
    double lo = box[0][a] > boxMin[a] ? box[0][a] : boxMin[a];
    double hi = box[1][a] < boxMax[a] ? box[1][a] : boxMax[a];
    if (lo > hi)
      return false;
  }
  return true;
}

KvNSList *KvNSTree::Search(KvVector3 p, double r, long &n, KvNSFilter filter, void *context) const {
  KvVector3 box[2] = {p - KvVector3(r, r, r), p + KvVector3(r, r, r)};
  KvNSList *tail = nullptr;
  return Search(p, r * r, box, n, filter, context, &tail);
}

void KvNSTree::Search(KvVector3 p, double r, KvInstanceArray<long> &ids, KvNSFilter filter,
                      void *context) const {
  KvVector3 box[2] = {p - KvVector3(r, r, r), p + KvVector3(r, r, r)};
  Search(p, r * r, box, ids, filter, context);
}

KvNSList *KvNSTree::Search(const KvVector3 &p, double r2, const KvVector3 *box, long &n,
                           KvNSFilter filter, void *context, KvNSList **tail) const {
  if (!low) {
    KvNSList *head = nullptr, *last = nullptr;
    for (const KvNSList *e = list; e; e = e->next) {
      if (!((p - e->point.position).SqLength() < r2))
        continue;
      if (filter && !filter(e->point.id, context))
        continue;
      KvNSList *copy = new KvNSList(e->point);
      (last ? last->next : head) = copy;
      last = copy;
      n++;
    }
    *tail = last;
    return head;
  }
  KvNSList *head = nullptr, *lowTail = nullptr, *highTail = nullptr;
  if (low->Overlaps(box))
    head = low->Search(p, r2, box, n, filter, context, &lowTail);
  *tail = lowTail;
  if (high->Overlaps(box)) {
    KvNSList *rest = high->Search(p, r2, box, n, filter, context, &highTail);
    if (rest) {
      if (lowTail)
        lowTail->next = rest;
      else
        head = rest;
      *tail = highTail;
    }
  }
  return head;
}

void KvNSTree::Search(const KvVector3 &p, double r2, const KvVector3 *box,
                      KvInstanceArray<long> &ids, KvNSFilter filter, void *context) const {
  if (!low) {
    for (const KvNSList *e = list; e; e = e->next)
      if ((p - e->point.position).SqLength() < r2 && (!filter || filter(e->point.id, context)))
        ids.Add(e->point.id);
    return;
  }
  if (low->Overlaps(box))
    low->Search(p, r2, box, ids, filter, context);
  if (high->Overlaps(box))
    high->Search(p, r2, box, ids, filter, context);
}
