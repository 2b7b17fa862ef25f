// "hyper" interior: the surface where a density pattern crosses a
// threshold, found by a march of fixed steps and refined by bisection, its
// normal from forward differences of the density.
//   "material"  int (material)          none  shades the iso-surface
//   "interior"  int (interior)          none  medium in front of the surface
//   "density"   float or int (pattern)  0.5   threshold, or the density pattern
//   "sampling"  float [int]             50 50 steps per unit, refinement count
//   "caching"   int, vector3, vector3   off   classification grid budget (KiB) and box
#include "interiors/hyper.h"

#include <cmath>
#include <limits>
#include <new>

#include "interiors/interior_params.h"
#include "interiors/ray_march.h"
#include "interiors/volume_sample.h"
#include "materials/material.h"
#include "patterns/framework/pattern.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

// A vector of s's length along v, or zero when v has no length.
KvVector3 Side(const KvVector3 &v, double length) {
  double sq = v.SqLength();
  if (sq != 0.0) {
    double l = std::sqrt(sq);
    if (l > 0.0)
      return v * (length / l);
  }
  return KvVector3(0.0, 0.0, 0.0);
}

KvNode Record(const KvVector3 &from) { return KvVolumeSample(from, from); }

}  // namespace

KvHyperInterior::KvHyperInterior(KvScene *scene)
    : KvInterior(scene),
      material(nullptr),
      interior(nullptr),
      threshold(0.5),
      samplingRate(50),
      refinementCount(50),
      densityPattern(nullptr),
      budget(0),
      caching(0),
      cells(nullptr),
      tolerance(1.0 / 50.0) {}

KvHyperInterior::~KvHyperInterior() { delete[] cells; }

void KvHyperInterior::SetSamples(long rate, long refinement) {
  samplingRate = rate;
  refinementCount = refinement;
  // A count of 0 or less refines nothing (a negative one would never meet
  // its tolerance).
  tolerance = refinement > 0 ? 1.0 / double(refinement) : std::numeric_limits<double>::infinity();
}

void KvHyperInterior::SetCache(long budgetKiB, KvVector3 min, KvVector3 max) {
  budget = budgetKiB;
  cacheMin = min;
  cacheMax = max;
  caching = 1;
}

void KvHyperInterior::Init() {
  delete[] cells;
  cells = nullptr;
  if (!caching || !densityPattern) {
    caching = 0;
    return;
  }
  // Near-cubic cells spending the budget's bytes, never thinner than one
  // search step; computed in doubles, the layout refuses a flat box and a
  // grid beyond KvGridMaxCells.
  KvVector3 d = cacheMax - cacheMin;
  double c = std::cbrt(double(budget) * 1024.0 / (d.x * d.y * d.z));
  double rate = double(samplingRate);
  const double counts[3] = {std::fmin(c * d.x, rate * d.x), std::fmin(c * d.y, rate * d.y),
                            std::fmin(c * d.z, rate * d.z)};
  if (!grid.Layout(cacheMin, cacheMax, counts)) {
    caching = 0;
    return;
  }
  cells = new (std::nothrow) unsigned char[grid.Cells()]();
  if (!cells)
    caching = 0;
}

double KvHyperInterior::F(KvNode &node, const KvVector3 &p) const {
  node.point = p;
  node.geometricPoint = p;
  double v = 1.0;
  if (densityPattern)
    densityPattern->Evaluate(node, 1.0, v);
  return v - threshold;
}

bool KvHyperInterior::Intersect(const KvVector3 &from, const KvVector3 &to, KvNode &node, long) {
  return Search(from, to, node, double(samplingRate));
}

