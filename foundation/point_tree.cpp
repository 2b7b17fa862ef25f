// KvNSTree: mean split on the longest axis, radius search with a filter.
#include "foundation/point_tree.h"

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

void KvNSTree::Sort() {
  if (count == 0)
    return;
  boxMin = boxMax = list->point.position;
  for (const KvNSList *e = list->next; e; e = e->next)
    for (int a = 0; a < 3; a++) {
      double c = e->point.position[a];
      if (c < boxMin[a])
        boxMin[a] = c;
      else if (c > boxMax[a])
        boxMax[a] = c;
    }
  if (count < capacity)
    return;
  KvVector3 e = boxMax - boxMin;
  int a = 0;
  if (e.y > e.x)
    a = 1;
  if (e.z > e[a])
    a = 2;
  double sum = 0.0;
  for (const KvNSList *l = list; l; l = l->next)
    sum += l->point.position[a];
  double s = sum / count;
  // A split that would send every point to one side (identical points, or
  // a mean rounded onto a face) would repeat without end: stay a leaf.
  int below = 0;
  for (const KvNSList *l = list; l; l = l->next)
    below += l->point.position[a] < s;
  if (below == 0 || below == count)
    return;
  axis = (unsigned char)a;
  split = s;
  low = new KvNSTree(capacity);
  high = new KvNSTree(capacity);
  // The entries move to the children, each put in front of its child's
  // list as Insert would (so the children's lists keep Insert's order).
  for (KvNSList *l = list; l;) {
    KvNSList *rest = l->next;
    KvNSTree *side = l->point.position[a] < s ? low : high;
    l->next = side->list;
    side->list = l;
    side->count++;
    l = rest;
  }
  count = 0;
  list = nullptr;
  low->Sort();
  high->Sort();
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
