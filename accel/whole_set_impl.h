// The whole-set answers of a root table (KvCSEADS::WholeSet): a ray's
// nearest hit worked out from the set's elements without the walk
// (WholeNearest), and the misses of rays from a point light told from the
// point's masks and sphere clearances (WholeMissFromPoint).  Each gives the
// walk's own answer or hands the ray back to it; both are shortcuts that
// the switch of foundation/shortcuts.h turns off.
#pragma once

#include "accel/table_walk.h"

#include <cmath>

namespace {

// One axis a ray moves along, for a whole-set hit at distance best: the
// hit's coordinate p, the cell i it lies in and the ray's exit tOut from
// it; true when the coordinate lies in the grid and clear of the cell's
// planes (see WholeNearest).  Without jumps: on random rays each test is a
// coin toss.
template <class Grid>
__attribute__((always_inline)) inline bool WholeAxisCell(const Grid &g, int a, double o, double d,
                                                         double iv, double best, double margin,
                                                         double &p, long &i, double &tOut) {
  const double lo = kv_accel::Comp(g.boxMin, a), size = kv_accel::Comp(g.cellSize, a);
  p = o + d * best;
  const double f = (p - lo) * kv_accel::Comp(g.invCellSize, a);
  const bool inside = (f >= 0.0) & (f < (double)g.counts[a]);
  // Outside the grid the cell is never used (the answer is the walk's); 0
  // keeps the conversion defined.
  i = (long)(inside ? f : 0.0);
  const __m128d t0 = _mm_set_sd((kv_accel::CellPlane(lo, size, i) - o) * iv);
  const __m128d t1 = _mm_set_sd((kv_accel::CellPlane(lo, size, i + 1) - o) * iv);
  // t0 < t1 ? t0 : t1 and t0 < t1 ? t1 : t0, as minsd and maxsd have them.
  const double tIn = _mm_cvtsd_f64(_mm_min_sd(t0, t1));
  tOut = _mm_cvtsd_f64(_mm_max_sd(t1, t0));
  return inside & (best - tIn > margin) & (tOut - best > margin);
}

// The cell of a whole-set hit at distance best along the ray, for rays
// with a zero direction component: false unless the point lies clear
// inside one cell (see WholeNearest); the cell's exit bounds cellEnd.
template <class Grid>
bool WholeCellOf(const Grid &g, const double o[3], const double d[3], const KvVector3 &inv,
                 double best, double margin, double &cellEnd, long at[3]) {
  for (int a = 0; a < 3; ++a) {
    const long r = g.counts[a];
    const double lo = kv_accel::Comp(g.boxMin, a), size = kv_accel::Comp(g.cellSize, a);
    if (d[a] == 0.0) {
      // The walk's own cell on an axis it does not move along.
      if (!(o[a] >= lo && o[a] <= kv_accel::Comp(g.boxMax, a)))
        return false;
      at[a] = kv_accel::CellOf(o[a], lo, size, kv_accel::Comp(g.invCellSize, a), r);
      continue;
    }
    double p, tOut;
    if (!WholeAxisCell(g, a, o[a], d[a], kv_accel::Comp(inv, a), best, margin, p, at[a], tOut))
      return false;
    cellEnd = tOut < cellEnd ? tOut : cellEnd;
  }
  return true;
}

// True when the point p (the ray's point at distance best, worked out as
// o + d * best on each axis) lies inside the box lo..hi clear of its faces
// by more than the rounding of a box entry test: then the entry test of
// the ray into any box holding lo..hi passes with best as its bound, for a
// ray whose every direction component exceeds 1e-300 in size (see
// kv_accel::BoxEntry).  On an axis where the origin lies below the box the
// ray moves up (a ray moving down from below stays below), so it crosses
// the lower face at no more than best as long as p is above that face by
// 5.1 u (|o| + |p|) (u = 2^-53: the rounding of p, of the difference, of
// the inverse and of the product); at the entry distance, no later than
// best, the point on every other axis lies between that axis' near face
// and p, so no face is passed.  Likewise above, and an origin inside the
// box passes at once.  The clearance asked, 1e-14 (|o| + |p|) and 1e-300
// for values near the smallest, is far above that.
inline bool WholeClearInside(const float lo[3], const float hi[3], __m128d p01, __m128d p2,
                             __m128d o01, __m128d o2) {
  const __m128d sign = _mm_set1_pd(-0.0), rel = _mm_set1_pd(1e-14), tiny = _mm_set1_pd(1e-300);
  const __m128d m01 = _mm_add_pd(
      _mm_mul_pd(_mm_add_pd(_mm_andnot_pd(sign, o01), _mm_andnot_pd(sign, p01)), rel), tiny);
  const __m128d m2 = _mm_add_sd(
      _mm_mul_sd(_mm_add_sd(_mm_andnot_pd(sign, o2), _mm_andnot_pd(sign, p2)), rel), tiny);
  const __m128d lo01 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)lo)));
  const __m128d hi01 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)hi)));
  const __m128d lo2 = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(lo + 2));
  const __m128d hi2 = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(hi + 2));
  const __m128d in01 = _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(p01, lo01), m01),
                                  _mm_cmpge_pd(_mm_sub_pd(hi01, p01), m01));
  const __m128d in2 =
      _mm_and_pd(_mm_cmpge_sd(_mm_sub_sd(p2, lo2), m2), _mm_cmpge_sd(_mm_sub_sd(hi2, p2), m2));
  return (_mm_movemask_pd(in01) & 3) == 3 && (_mm_movemask_pd(in2) & 1);
}