bool KvHyperInterior::Search(const KvVector3 &from, const KvVector3 &to, KvNode &node,
                             double rate) {
  KvVector3 D = to - from;
  long n = KvMarchSteps(D.Length() * rate);
  if (n <= 0)
    return false;
  KvVector3 s = D * (1.0 / n);
  double length = s.Length();
  KvVector3 u = Side(KvVector3(s.z - s.y, s.x - s.z, s.y - s.x), length);
  KvVector3 us;
  KvVector3 w = Side(Cross(u, s, us), length);
  // Its samples, the start and each step's end read, are charged to the
  // budgets; the search keeps its steps once they are spent.
  double f0 = F(node, from);
  KvVector3 p = from;
  for (long i = 0; i < n; i++) {
    KvVector3 q = p + s;
    double f1 = F(node, q);
    if (f1 * f0 <= 0.0) {
      KvChargeMarchSamples(static_cast<unsigned long long>(i + 2));
      Refine(node, p, s, u, w, f0, f1);
      return true;
    }
    p = q;
    f0 = f1;
  }
  KvChargeMarchSamples(static_cast<unsigned long long>(n + 1));
  return false;
}

void KvHyperInterior::Refine(KvNode &node, const KvVector3 &p, const KvVector3 &s,
                             const KvVector3 &u, const KvVector3 &w, double f0, double f1) {
  double lo = 0.0, hi = 1.0, fHi = f1, t = 0.0;
  double sigma = f0 < 0.0 ? -1.0 : 1.0;
  if (hi - lo > tolerance) {
    for (;;) {
      if (std::fabs(fHi) < 1e-8) {
        t = hi;
        break;
      }
      t = 0.5 * (lo + hi);
      double v = F(node, p + s * t);
      if (std::fabs(v) < 1e-8)
        break;
      if ((v < 0.0 ? -1.0 : 1.0) == sigma) {
        lo = t;
      } else {
        hi = t;
        fHi = v;
      }
      if (!(hi - lo > tolerance))
        break;
    }
  }
  KvVector3 x = p + s * t;
  KvVector3 normal(0.0, 0.0, 0.0);
  for (double h = 1.0; h < 1000.0; h *= 2.0) {
    KvVector3 g = s * F(node, x + s * h) + u * F(node, x + u * h) + w * F(node, x + w * h);
    double l = g.Length();
    normal = l != 0.0 ? g * (1.0 / l) : g;
    if (!(normal.SqLength() < 0.5))
      break;
  }
  node.object = nullptr;
  node.material = material;
  node.point = x;
  node.geometricPoint = x;
  node.normal = normal;
  node.geometricNormal = normal;
}

void KvHyperInterior::Shade(KvNode &node, const KvVector3 &from, KvVector3 &out, long channel) {
  // Without a material the surface shows opaque black.
  KvVector3 c(0.0, 0.0, 0.0);
  if (material) {
    double coverage = 1.0;
    material->Light(node, c, coverage, channel);
  }
  if (interior)
    interior->Volume(from, node.point, c, out, channel);
  else
    out = c;
}

void KvHyperInterior::Nested(const KvVector3 &from, const KvVector3 &to, const KvVector3 &in,
                             KvVector3 &out, long channel) {
  if (interior)
    interior->Volume(from, to, in, out, channel);
}

unsigned char KvHyperInterior::Classify(long cell) {
  long i = cell % grid.n[0];
  long j = (cell / grid.n[0]) % grid.n[1];
  long k = cell / (grid.n[0] * grid.n[1]);
  KvNode corner;
  corner.flag = 1;
  int above = 0, below = 0;
  for (int c = 0; c < 8; c++) {
    corner.point =
        cacheMin + KvVector3((i + (c & 1)) * grid.size[0], (j + ((c >> 1) & 1)) * grid.size[1],
                             (k + ((c >> 2) & 1)) * grid.size[2]);
    corner.geometricPoint = corner.point;
    double v = 1.0;
    densityPattern->Evaluate(corner, 1.0, v);
    if (v > threshold)
      above++;
    else
      below++;
  }
  return cells[cell] = above && below ? KvHyperMixed : KvHyperUniform;
}

