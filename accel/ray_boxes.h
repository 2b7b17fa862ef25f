// Box tests of the grid walk worked out with SSE2 on values packed once per
// ray: the cluster box entry test (the same operations, hence the same
// results, as the scalar KvClusterTree::BoxEntry), and a single-precision
// pre-test of four element boxes at a time that rejects only elements the
// ray cannot hit within its interval.
#pragma once

#include "foundation/vector.h"
#include "scene/ray.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>

namespace kv_accel {

// (x, y) of a vector, read as two halves: the vector has often just been
// stored component by component, and one paired read of two separate
// stores waits for both to reach the cache.
// (The empty statement keeps the compiler from joining the two reads.)
inline __m128d Pair(const KvVector3 &v) {
  const __m128d x = _mm_load_sd(&v.x);
  __m128d y = _mm_load_sd(&v.y);
  __asm__("" : "+x"(y));
  return _mm_unpacklo_pd(x, y);
}

// The ray as the cluster box entry test reads it, packed once per ray by
// pairs of axes, (x, y) and (z, z): origin, direction, the inverse direction
// the walk uses, the masks of negative and positive components and of the
// components that take part in a crossing (|d| not at or below 1e-300, as
// kv_accel::kTinyComponent has it).
struct BoxRay {
  __m128d o01, o2, d01, d2, inv01, inv2;
  __m128d neg01, neg2, pos01, pos2, wide01, wide2;

