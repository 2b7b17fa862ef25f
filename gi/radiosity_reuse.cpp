// Irradiance gathering and reuse through the irradiance cache.
#include "gi/radiosity_reuse.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "foundation/arrays.h"
#include "foundation/error.h"
#include "foundation/random.h"
#include "foundation/transform.h"
#include "gi/default_interface.h"
#include "gi/min_max.h"
#include "gi/rad_tree.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

void KvRadHilbertSequence::Mark(long cx, long cy) {
  if (cx >= 0 && cy >= 0 && cx < width && cy < height && cellCount < width * height) {
    cells[cellCount][0] = (uint16_t)cx;
    cells[cellCount][1] = (uint16_t)cy;
    cellCount++;
  }
}

void KvRadiosityNew(KvScene *, KvVector3, KvVector3, KvVector3 &, long) {}

namespace {

const double kPi = 3.141592653589793;

struct Estimate {
  KvVector3 E;
  double r = 0.0;
};

// One pass over a 4N x N grid of the hemisphere about n: cosine-distributed
// jittered directions in Hilbert order, shaded with the diffuse bounce.
Estimate GatherPass(KvScene *scene, const KvVector3 &p, const KvVector3 &n, long N, long channel,
                    long element) {
  Estimate out;
  if (N <= 0)
    return out;
  long W = 4 * N, M = W * N;
  std::vector<uint16_t[2]> cells((size_t)M);
  KvRadHilbertSequence walk;
  walk.width = W;
  walk.height = N;
  walk.cells = cells.data();
  walk.Mark(0, 0);
  long heading = 0;
  walk.Run(1, heading, KvHilbertLevel(W));
  std::vector<double> jitter((size_t)(2 * M));
  for (long i = 0; i < W; i++)
    for (long j = 0; j < N; j++) {
      double u = std::rand() * _KvRandom_Const_1;
      double v = std::rand() * _KvRandom_Const_1;
      jitter[2 * (i + W * j)] = u;
      jitter[2 * (i + W * j) + 1] = v;
    }
  KvTransform align;
  align.AlignmentTo(KvVector3(0, 0, 1), n);
  KvVector3 sum;
  double inverseDistances = 0.0;
  for (long c = 0; c < walk.cellCount; c++) {
    long i = cells[c][0], j = cells[c][1];
    double u = jitter[2 * (i + W * j)], v = jitter[2 * (i + W * j) + 1];
    KvSetPixelUV(scene, channel, u, v, 0.0, 0.0);
    double phi = 2.0 * kPi * (i + u) / W;
    double rho = std::sqrt((j + v) / N);
    if (rho > 1.0 - 1.0 / (2.0 * N))
      rho = 1.0 - (v + 1.0) / (2.0 * N);
    double z = std::sqrt(KvFMax(0.0, 1.0 - rho * rho));
    KvVector3 dir = align.Direction(KvVector3(rho * std::cos(phi), rho * std::sin(phi), z));
    if (dir.x * n.x + dir.y * n.y + dir.z * n.z < 0.0)
      dir = -dir;
    KvRay ray(p, dir, reinterpret_cast<void *>(element));
    KvNode node;
    scene->Trace(ray, node, 1e-6, 1e10);
    KvVector3 color;
    node.Diffuse(scene, color, channel);
    double f =
        z <= 0.0 ? 0.0 : (z >= 1.0 ? 1.0 : 1.0 - std::pow(1.0 - z * z * (3.0 - 2.0 * z), 16.0));
    sum += color * f;
    inverseDistances += 1.0 / node.distance;
  }
  out.E = sum * (1.0 / M);
  out.r = M / inverseDistances;
  return out;
}

double Difference(const KvVector3 &x, const KvVector3 &y) {
  return (x - y).Length() / (1.0 + x.Length() + y.Length());
}

// First pass, then (stratified) further passes with twice the rays until two
// agree; the refinement is capped and then returns the running mean.
Estimate Gather(KvScene *scene, const KvVector3 &p, const KvVector3 &n, double m, double threshold,
                long channel, long element, bool stratified) {
  // N from the count, held where a pass reaches its most rays.
  auto gridSize = [](double count) -> long {
    const double most = std::floor(std::sqrt((double)kKvMaxRadiosityPassRays) / 2.0);
    double N = std::floor(std::sqrt(KvFMax(count, 0.0)) / 2.0);
    return N < 1.0 ? 0 : (N > most ? (long)most : (long)N);
  };
  long N = gridSize(m);
  Estimate e1 = GatherPass(scene, p, n, N, channel, element);
  if (!stratified || N == 0)
    return e1;
  for (long pass = 0; pass < kKvMaxRadiosityRefinements; pass++) {
    Estimate e2 = GatherPass(scene, p, n, N, channel, element);
    Estimate mean;
    mean.E = (e1.E + e2.E) * 0.5;
    mean.r = 2.0 / (1.0 / e1.r + 1.0 / e2.r);
    if (2.0 * Difference(e2.E, e1.E) <= threshold)
      return mean;
    e1 = mean;
    m *= 2.0;
    N = gridSize(m);
  }
  return e1;
}

// Index pair of the two smallest values seen.
struct Best2 {
  long first = 0, second = 0;
  double v1 = 1e6, v2 = 1e6;
  void Offer(long i, double v) {
    if (v < v1) {
      second = first;
      v2 = v1;
      first = i;
      v1 = v;
    } else if (v < v2) {
      second = i;
      v2 = v;
    }
  }
};

// Restores the bounce TAG and the trace depth however the gathering ends.
struct GatherScope {
  KvScene *scene;
  KvDefaultInterface *d;
  long channel, bounce, traceDepth;
  GatherScope(KvScene *s, KvDefaultInterface *di, long ch, long b)
      : scene(s), d(di), channel(ch), bounce(b), traceDepth(di->traceDepth) {
    d->traceDepth = d->radiosityTraceDepth + 1;
    scene->SetTAG(channel, d->radiosityDepthTag, bounce + 1);
  }
  ~GatherScope() {
    scene->SetTAG(channel, d->radiosityDepthTag, bounce);
    d->traceDepth = traceDepth;
  }
};

KvRadTree *Root(KvScene *scene, KvDefaultInterface *d) {
  if (d->irradianceRoot)
    return d->irradianceRoot;
  if (d->radiosityFileMode == 1) {
    d->irradianceRoot = new KvRadTree(KvVector3(), KvVector3(), 0);
    const char *name = d->radiosityFileName ? d->radiosityFileName : "";
    if (!d->irradianceRoot->Load(name)) {
      KvError warning((std::string("unable to load radiosity file \"") + name + "\"").c_str(),
                      "KvRadiosityReuse()", 0);
      scene->GetErrorHandler()(warning);
    }
    return d->irradianceRoot;
  }
  KvVector3 lo, hi;
  long count = scene->GetSceneObjectCount();
  for (long i = 0; i < count; i++) {
    KvVector3 a, b;
    scene->GetSceneObject(i)->BoundingBox(a, b);
    if (i == 0) {
      lo = a;
      hi = b;
      continue;
    }
    for (int k = 0; k < 3; k++) {
      if (a[k] < lo[k])
        lo[k] = a[k];
      if (b[k] > hi[k])
        hi[k] = b[k];
    }
  }
  lo -= KvVector3(1e-6, 1e-6, 1e-6);
  hi += KvVector3(1e-6, 1e-6, 1e-6);
  d->irradianceRoot = new KvRadTree(lo, hi, 20);
  return d->irradianceRoot;
}

}  // namespace

