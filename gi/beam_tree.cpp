// Beam cache: the loose octree over single-precision colour samples and the
// interpolation of a colour from the samples near a point and direction.
#include "gi/beam_tree.h"

#include <cmath>

#include "gi/loose_octree.h"
#include "scene/object.h"
#include "scene/scene.h"

KvBeamSample::KvBeamSample(const KvBeamSample &o)
    : next(nullptr), radius(o.radius), spread(o.spread), depth(o.depth), weight(o.weight) {
  for (int a = 0; a < 3; a++) {
    position[a] = o.position[a];
    direction[a] = o.direction[a];
    color[a] = o.color[a];
  }
}

KvBeamSample::~KvBeamSample() {
  // Unlink iteratively so that a long list does not recurse.
  KvBeamSample *s = next;
  while (s) {
    KvBeamSample *n = s->next;
    s->next = nullptr;
    delete s;
    s = n;
  }
}

KvBeamTree::KvBeamTree(const KvVector3 &lo, const KvVector3 &hi, long cap, double finest)
    : capacity(cap), anchor(KvFarAnchor(lo, hi, finest)) {
  boxMin = lo - anchor;
  boxMax = hi - anchor;
}

KvBeamTree::~KvBeamTree() {
  delete samples;
  delete[] children;
}

void KvBeamTree::Insert(const KvBeamSample &sample) {
  KvBeamSample *s = new KvBeamSample(sample);
  lock.Lock();
  KvLooseOctreeInsert(*this, s, true);
  lock.UnLock();
}

void KvBeamTree::Insert(KvBeamSample *sample) { KvLooseOctreeInsert(*this, sample, false); }

void KvBeamTree::Search(const KvVector3 &world, double r, long depth, double weight,
                        KvPointerArray<KvBeamSample *> &out, unsigned char all) {
  const KvVector3 p = world - anchor;
  KvVector3 box[2] = {KvVector3(p.x - r, p.y - r, p.z - r), KvVector3(p.x + r, p.y + r, p.z + r)};
  lock.Lock();
  Search(p, r, depth, weight, box, out, all);
  lock.UnLock();
}

void KvBeamTree::Search(const KvVector3 &p, double r, long depth, double weight, KvVector3 *box,
                        KvPointerArray<KvBeamSample *> &out, unsigned char all) {
  KvLooseOctreeSearch(*this, p, r, depth, weight, box, out, all);
}

namespace {
KvVector3 Widen(const float v[3]) { return KvVector3(v[0], v[1], v[2]); }
}  // namespace

long KvBeamReuse(KvScene *scene, KvBeamTree *tree, KvVector3 p, KvVector3 d, double spread,
                 KvVector3 &color, long channel) {
  color = KvVector3(0, 0, 0);
  double adc = scene->GetADCValue(channel);
  if (adc <= 1e-8)
    return 1;
  if (tree == nullptr)
    return 0;
  double length = d.Length();
  if (length != 0.0)
    d = d * (1.0 / length);
  // The search radius: 0.1 squared (in double arithmetic) over the ADC value.
  const double maxDistance = 0.1;
  KvPointerArray<KvBeamSample *> found(32);
  tree->Search(p, maxDistance * maxDistance / adc, 0, adc, found, 0);
  // The point among the samples' places.
  const KvVector3 at = p - tree->anchor;
  long n = found.GetSize();
  if (n == 0)
    return 0;
  double sum = 0.0, bestWeight = 0.0, secondWeight = 0.0;
  long best = -1, second = -1;
  for (long i = 0; i < n; i++) {
    const KvBeamSample *s = found[i];
    if (std::fabs((double)s->spread - spread) > 0.1)
      continue;
    double c = Dot(Widen(s->direction), d);
    if (c < 0.0)
      continue;
    double dist = (at - Widen(s->position)).Length();
    double e = std::sqrt(dist / s->radius + (1.0 - c) / spread);
    if (!(e > 1e-8))
      e = 1e-8;
    double w = (1.0 - dist / maxDistance) / e;
    if (maxDistance * w < adc)
      continue;
    sum += w;
    color = color + Widen(s->color) * w;
    if (w > bestWeight) {
      best = i;
      bestWeight = w;
    } else if (w > secondWeight) {
      second = i;
      secondWeight = w;
    }
  }
  if (sum < 1e-8 || best < 0 || second < 0) {
    color = KvVector3(0, 0, 0);
    return 0;
  }
  // Interpolate only when the two strongest samples agree.
  KvVector3 diff = Widen(found[second]->color) - Widen(found[best]->color);
  if (adc * adc * diff.SqLength() <= maxDistance * maxDistance) {
    color = color * (1.0 / sum);
    return 1;
  }
  color = KvVector3(0, 0, 0);
  return 0;
}