// True when the ray's points at 0 and at t both lie inside a whole set's
// ball (KvCSEADS::WholeSet::Ball), and |d|^2 lies in the range the ball
// answers for: the sphere then has no surface point on the ray from
// 0 (at or before tmin) to t, and its own test asked up to t rejects (see
// KvCSEADS::MakeWholeBalls).  Values that are not numbers fail.
// Out of line, and reading the ray where it lies: the ask loop keeps its
// registers for the common elements.
template <class Ball>
__attribute__((noinline)) bool WholeBallHolds(const Ball &b, const KvRay &ray, double t) {
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Both points at once, (o - c) + d * (0, t) on each axis.
  const __m128d at = _mm_set_pd(t, 0.0);
  auto axis = [&](int k) {
    const __m128d v =
        _mm_add_pd(_mm_set1_pd(o[k] - b.centre[k]), _mm_mul_pd(_mm_set1_pd(d[k]), at));
    return _mm_mul_pd(v, v);
  };
  const __m128d s = _mm_add_pd(_mm_add_pd(axis(0), axis(1)), axis(2));
  return (_mm_movemask_pd(_mm_cmple_pd(s, _mm_set1_pd(b.radius2))) == 3) & (a >= b.aLo) &
         (a <= b.aHi);
}

// The most pre-test blocks of a whole set that WholeNearest tests without
// their groups.
constexpr int kWholeBlocksAllTested = 8;

// The steps of WholeNearest (below), each written out where it is called.

// The bits of the set's elements that are the ray's last hit, which the
// walk never asks.  No element of the set is null: a ray without a last
// hit skips none.
template <class Set>
__attribute__((always_inline)) inline unsigned long long WholeSkipped(const Set &ws,
                                                                      const void *skip) {
  unsigned long long skipped = 0;
  if (!skip) {
    // Nothing to leave out.
  } else if (ws.skipSlots) {
    const auto &a = ws.skipSlots[ws.SkipIndex(skip, 0)], &b = ws.skipSlots[ws.SkipIndex(skip, 1)];
    skipped = (a.element == skip ? a.bit : 0ULL) | (b.element == skip ? b.bit : 0ULL);
  } else {
    for (int i = 0; i < ws.count; ++i)
      if (kv_accel::SameElement(ws.objects[i], skip))
        skipped |= 1ULL << i;
  }
  return skipped;
}

