// The direct-light loop of KvIntegrateLight, written once for the loop over
// any integrator (through its virtual interface) and for integrators that
// evaluate a set of lights of one known kind without virtual calls.
#pragma once

#include <cmath>

#include "foundation/arrays.h"
#include "foundation/hash_table.h"
#include "foundation/vector.h"
#include "gi/default_interface.h"
#include "lights/light.h"
#include "lights/light_grid.h"
#include "scene/light_integrator.h"
#include "scene/scene.h"

// Whether a light grid cell holds the light.  The cell's set holds exactly
// the lights of its list, so a short list is searched directly.
inline bool KvCellHolds(const KvPointerArray<KvLight *> &lights, const KvTHashTable<long> &set,
                        KvLight *light) {
  const long n = lights.GetSize();
  if (n <= 8) {
    for (long i = 0; i < n; ++i)
      if (lights[i] == light)
        return true;
    return false;
  }
  long value;
  return set.GetSymbol((long)light, value);
}

// KvColorComparator::Compare without the virtual call: -1 when a is the
// brighter, 0 when both are as bright, else 1.
inline long KvBrightnessOrder(const KvVector3 &a, const KvVector3 &b) {
  double la = a.SqLength();
  double lb = b.SqLength();
  if (la > lb)
    return -1;
  if (la == lb)
    return 0;
  return 1;
}

// Sorts colors[first..last] brightest first, exchanging keys[] in step, by
// the partitions, comparisons and exchanges of KvSortBrightestFirst.
template <class Key>
[[gnu::always_inline]] inline void KvSortBrightestFirstBy(KvVector3 *e, Key *keys, long size,
                                                          long first, long last) {
  auto exchange = [e, keys](long lo, long hi) {
    Key k = keys[lo];
    keys[lo] = keys[hi];
    keys[hi] = k;
    KvVector3 t = e[lo];
    e[lo] = e[hi];
    e[hi] = t;
  };
  if (size == 2 && first == 0 && last == 1) {
    // What the partitioning does with two: it exchanges them unless the
    // second is strictly dimmer or either is NaN.
    if (e[1].SqLength() >= e[0].SqLength())
      exchange(0, 1);
    return;
  }
  KvHoareSort<KvVector3>(
      size, first, last, [e](long i) -> const KvVector3 & { return e[i]; }, KvBrightnessOrder,
      exchange);
}

// The loop over the `setSize` lights of a set.  `source` gives light i
// (`Light(i)`), whether it casts shadows (`Shadows(i)`, read once per loop)
// and its sample with shadow flag f (`Evaluate(i, r, channel, f)`; for a
// light whose estimate, its sample with flag 0, is at hand, the sample with
// flag 1 is asked as `EvaluateTested(i, r, channel, estimate)`); it is
// told of each light the loop will evaluate (`Candidate(i)`, once per loop,
// before the light's first evaluation);
// `position` is the integrator's point, or null when it has none.  The
// working arrays hold room for setSize entries: `lit` light indices,
// `e` estimates and `S` their suffix sums.
template <class Source>
void KvLightLoop(KvScene *scene, long setSize, Source &source, const KvVector3 *position,
                 KvVector3 &sum, long channel, long *lit, KvVector3 *e, double *S) {
  KvDefaultInterface *di = static_cast<KvDefaultInterface *>(scene->GetDefaultSlot());
  const long nc = di->lightingCount;
  long m = 0;
  KvVector3 r;

  // Candidates: every light of the set, or those of the grid cell that holds
  // the integrator's point.
  KvPointerArray<KvLight *> *cellLights = nullptr;
  KvTHashTable<long> *cellSet = nullptr;
  if (position) {
    if (!di->lightGrid)
      KvBuildLightGrid(scene);
    di->lightGrid->Get(*position, &cellLights, &cellSet);
  }
  if (cellLights && cellLights->GetSize() == 0)
    return;
  for (long i = 0; i < setSize; ++i) {
    bool shadowed;
    if (cellLights) {
      if (!KvCellHolds(*cellLights, *cellSet, source.Light(i)))
        continue;
      shadowed = di->shadowsOn && source.Shadows(i);
    } else {
      shadowed = source.Shadows(i);
    }
    source.Candidate(i);
    if (shadowed) {
      lit[m++] = i;
    } else {
      source.Evaluate(i, r, channel, 0);
      sum = sum + r;
    }
  }

  // Few shadow-casting lights: test them all.
  if (m < nc) {
    for (long i = 0; i < m; ++i) {
      source.Evaluate(lit[i], r, channel, 1);
      sum = sum + r;
    }
    return;
  }
  if (m == 0)
    return;

  for (long i = 0; i < m; ++i)
    source.Evaluate(lit[i], e[i], channel, 0);
  if (m == 2) {
    // KvSortBrightestFirstBy's two-entry step and the suffix sums below on
    // the squared lengths worked out once: Length() is the square root of
    // the very sum SqLength() gives.
    double q0 = e[0].SqLength(), q1 = e[1].SqLength();
    if (q1 >= q0) {
      long k = lit[0];
      lit[0] = lit[1];
      lit[1] = k;
      KvVector3 t = e[0];
      e[0] = e[1];
      e[1] = t;
      double q = q0;
      q0 = q1;
      q1 = q;
    }
    S[1] = std::sqrt(q1);
    S[0] = std::sqrt(q0) + S[1];
  } else {
    KvSortBrightestFirstBy(e, lit, m, 0, m - 1);

    // S[i]: estimated light of lights i .. m-1.
    S[m - 1] = e[m - 1].Length();
    for (long i = m - 2; i >= 0; --i)
      S[i] = e[i].Length() + S[i + 1];
  }

  const double k = scene->GetADCValue(channel) * di->lightingAccuracy;
  double acc = 0.0;
  long i = 0;
  for (;; ++i) {
    source.EvaluateTested(lit[i], r, channel, e[i]);
    sum = sum + r;
    if (i == m - 1)
      return;
    acc += r.Length();
    if (i >= nc - 1 && (S[i + 1] < 1.0 - k || k * (acc + S[i + 1]) <= acc))
      break;
  }
  // Every tested light fully shadowed: drop the rest.
  if (acc == 0.0)
    return;
  KvVector3 rest(0.0, 0.0, 0.0);
  for (long j = i + 1; j < m; ++j)
    rest = rest + e[j];
  double estimated = S[0] - S[i + 1];
  double ratio = estimated > 0.0 ? acc / estimated : 1.0;
  if (ratio < 0.0)
    ratio = 0.0;
  if (ratio > 1.0)
    ratio = 1.0;
  sum = sum + rest * ratio;
}