  void Set(const KvRay &ray, const KvVector3 &invDir) {
    const KvVector3 &o = ray.origin, &d = ray.direction;
    // Pairs read as two halves (see Pair).
    o01 = Pair(o);
    o2 = _mm_set1_pd(o.z);
    d01 = Pair(d);
    d2 = _mm_set1_pd(d.z);
    inv01 = _mm_set_pd(invDir.y, invDir.x);
    inv2 = _mm_set1_pd(invDir.z);
    const __m128d zero = _mm_setzero_pd();
    neg01 = _mm_cmplt_pd(d01, zero);
    neg2 = _mm_cmplt_pd(d2, zero);
    pos01 = _mm_cmpgt_pd(d01, zero);
    pos2 = _mm_cmpgt_pd(d2, zero);
    const __m128d sign = _mm_set1_pd(-0.0), tiny = _mm_set1_pd(1e-300);
    // Not (|d| <= 1e-300): a component that is not a number takes part.
    wide01 = _mm_cmpnle_pd(_mm_andnot_pd(sign, d01), tiny);
    wide2 = _mm_cmpnle_pd(_mm_andnot_pd(sign, d2), tiny);
  }
};

// Lane masks of the three axes as bits 0 (x), 1 (y) and 2 (z).
inline int AxisBits(__m128d m01, __m128d m2) {
  return _mm_movemask_pd(m01) | ((_mm_movemask_pd(m2) & 1) << 2);
}

// Entry test of a ray into a float box: -1 missed, 0 origin inside, else
// the entry distance.  For every input (origins or directions that are not
// numbers, zero or tiny components) it gives what the axis-by-axis scalar
// test gives: each lane does the scalar test's operations in its order.
inline __attribute__((always_inline)) double BoxEntry(const float *boxMin, const float *boxMax,
                                                      const BoxRay &r, double tmax) {
  const __m128d lo01 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)boxMin)));
  const __m128d lo2 = _mm_cvtps_pd(_mm_load_ss(boxMin + 2));
  const __m128d hi01 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)boxMax)));
  const __m128d hi2 = _mm_cvtps_pd(_mm_load_ss(boxMax + 2));
  // Below the slab; above it (and not below).
  const __m128d below01 = _mm_cmplt_pd(r.o01, lo01), below2 = _mm_cmplt_pd(r.o2, lo2);
  const __m128d above01 = _mm_andnot_pd(below01, _mm_cmpgt_pd(r.o01, hi01));
  const __m128d above2 = _mm_andnot_pd(below2, _mm_cmpgt_pd(r.o2, hi2));
  // Outside a slab and moving away from it: a miss.
  const __m128d away01 = _mm_or_pd(_mm_and_pd(below01, r.neg01), _mm_and_pd(above01, r.pos01));
  const __m128d away2 = _mm_or_pd(_mm_and_pd(below2, r.neg2), _mm_and_pd(above2, r.pos2));
  if (AxisBits(away01, away2))
    return -1.0;
  const __m128d out01 = _mm_or_pd(below01, above01), out2 = _mm_or_pd(below2, above2);
  if (!AxisBits(out01, out2))
    return 0.0;
  // The plane of the slab's near face, the distance to it, -1 where the
  // axis does not cross.
  const __m128d plane01 = _mm_or_pd(_mm_and_pd(below01, lo01), _mm_andnot_pd(below01, hi01));
  const __m128d plane2 = _mm_or_pd(_mm_and_pd(below2, lo2), _mm_andnot_pd(below2, hi2));
  const __m128d t01 = _mm_mul_pd(_mm_sub_pd(plane01, r.o01), r.inv01);
  const __m128d t2 = _mm_mul_pd(_mm_sub_pd(plane2, r.o2), r.inv2);
  const __m128d cross01 = _mm_and_pd(out01, r.wide01), cross2 = _mm_and_pd(out2, r.wide2);
  const __m128d none = _mm_set1_pd(-1.0);
  const __m128d entry01 = _mm_or_pd(_mm_and_pd(cross01, t01), _mm_andnot_pd(cross01, none));
  const __m128d entry2 = _mm_or_pd(_mm_and_pd(cross2, t2), _mm_andnot_pd(cross2, none));
  // The latest entry; ties go to the earlier axis.  Picked without jumps
  // (which axis a ray enters by is a coin toss): e1 when above e0, as maxsd
  // gives it, then e2 when above that.
  const __m128d e1 = _mm_unpackhi_pd(entry01, entry01);
  const __m128d e01 = _mm_max_sd(e1, entry01);
  const int axis01 = _mm_comigt_sd(e1, entry01);
  const int axis = _mm_comigt_sd(entry2, e01) ? 2 : axis01;
  const double e = _mm_cvtsd_f64(_mm_max_sd(entry2, e01));
  // At the entry, every other axis the origin is outside of must not have
  // been passed already.  (Worked out for an entry outside the interval
  // as well, which then misses all the same.)
  const __m128d ev = _mm_set1_pd(e);
  const __m128d c01 = _mm_add_pd(_mm_mul_pd(ev, r.d01), r.o01);
  const __m128d c2 = _mm_add_pd(_mm_mul_pd(ev, r.d2), r.o2);
  const __m128d beyond01 = _mm_or_pd(_mm_and_pd(above01, _mm_cmplt_pd(c01, lo01)),
                                     _mm_and_pd(below01, _mm_cmpgt_pd(c01, hi01)));
  const __m128d beyond2 = _mm_or_pd(_mm_and_pd(above2, _mm_cmplt_pd(c2, lo2)),
                                    _mm_and_pd(below2, _mm_cmpgt_pd(c2, hi2)));
  const bool missed =
      (e < 0.0) | (e > tmax) | ((AxisBits(beyond01, beyond2) & ~(1 << axis)) != 0);
  return missed ? -1.0 : e;
}