// The candidates (live), each with its entry (enter, four to a block): the
// blocks whose joined box passes on in, then their elements that pass (an
// element's box lies in its block's, so the joined box passes whenever one
// of the block's does).  Those whose entry lies beyond in's end are not
// asked (asked holds the others; a live entry is a number).
template <class Set>
__attribute__((always_inline)) inline void WholeCandidates(const Set &ws,
                                                           const kv_accel::ElementRay &er,
                                                           const kv_accel::FloatInterval &in,
                                                           float *enter, unsigned long long &live,
                                                           unsigned long long &asked) {
  // The count is not negative (at most 64): divided unsigned, as a shift.
  const int blocks = (int)(((unsigned)ws.count + 3) / 4);
  auto block = [&](int b) {
    __m128 en, ex;
    const unsigned m = (unsigned)er.Block(ws.blocks + 24 * b, in.lo, in.hi, en, ex);
    _mm_store_ps(enter + 4 * b, en);
    live |= (unsigned long long)m << (4 * b);
    asked |= (unsigned long long)(m & (unsigned)_mm_movemask_ps(_mm_cmple_ps(en, in.hi)))
             << (4 * b);
  };
  // A set of a few blocks tests them all: the loop then runs the same
  // count for every ray, where the blocks that pass vary from ray to ray.
  // A block whose group fails has no element that passes (an element's box
  // lies in its group's), so either way gives the same candidates.
  // Larger sets test the groups first, then the blocks of all that pass in
  // one loop: one loop end per ray to foresee rather than one per group.
  if (blocks <= kWholeBlocksAllTested) {
    for (int b = 0; b < blocks; ++b)
      block(b);
  } else {
    unsigned long long pass = 0;
    for (int gb = 0; 4 * gb < blocks; ++gb)
      pass |= (unsigned long long)er.Block(ws.groups + 24 * gb, in.lo, in.hi) << (4 * gb);
    for (; pass; pass &= pass - 1)
      block(__builtin_ctzll(pass));
  }
}

// The candidates among m whose entry is not beyond bound (a live entry is
// a number).
__attribute__((always_inline)) inline unsigned long long WholeNotBeyond(const float *enter,
                                                                        unsigned long long m,
                                                                        __m128 bound) {
  unsigned long long keep = 0;
  for (unsigned long long rest = m; rest;) {
    const int b = __builtin_ctzll(rest) / 4;
    rest &= ~(15ULL << (4 * b));
    keep |= (unsigned long long)_mm_movemask_ps(_mm_cmple_ps(_mm_load_ps(enter + 4 * b), bound))
            << (4 * b);
  }
  return m & keep;
}

// The two records the set's elements are asked on: cur, the one the next
// element is asked on, made fresh only when an element is asked (a miss
// leaves it as it was), and won, the winner's.  The stores are the
// caller's.
struct WholeRecords {
  KvNode *cur, *won = nullptr;
  bool curFresh = false;
  void *spare;

  WholeRecords(void *a, void *b) : cur(reinterpret_cast<KvNode *>(a)), spare(b) {}
  __attribute__((always_inline)) void Freshen() {
    if (!curFresh) {
      KvFreshNode(cur);
      curFresh = true;
    }
  }
  // cur holds a new winner: it is kept, and the next element is asked on
  // the record the winner before had (or on the spare store).
  __attribute__((always_inline)) void Keep() {
    KvNode *was = won;
    won = cur;
    cur = static_cast<KvNode *>(was ? static_cast<void *>(was) : spare);
  }
};

// Every hit of the ask in the order found, with the running best after it:
// what an element showed (no hit up to the best when its turn came, or its
// hit) is read back from these.
struct WholeHits {
  int count = 0;
  int element[64];
  double at[64], bestAfter[64];

  __attribute__((always_inline)) void Add(int i, double t, double best) {
    element[count] = i;
    at[count] = t;
    bestAfter[count++] = best;
  }
  // Element j's hit (got, HUGE_VAL for none), and the bound up to which it
  // has shown no hit (upTo): the best when its turn came, after every hit
  // of the elements above it.
  __attribute__((always_inline)) void Shown(int j, double tmax, double &got, double &upTo) const {
    got = HUGE_VAL;
    upTo = tmax;
    for (int h = 0; h < count; ++h) {
      if (element[h] > j)
        upTo = bestAfter[h];
      else if (element[h] == j)
        got = at[h];
    }
  }
};