void KvRadiosityReuse(KvScene *scene, KvVector3 p, KvVector3 n, KvVector3 &E, long channel,
                      long element, double w) {
  E = KvVector3();
  long b;
  if (KvRadiosityReuseNeeded(scene, channel, b))
    KvRadiosityReuseAtDepth(scene, p, n, E, channel, element, w, b);
}

void KvRadiosityReuseAtDepth(KvScene *scene, KvVector3 p, KvVector3 n, KvVector3 &E, long channel,
                             long element, double w, long b) {
  E = KvVector3();
  KvDefaultInterface *d = KvGetDefaultInterface(scene);
  if (!d)
    return;
  double a = scene->GetADCValue(channel);
  double t = d->radiosityThreshold;
  if (a < 1e-8 || a <= t / 2.0)
    return;
  n.Normalize();

  // Reuse radius: a fraction of the view's width at the distance travelled.
  double fov = 1.0, travelled = 1.0;
  scene->GetTAG(channel, d->fovTag, fov);
  scene->GetTAG(channel, d->pixelDTag, travelled);
  double half = fov / 2.0;
  if (!(half >= 0.0))
    half = 0.0;
  if (half > 1.5607963267948965)
    half = 1.5607963267948965;
  double R = 2.0 * d->reuseDistance * travelled * std::tan(half);
  if (d->maxReuseDistance < R)
    R = d->maxReuseDistance;
  if (R < d->minReuseDistance)
    R = d->minReuseDistance;

  KvRadTree *root = Root(scene, d);
  bool evaluation = d->radiosityEvaluation != 0;
  KvPointerArray<KvRadSample *> candidates(32);
  root->Search(p, R, b, a, candidates, evaluation ? 1 : 0);
  long count = candidates.GetSize();
  double aw = a * w;
  if (count > 0) {
    // Per candidate its distance, and its cosine when it passes the normal
    // test (else NaN, which the weighing below skips like a failed test).
    std::vector<double> distancesAndCosines((size_t)(2 * count));
    double *distances = distancesAndCosines.data();
    double *cosines = distances + count;
    Best2 byE1, byE2;
    for (long i = 0; i < count; i++) {
      const KvRadSample *s = candidates[i];
      double c = n.x * s->normal.x + n.y * s->normal.y + n.z * s->normal.z;
      distances[i] = (p - s->position).Length();
      cosines[i] = std::numeric_limits<double>::quiet_NaN();
      if (!(c > 0.0) || !((1.0 - c) * (1.0 - c) * aw * aw <= t))
        continue;
      cosines[i] = c;
      double tilt = (1.0 - c) * (1.0 - c);
      byE1.Offer(i, distances[i] + tilt);
      byE2.Offer(i, distances[i] * (double)s->invRadius + tilt);
    }
    bool reuse = byE2.v1 < 1.0;
    if (reuse && evaluation) {
      // The pre-pass needs two good candidates and the four best to agree.
      double limit = t * t / (aw * aw);
      auto agree = [&](long i, long j) {
        return (candidates[i]->irradiance - candidates[j]->irradiance).SqLength() <= limit;
      };
      long p1 = std::min(byE1.first, byE1.second), q1 = std::max(byE1.first, byE1.second);
      long p2 = std::min(byE2.first, byE2.second), q2 = std::max(byE2.first, byE2.second);
      reuse = byE2.v2 < 1.0 && agree(p1, q1);
      if (reuse) {
        if (p1 == p2)
          reuse = q1 == q2 || (agree(p1, q2) && agree(q1, q2));
        else if (q1 == q2)
          reuse = agree(p1, p2) && agree(q2, p2);
        else
          reuse = agree(p1, p2) && agree(p1, q2) && agree(q1, p2) && agree(q1, q2) && agree(p2, q2);
      }
    }
    if (reuse) {
      double W = 0.0;
      for (long i = 0; i < count; i++) {
        const KvRadSample *s = candidates[i];
        double c = cosines[i];
        if (!(c > 0.0))
          continue;
        double dist = KvFMax(distances[i], 1e-8);
        if (dist > s->radius || dist > R)
          continue;
        double first = KvFMax((double)s->radius / dist - 1.0, 0.0);
        double weight = std::sqrt(first * c * (1.0 - dist / R));
        W += weight;
        E += s->irradiance * weight;
      }
      if (W != 0.0 && W >= aw) {
        E *= 1.0 / W;
        return;
      }
      E = KvVector3();
    }
  }

  // A new sample: fewer rays for deeper bounces and fainter paths.  A path
  // weighs at most as much as a camera ray here: factors above 1 (a "kt"
  // of 5e7) raise its weight without bound, and the rays with it.
  double full = a > 1.0 ? 1.0 : a;
  double m = (double)(d->radiositySamples / (b + 1)) * full;
  if (d->radiositySampling != 0)
    m /= 2.0;
  Estimate g;
  {
    GatherScope scope(scene, d, channel, b);
    g = Gather(scene, p, n, m, t / full, channel, element, d->radiositySampling != 0);
  }
  double r = g.r;
  if (!(r > d->minReuseDistance))
    r = d->minReuseDistance;
  if (r >= d->maxReuseDistance)
    r = d->maxReuseDistance;
  // A radius must stay positive: its inverse weighs every later lookup.
  if (!(r > 1e-8))
    r = 1e-8;
  E = g.E * d->radiosityBrightness;
  KvRadSample s;
  s.position = p;
  s.normal = n;
  s.irradiance = E;
  s.radius = (float)r;
  s.invRadius = (float)(1.0 / r);
  s.depth = b;
  s.weight = (float)a;
  root->Insert(s);
}