// ---- element box pre-test ----
//
// The element boxes of one grid's table are kept in single precision,
// relative to the grid's centre c, in blocks of four: x minima, x maxima,
// y minima, y maxima, z minima, z maxima (24 floats, 16-byte aligned).
// Unused lanes hold an empty box (+inf, -inf), which never passes.
//
// Each box is the element's own box widened by
//   P = 1e-4 E + 1e-3 S + 1e-6 B + 1e-9 C
// (E the grid's half extent, S the box's largest extent, B its largest
// coordinate relative to c, C the largest coordinate of c) and rounded
// outwards.  The test works out, per axis, the distances to the near and
// far planes as (plane - o') * (1 / d) with o' = o - c, all in single
// precision: each is the exact value for planes moved by at most
// u |o'| (u = 2^-24, from rounding o') times a factor within 3.01 u of 1.
// A hit the element reports at t in [tmin, tmax] whose point lies within e
// of the element's box is therefore kept as long as
//   P >= e + 4.03 u |o'| + 3.02 u (B + e),
// which holds for rays with |o'| <= 64 E (4.03 u 64 E < 1.6e-5 E) and any
// e below 8e-5 E + 1e-3 S + 8e-7 B + 1e-9 C: far above the rounding of an
// element's own test (about 1e-15 of its coordinates and of |o|), so every
// hit the element would report is still asked for.  The interval bounds
// are rounded outwards to floats.  Rays the analysis does not cover (not
// finite, a direction component that is neither 0 nor within 1e-6..1e6 in
// size, an origin farther than 64 E from c) are not pre-tested; neither
// are grids whose E is outside 1e-20..1e30 or whose C is above 1e30, nor
// elements whose box is not finite, inverted or beyond 1e30 (stored as an
// infinite box, which always passes).  A direction component of 0 uses an
// infinite inverse: the origin's side of the slab then decides, as the
// element's own test sees it.

const double kPreTestOriginReach = 64.0;

// Padding of an element box (see above).
inline double PreTestPad(double gridHalfExtent, double largestExtent, double largestOffset,
                         double centreSize) {
  return 1e-4 * gridHalfExtent + 1e-3 * largestExtent + 1e-6 * largestOffset + 1e-9 * centreSize;
}

inline bool PreTestGrid(double gridHalfExtent, double centreSize) {
  return gridHalfExtent >= 1e-20 && gridHalfExtent <= 1e30 && centreSize <= 1e30;
}