// Asks the elements of asked on [tmin, best], from the last element down:
// the elements whose boxes reach across the table (a sphere round the
// scene, a floor) come first in the set and are asked last, when the
// running best may already rule them out.  Leaves the least hit in best
// (its element in winner, -1 for none, and its record in rec.won), the
// least of the other hits in second, and every hit in hits.
template <class Set>
__attribute__((always_inline)) inline void WholeAskAll(const Set &ws, const KvRay &ray, double tmin,
                                                       const float *enter, unsigned long long asked,
                                                       WholeRecords &rec, WholeHits &hits,
                                                       double &best, double &second, int &winner) {
  for (unsigned long long m = asked; m;) {
    const int i = 63 - __builtin_clzll(m);
    m &= ~(1ULL << i);
    // A ball that holds the ray up to the running best: a miss.
    if (__builtin_expect(ws.ballMask >> i & 1, 0) && WholeBallHolds(ws.balls[i], ray, best))
      continue;
    rec.Freshen();
    if (!KvMeet(ws.objects[i], ray, *rec.cur, tmin, best))
      continue;
    const double t = rec.cur->distance;
    rec.curFresh = false;
    if (winner < 0 || t < best) {
      if (winner >= 0)
        second = best < second ? best : second;
      rec.Keep();
      winner = i;
      best = t;
      m = WholeNotBeyond(enter, m, kv_accel::FloatInterval(tmin, best).hi);
    } else {
      second = t < second ? t : second;
    }
    hits.Add(i, t, best);
  }
}

// Where a whole-set hit lies in its cell: the ray's point at the hit (p01,
// p2, for the faces' test), wide when every direction component exceeds
// kTinyComponent in size, and the clearance asked of the cell's planes
// (margin).  The cell itself and the ray's end in it are kept apart, as
// WholeCellOf writes them.
struct WholeHitPoint {
  double margin;
  __m128d p01 = _mm_setzero_pd(), p2 = _mm_setzero_pd();
  bool wide = false;
};

// The cell of the hit at best, for a ray that moves along every axis
// (nearly every ray): the values of WholeCellOf, with the tests joined into
// one jump at the end (each is a coin toss on its own); false unless the
// point lies clear inside one cell.
template <class Grid>
__attribute__((always_inline)) inline bool WholeMovingCell(const Grid &g, const double o[3],
                                                           const double d[3], const KvVector3 &inv,
                                                           double best, WholeHitPoint &c,
                                                           double &cellEnd, long at[3]) {
  const __m128d r01 = _mm_set_pd((double)g.counts[1], (double)g.counts[0]);
  double reach = best;
  // The reach's products for x and y as a pair, added in x, y, z order.
  const __m128d span01 = _mm_mul_pd(_mm_mul_pd(r01, _mm_loadu_pd(&g.cellSize.x)),
                                    _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_set_pd(inv.y, inv.x)));
  reach += _mm_cvtsd_f64(span01);
  reach += _mm_cvtsd_f64(_mm_unpackhi_pd(span01, span01));
  reach += (double)g.counts[2] * g.cellSize.z * std::fabs(inv.z);
  const double margin = 1e-9 * reach;
  c.margin = margin;
  // WholeAxisCell on x and y as a pair, each lane its operations in its
  // order.  The cell index lies below the axis's cell count (the table holds
  // the product of the counts in cells, so each is far below 2^31):
  // truncated to 32 bits it is the long
  // WholeAxisCell takes, and it converts back to a double exactly.
  const __m128d bestPair = _mm_set1_pd(best), marginPair = _mm_set1_pd(margin);
  const __m128d lo01 = _mm_loadu_pd(&g.boxMin.x), size01 = _mm_loadu_pd(&g.cellSize.x);
  const __m128d o01 = _mm_set_pd(o[1], o[0]), iv01 = _mm_set_pd(inv.y, inv.x);
  const __m128d p01 = _mm_add_pd(o01, _mm_mul_pd(_mm_set_pd(d[1], d[0]), bestPair));
  const __m128d f01 = _mm_mul_pd(_mm_sub_pd(p01, lo01), _mm_loadu_pd(&g.invCellSize.x));
  const __m128d in01 = _mm_and_pd(_mm_cmpge_pd(f01, _mm_setzero_pd()), _mm_cmplt_pd(f01, r01));
  const __m128i i01 = _mm_cvttpd_epi32(_mm_and_pd(in01, f01));
  const __m128d c0 = _mm_cvtepi32_pd(i01),
                c1 = _mm_cvtepi32_pd(_mm_add_epi32(i01, _mm_set1_epi32(1)));
  const __m128d t0 = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(size01, c0), lo01), o01), iv01);
  const __m128d t1 = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(size01, c1), lo01), o01), iv01);
  const __m128d tIn01 = _mm_min_pd(t0, t1), tOut01 = _mm_max_pd(t1, t0);
  const __m128d clear01 =
      _mm_and_pd(in01, _mm_and_pd(_mm_cmpgt_pd(_mm_sub_pd(bestPair, tIn01), marginPair),
                                  _mm_cmpgt_pd(_mm_sub_pd(tOut01, bestPair), marginPair)));
  at[0] = _mm_cvtsi128_si32(i01);
  at[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(i01, 1));
  double pz, tOutZ;
  const bool clearZ = WholeAxisCell(g, 2, o[2], d[2], inv.z, best, margin, pz, at[2], tOutZ);
  cellEnd = _mm_cvtsd_f64(_mm_min_sd(tOut01, _mm_set_sd(cellEnd)));
  cellEnd = _mm_cvtsd_f64(_mm_min_sd(_mm_unpackhi_pd(tOut01, tOut01), _mm_set_sd(cellEnd)));
  cellEnd = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(tOutZ), _mm_set_sd(cellEnd)));
  if (!((_mm_movemask_pd(clear01) == 3) & clearZ))
    return false;
  c.p01 = p01;
  c.p2 = _mm_set_sd(pz);
  c.wide = (std::fabs(d[0]) > kv_accel::kTinyComponent) &
           (std::fabs(d[1]) > kv_accel::kTinyComponent) &
           (std::fabs(d[2]) > kv_accel::kTinyComponent);
  return true;
}