KvVector3 &KvHyperInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                   long channel) {
  out = in;
  KvVector3 D = to - from;
  double L = D.Length();
  double eps = 1.0 / double(samplingRate);
  double ell = L - eps;
  if (!(ell >= eps))
    return out;
  KvVector3 dir = D * (1.0 / ell);
  KvNode node = Record(from);
  if (!cells) {
    if (scene)
      scene->PathBegin(channel);
    if (Intersect(from + dir * eps, to, node, channel))
      Shade(node, from, out, channel);
    else
      Nested(from, to, in, out, channel);
    if (scene)
      scene->PathEnd(channel);
    return out;
  }
  // The cells' searches together take the steps of one search over the
  // whole segment, at most KvMarchMaxSteps (and two more for each cell):
  // above that the rate is lowered for this crossing, so that many mixed
  // cells along a ray do not each take the ceiling.
  double rate = std::fmin(double(samplingRate), double(KvMarchMaxSteps - 2) / ell);
  bool found = false;
  KvGridWalk(grid, from, dir, ell, [&](long cell, double t, double next) {
    unsigned char state = cells[cell] == KvHyperUnclassified ? Classify(cell) : cells[cell];
    if (state != KvHyperMixed)
      return true;
    if (!Search(from + dir * std::fmax(t, eps), from + dir * std::fmin(next, ell), node, rate))
      return true;
    found = true;
    return false;
  });
  if (scene)
    scene->PathBegin(channel);
  if (found)
    Shade(node, from, out, channel);
  else
    Nested(from, to, in, out, channel);
  if (scene)
    scene->PathEnd(channel);
  return out;
}

KvVector3 &KvHyperInterior::Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                   long channel) {
  KvNode node = Record(from);
  // At most KvMarchMaxSteps samples, or less within a crossing whose light
  // gathering sent the shadow ray (KvShadowMarchLimit).
  long n = KvShadowMarchLimit(KvMarchSteps((to - from).Length() * double(samplingRate)));
  KvVector3 s = n > 0 ? (to - from) * (1.0 / n) : KvVector3(0.0, 0.0, 0.0);
  double f0 = F(node, from);
  out = in;
  for (long k = 1; k < n; k++) {
    double f1 = F(node, from + s * double(k));
    if (f1 * f0 <= 0.0) {
      KvShadowMarchCharge(k + 1);
      out = KvVector3(0.0, 0.0, 0.0);
      return out;
    }
    f0 = f1;
  }
  KvShadowMarchCharge(n > 1 ? n : 1);
  if (scene)
    scene->PathBegin(channel);
  if (interior)
    interior->Shadow(from, to, in, out, channel);
  if (scene)
    scene->PathEnd(channel);
  return out;
}

KvInterior *KvHyperInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvHyperInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvHyperInterior *hyper = new KvHyperInterior(scene);
  long rate = 0;
  while (p.Next()) {
    if (p.Is("material")) {
      if (!p.Has(1, KV_ARG_INT))
        p.WrongType();
      else if (KvMaterial *material = p.TakeMaterial())
        hyper->SetMaterial(material);
    } else if (p.Is("interior")) {
      if (!p.Has(1, KV_ARG_INT)) {
        p.WrongType();
      } else if (KvInterior *nested = p.TakeInterior()) {
        hyper->SetInterior(nested);
      }
    } else if (p.Is("density")) {
      p.ScalarOrPattern([hyper](auto d) { hyper->SetDensity(d); });
    } else if (p.Is("sampling")) {
      // A rate that truncates below 1 would search nothing yet still cast
      // the medium's shadow: it is held at 1 with the warning.
      if (p.Has(1, KV_ARG_FLOAT) && p.Has(2, KV_ARG_INT)) {
        double v = p.Float(1);
        // Only a rate whose truncation a 32-bit long holds is stored.
        if (v > -2147483649.0 && v < 2147483648.0) {
          hyper->SetSamples(p.TruncatedAtLeast(v, 1), p.Int(2));
          p.Accept(2);
        } else {
          p.BadValue(2);
        }
      } else if (p.TakeTruncated(rate)) {
        hyper->SetSamples(p.TruncatedAtLeast(p.Float(1), 1), 50);
      }
    } else if (p.Is("caching")) {
      if (p.Has(1, KV_ARG_INT) && p.Has(2, KV_ARG_VECTOR3) && p.Has(3, KV_ARG_VECTOR3)) {
        hyper->SetCache(p.Int(1), p.Vector3(2), p.Vector3(3));
        p.Accept(3);
      } else {
        p.WrongType();
      }
    } else {
      p.Unknown();
    }
  }
  return hyper;
}

KV_FACTORY_MAKER(KvHyperInteriorFactory, KvInteriorFactory)