// Writes lane `lane` of a block: the element box lo..hi widened and
// relative to the centre c; an unusable box (a bound that is not a number,
// an inverted box, one reaching beyond 1e30) becomes infinite.  Each bound
// is moved out by a further 2^-20 of its size (and 1e-38) before it is
// rounded to the nearest float, which keeps the float outside the double
// bound.  Worked out two axes at a time: each lane does the per-axis
// operations in their order, and the extent and offset are taken over the
// axes one after another.
inline void PreTestStore(float *block, int lane, const KvVector3 &lo, const KvVector3 &hi,
                         const double c[3], double gridHalfExtent, double centreSize) {
  const __m128d c01 = _mm_loadu_pd(c), c2 = _mm_load_sd(c + 2);
  const __m128d l01 = _mm_sub_pd(_mm_loadu_pd(&lo.x), c01),
                h01 = _mm_sub_pd(_mm_loadu_pd(&hi.x), c01);
  const __m128d l2 = _mm_sub_sd(_mm_load_sd(&lo.z), c2), h2 = _mm_sub_sd(_mm_load_sd(&hi.z), c2);
  const __m128d big = _mm_set1_pd(1e30), nbig = _mm_set1_pd(-1e30);
  const __m128d ok01 = _mm_and_pd(_mm_and_pd(_mm_cmple_pd(l01, h01), _mm_cmpge_pd(l01, nbig)),
                                  _mm_cmple_pd(h01, big));
  const __m128d ok2 =
      _mm_and_pd(_mm_and_pd(_mm_cmple_pd(l2, h2), _mm_cmpge_pd(l2, nbig)), _mm_cmple_pd(h2, big));
  if ((_mm_movemask_pd(ok01) & 3) != 3 || !(_mm_movemask_pd(ok2) & 1)) {
    for (int a = 0; a < 3; ++a) {
      block[8 * a + lane] = -HUGE_VALF;
      block[8 * a + 4 + lane] = HUGE_VALF;
    }
    return;
  }
  const __m128d sign = _mm_set1_pd(-0.0);
  alignas(16) double e[4], m[4];
  _mm_store_pd(e, _mm_sub_pd(h01, l01));
  _mm_store_pd(e + 2, _mm_sub_sd(h2, l2));
  _mm_store_pd(m, _mm_max_pd(_mm_xor_pd(l01, sign), h01));
  _mm_store_pd(m + 2, _mm_max_sd(_mm_xor_pd(l2, sign), h2));
  double extent = 0.0, offset = 0.0;
  for (int a = 0; a < 3; ++a) {
    extent = e[a] > extent ? e[a] : extent;
    offset = m[a] > offset ? m[a] : offset;
  }
  const __m128d pad = _mm_set1_pd(PreTestPad(gridHalfExtent, extent, offset, centreSize));
  const __m128d rel = _mm_set1_pd(1.0 / 1048576.0), tiny = _mm_set1_pd(1e-38);
  auto down = [&](__m128d l) {
    const __m128d v = _mm_sub_pd(l, pad);
    return _mm_cvtpd_ps(_mm_sub_pd(_mm_sub_pd(v, _mm_mul_pd(_mm_andnot_pd(sign, v), rel)), tiny));
  };
  auto up = [&](__m128d h) {
    const __m128d v = _mm_add_pd(h, pad);
    return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(v, _mm_mul_pd(_mm_andnot_pd(sign, v), rel)), tiny));
  };
  alignas(16) float lf[4], hf[4], lz[4], hz[4];
  _mm_store_ps(lf, down(l01));
  _mm_store_ps(hf, up(h01));
  _mm_store_ps(lz, down(l2));
  _mm_store_ps(hz, up(h2));
  block[lane] = lf[0];
  block[8 + lane] = lf[1];
  block[16 + lane] = lz[0];
  block[4 + lane] = hf[0];
  block[12 + lane] = hf[1];
  block[20 + lane] = hz[0];
}

inline void PreTestEmptyLane(float *block, int lane) {
  for (int a = 0; a < 3; ++a) {
    block[8 * a + lane] = HUGE_VALF;
    block[8 * a + 4 + lane] = -HUGE_VALF;
  }
}

// Where a ray's near and far planes of each axis lie in a block, in bytes
// from its start, for each choice of the direction's signs (bit a set:
// d[a] < 0, the near plane is the maximum).
struct PlaneOffsets {
  long nearOffset[3];
  long farOffset[3];
};
struct PlaneOffsetTable {
  PlaneOffsets at[8];
};
constexpr PlaneOffsetTable MakePlaneOffsets() {
  PlaneOffsetTable t{};
  for (int signs = 0; signs < 8; ++signs)
    for (int a = 0; a < 3; ++a) {
      const int below = (signs >> a & 1) ? 4 : 0;
      t.at[signs].nearOffset[a] = (long)sizeof(float) * (8 * a + below);
      t.at[signs].farOffset[a] = (long)sizeof(float) * (8 * a + 4 - below);
    }
  return t;
}
inline constexpr PlaneOffsetTable kPlaneOffsets = MakePlaneOffsets();

// The ray as the pre-test of one grid's element boxes reads it.
struct ElementRay {
  __m128 o[3];
  __m128 inv[3];
  PlaneOffsets planes;
  bool on = false;

  void Set(const KvRay &ray, const double c[3], double gridHalfExtent) {
    double inverse[3];
    for (int a = 0; a < 3; ++a) {
      const double d = (&ray.direction.x)[a];
      inverse[a] = d != 0.0 ? 1.0 / d : 0.0;
    }
    Set(ray, inverse, c, gridHalfExtent);
  }