// The cell of the hit at best (at), the ray's end in it (cellEnd, which
// comes in as tmax) and where the hit lies (c); false unless the hit's
// point lies in one cell clear of its planes by the margin (1e-9 of the
// ray's reach in the grid).
template <class Grid>
__attribute__((always_inline)) inline bool WholeCellOfHit(const Grid &g, const double o[3],
                                                          const double d[3], const KvVector3 &inv,
                                                          double best, WholeHitPoint &c,
                                                          double &cellEnd, long at[3]) {
  if (d[0] != 0.0 && d[1] != 0.0 && d[2] != 0.0)
    return WholeMovingCell(g, o, d, inv, best, c, cellEnd, at);
  double reach = best;
  for (int a = 0; a < 3; ++a)
    if (d[a] != 0.0)
      reach +=
          (double)g.counts[a] * kv_accel::Comp(g.cellSize, a) * std::fabs(kv_accel::Comp(inv, a));
  c.margin = 1e-9 * reach;
  return WholeCellOf(g, o, d, inv, best, c.margin, cellEnd, at);
}

// Whether the box tests on the way to the winner in its cell (the route's
// steps from s on) all pass with best as their bound: at once when the
// hit's point lies clear inside where they all overlap, otherwise each as
// the walk tests it.  Leaves s at the route's first element.
template <class Route, class Step>
__attribute__((always_inline)) inline bool WholeGatesPass(const Route &way, const Step *steps,
                                                          const Step *&s, const WholeHitPoint &c,
                                                          const KvRay &ray, const double o[3],
                                                          const KvVector3 &inv, double best) {
  s = steps + way.elements;
  if (c.wide &&
      WholeClearInside(way.lo, way.hi, c.p01, c.p2, _mm_set_pd(o[1], o[0]), _mm_set_sd(o[2])))
    return true;
  kv_accel::BoxRay box;
  box.Set(ray, inv);
  for (s = steps + way.first; s->box; ++s)
    if (kv_accel::BoxEntry(s->box, s->box + 3, box, best) < 0.0)
      return false;
  return true;
}

// Whether the elements the walk asks in the winner's cell before it (the
// route's elements from s on) leave its record alone: each live one has no
// hit up to the cell's end (cellBound), shown by the ask (hits) or asked
// here up to it.
template <class Set, class Step>
__attribute__((always_inline)) inline bool WholeCellKeepsClear(
    const Set &ws, const Step *s, unsigned long long live, const WholeHits &hits, WholeRecords &rec,
    const KvRay &ray, double tmin, double tmax, double cellBound) {
  for (; s->element >= 0; ++s) {
    const int j = s->element;
    if (!(live >> j & 1))
      continue;
    double got, upTo;
    hits.Shown(j, tmax, got, upTo);
    if (got <= cellBound)
      return false;
    if (upTo < cellBound &&
        !((ws.ballMask >> j & 1) && WholeBallHolds(ws.balls[j], ray, cellBound))) {
      rec.Freshen();
      if (KvMeet(ws.objects[j], ray, *rec.cur, tmin, cellBound))
        return false;
    }
  }
  return true;
}

// The nearest hit of a ray through a root table with a whole set (see
// KvCSEADS::WholeSet), worked out from the set's elements without the
// walk; -1 when the walk must answer.
//
// Why the answer is the walk's, to the last bit of the record:
// - Each element reports the first of a fixed set of distances that lies
//   in its interval, with a record filled from that distance alone
//   (KvObject::FirstHitFields).  Asked on [tmin, L] it gives its first
//   hit h >= tmin; on any interval within [tmin, L] it reports nothing
//   before h, and on one that holds h, h itself in the same bits.
// - The walk asks an element only when its pre-test passes on a part of
//   [tmin, tmax], with the table's element ray; an element's pre-test box
//   here joins its boxes of every cell, and the pre-test can only fail on
//   a narrower interval.  No element passing on [tmin, tmax] (the ray's
//   last hit left out, which the walk never asks): the walk finds nothing.
//   Likewise an element whose entry lies beyond the running best has no
//   hit up to it.  Every other element is asked here on [tmin, best].
// - The least hit t found so far is the walk's answer when no other
//   element reports t too (a tie: the walk's order decides, so the walk
//   answers), when the ray's point at t lies clear inside one cell (the
//   planes' crossings at least 1e-9 of the ray's reach in the grid away:
//   far beyond the rounding of the walk's own crossings, so the walk takes
//   that cell with t inside its interval), when that cell holds the
//   element, and when its box tests on the way to the element (the cell's,
//   its inner nodes', its node's, which the walk asks with a bound of t or
//   more) pass with t itself.  The walk then reaches the cell (any hit
//   before it would be an element's hit before t), asks the element on an
//   interval holding t and reports t from it (any element asked there
//   reports t or later: a report before t is a hit before t).
// - The walk fills one record per element node, asking its elements in
//   order; one asked before ours that hits leaves its fields in the
//   record, and ours overwrites only those it writes.  So none of those
//   that write a field ours does not may hit in the cell: each that passed
//   the pre-test has shown here that it has no hit up to the cell's end,
//   or is asked up to it; a hit sends the ray to the walk.
template <class T, class Grid>
long WholeNearest(const Grid &g, const KvRay &ray, const KvVector3 &inv, KvNode &node, double tmin,
                  double tmax) {
  const auto &ws = g.whole;
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  if (!(tmin >= 0.0) || !(tmin <= tmax) || (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0))
    return -1;
  kv_accel::ElementRay er;
  er.Set(ray, &inv.x, g.tableCentre, g.tableHalfExtent);
  if (!er.on)
    return -1;
  const kv_accel::FloatInterval in(tmin, tmax);
  const unsigned long long skipped = WholeSkipped(ws, ray.lastHit);
  alignas(16) float enter[64];
  unsigned long long live = 0, asked = 0;
  WholeCandidates(ws, er, in, enter, live, asked);
  live &= ~skipped;
  asked &= live;
  if (!live)
    return 0;
  alignas(KvNode) unsigned char storeA[sizeof(KvNode)], storeB[sizeof(KvNode)];
  WholeRecords rec(storeA, storeB);
  WholeHits hits;
  double best = tmax, second = HUGE_VAL;
  int winner = -1;
  WholeAskAll(ws, ray, tmin, enter, asked, rec, hits, best, second, winner);
  if (winner < 0)
    return 0;
  if (!(second > best))
    return -1;
  WholeHitPoint c;
  double cellEnd = tmax;
  long at[3];
  if (!WholeCellOfHit(g, o, d, inv, best, c, cellEnd, at))
    return -1;
  const long slot = at[0] + at[1] * g.counts[0] + at[2] * g.planeSize;
  if (g.cellKind[slot] == Grid::kCellEmpty)
    return -1;
  const int route = ws.paths[(long)g.cellIndex[slot] * ws.count + winner];
  if (route < 0)
    return -1;
  const auto &way = ws.routes[route];
  const double cellBound = cellEnd + c.margin < tmax ? cellEnd + c.margin : tmax;
  const auto *s = ws.steps;
  if (!WholeGatesPass(way, ws.steps, s, c, ray, o, inv, best))
    return -1;
  if (!WholeCellKeepsClear(ws, s, live, hits, rec, ray, tmin, tmax, cellBound))
    return -1;
  KvCopyNodeBytes(&node, *rec.won);
  return 1;
}

// The most elements WholeMissFromPoint tests on its own.
constexpr int kPointElementsTested = 3;