  // The same with the ray's inverse direction at hand: where the test is
  // used (no component below 1e-6 but zero), it is 1 / d, as worked out for
  // the walk; a zero component's entry is not read.
  void Set(const KvRay &ray, const double inverse[3], const double c[3], double gridHalfExtent) {
    on = false;
    const double reach = kPreTestOriginReach * gridHalfExtent;
    // The planes by the signs of the direction (bit a: d[a] < 0), taken
    // from a table made once; the components read one by one (see Pair).
    int below = 0;
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      const double d = (&ray.direction.x)[a], rel = (&ray.origin.x)[a] - c[a];
      // Also false for values that are not numbers.
      if (!(std::fabs(rel) <= reach))
        return;
      const double m = std::fabs(d);
      if (m != 0.0 && !(m >= 1e-6 && m <= 1e6))
        return;
      o[a] = _mm_set1_ps((float)rel);
      inv[a] = _mm_set1_ps(m == 0.0 ? HUGE_VALF : (float)inverse[a]);
      below |= (int)(d < 0.0) << a;
    }
    planes = kPlaneOffsets.at[below];
    on = true;
  }

  // Bit i set: element i of the block may be hit within [lo, hi].
  int Block(const float *block, __m128 lo, __m128 hi) const {
    __m128 enter, exit;
    return Block(block, lo, hi, enter, exit);
  }
  // The same, with each lane's entry and exit distance.
  int Block(const float *block, __m128 lo, __m128 hi, __m128 &enter, __m128 &exit) const {
    const char *b = reinterpret_cast<const char *>(block);
    auto plane = [b](long offset) {
      return _mm_load_ps(reinterpret_cast<const float *>(b + offset));
    };
    const __m128 nx = _mm_mul_ps(_mm_sub_ps(plane(planes.nearOffset[0]), o[0]), inv[0]);
    const __m128 fx = _mm_mul_ps(_mm_sub_ps(plane(planes.farOffset[0]), o[0]), inv[0]);
    const __m128 ny = _mm_mul_ps(_mm_sub_ps(plane(planes.nearOffset[1]), o[1]), inv[1]);
    const __m128 fy = _mm_mul_ps(_mm_sub_ps(plane(planes.farOffset[1]), o[1]), inv[1]);
    const __m128 nz = _mm_mul_ps(_mm_sub_ps(plane(planes.nearOffset[2]), o[2]), inv[2]);
    const __m128 fz = _mm_mul_ps(_mm_sub_ps(plane(planes.farOffset[2]), o[2]), inv[2]);
    enter = _mm_max_ps(_mm_max_ps(_mm_max_ps(lo, nx), ny), nz);
    exit = _mm_min_ps(_mm_min_ps(_mm_min_ps(hi, fx), fy), fz);
    return _mm_movemask_ps(_mm_cmple_ps(enter, exit));
  }
};

// The interval [tmin, tmax] as floats rounded outwards, each in all four
// lanes (for the range the pre-test sees: a bound beyond the float range
// becomes infinite).  Moving each bound out by 1e-6 of its size and 1e-40
// before rounding to the nearest float keeps it outside.
struct FloatInterval {
  __m128 lo, hi;
  FloatInterval(double tmin, double tmax) {
    // Joined in registers: bounds kept on the stack as two 8-byte values
    // must not be read back as one 16-byte pair (see Pair).
    __m128d upper = _mm_set_sd(tmax);
    __asm__("" : "+x"(upper));
    const __m128d t = _mm_unpacklo_pd(_mm_set_sd(tmin), upper);
    const __m128d size = _mm_andnot_pd(_mm_set1_pd(-0.0), t);
    const __m128d moved = _mm_add_pd(_mm_add_pd(t, _mm_mul_pd(size, _mm_set_pd(1e-6, -1e-6))),
                                     _mm_set_pd(1e-40, -1e-40));
    const __m128 both = _mm_cvtpd_ps(moved);
    lo = _mm_shuffle_ps(both, both, 0x00);
    hi = _mm_shuffle_ps(both, both, 0x55);
  }
};

}  // namespace kv_accel