// True when the ray's points from 0 to tmax all lie farther from sphere i
// of the whole set than its radius and clearance, so that its own test
// rejects (see KvCSEADS::MakeWholeClears); the ray leaves from point p and
// its direction is a unit vector (|d|^2 within 1e-14 of 1).  With w the
// point less the centre, the point at t lies |w|^2 + t (2 w.d + t) from
// it, up to t^2 (|d|^2 - 1) and the rounding of the terms: far below the
// clearance for a sphere that has one from p.  Nearest at t = -w.d, held
// within [0, tmax].
template <class Point>
inline bool WholeClearOf(const Point &p, int i, const double d[3], double tmax) {
  const auto &q = p.clears[i];
  const double wd = q.from[0] * d[0] + q.from[1] * d[1] + q.from[2] * d[2];
  const double t = -wd > 0.0 ? (-wd < tmax ? -wd : tmax) : 0.0;
  return q.from2 + t * (2.0 * wd + t) > q.reach2;
}

// True when a ray leaving from one of the whole set's points (see
// KvCSEADS::PointOf) has no hit on [tmin, tmax]; false when the set's full
// answer is needed.  The ray's end, origin + direction * tmax, lies in a
// cell of one of the set's lattices, whose mask for the point holds every
// element whose pre-test box the ray could pass
// (KvCSEADS::WorkOutPointMask): the ray's origin is the point, well within
// the pre-test's reach, and every
// direction component lies in 1e-6..1e6, so the pre-test is the one the
// mask was made for.  The walk asks no other element, and an element that
// reports no hit on [tmin, tmax] reports none on any interval within it
// (see WholeNearest).  So when each of the few elements of the mask misses
// on [tmin, tmax] (or the ray keeps clear of its sphere, see WholeClearOf,
// or its ball holds the ray, see WholeBallHolds), the walk finds nothing.
template <class T, class Grid>
bool WholeMissFromPoint(Grid &g, const KvRay &ray, double tmin, double tmax) {
  const auto &ws = g.whole;
  if (!(tmin >= 0.0) || !(tmin <= tmax))
    return false;
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  for (int a = 0; a < 3; ++a)
    if (!(std::fabs(d[a]) >= 1e-6 && std::fabs(d[a]) <= 1e6))
      return false;
  // The lattice is laid out with the first point.
  if (!ws.latticeMade && !g.PointOf(ray.origin))
    return false;
  // The ray's cell in the first lattice that holds its end.
  const double end[3] = {ray.origin.x + d[0] * tmax, ray.origin.y + d[1] * tmax,
                         ray.origin.z + d[2] * tmax};
  auto cellIn = [&](int k) {
    int cell = 0;
    for (int a = 2; a >= 0; --a) {
      const double f = (end[a] - ws.latticeLo[k][a]) * ws.latticeInverse[k][a];
      if (!(f >= 0.0 && f < (double)ws.kPointLattice))
        return -1;
      cell = cell * ws.kPointLattice + (int)f;
    }
    return cell + k * ws.kPointCells;
  };
  int cell = cellIn(0);
  if (cell < 0)
    cell = cellIn(1);
  if (cell < 0)
    return false;
  const auto *p = g.PointOf(ray.origin);
  if (!p)
    return false;
  const unsigned long long mask = g.PointMask(*p, cell);
  if (__builtin_popcountll(mask) > kPointElementsTested)
    return false;
  // The spheres the ray keeps clear of need no test.
  unsigned long long asked = mask;
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if ((mask & p->clearMask) && std::fabs(dd - 1.0) <= 1e-14) {
    for (unsigned long long m = mask & p->clearMask; m; m &= m - 1) {
      const int i = __builtin_ctzll(m);
      if (WholeClearOf(*p, i, d, tmax))
        asked &= ~(1ULL << i);
    }
    if (!asked)
      return true;
  }
  KvFreshNodeStore fresh;
  for (unsigned long long m = asked; m; m &= m - 1) {
    const int i = __builtin_ctzll(m);
    if ((ws.ballMask >> i & 1) && WholeBallHolds(ws.balls[i], ray, tmax))
      continue;
    if (KvMeet(ws.objects[i], ray, fresh.Node(), tmin, tmax)) {
      // A cell with rays that meet something (a shadow falls there) sends
      // its rays the usual way from now on, without this work first.
      g.GiveUpPointCell(*p, cell);
      return false;
    }
  }
  return true;
}
}  // namespace
