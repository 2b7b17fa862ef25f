// What both surface engines share when they cut a surface's parameter
// domain: the split settings, the parameter rectangle with its corners and
// numbered edges, the two ways of evaluating a surface point and the edge
// test that decides whether an edge is fine.
//
// A rectangle (ua, va)-(ub, vb) has the corners P0 (ua, va), P1 (ub, va),
// P2 (ub, vb) and P3 (ua, vb); edge k runs from Pk to P(k+1 mod 4).  Edges 0
// and 2 lie along u and ask for a split in u, edges 1 and 3 lie along v and
// ask for one in v.
#pragma once

#include "foundation/vector.h"

class KvObject;
class KvScene;

// The deepest split a "subdivision" value may ask for; a deeper one is
// refused by the factories.
const long KV_MAX_SPLIT_DEPTH = 16;
// Most pieces (patches or micro-primitives) one cut of an engine's surfaces
// makes: once there are as many, every rectangle left is cut no further.
const long KV_MAX_SPLIT_PIECES = 1L << 20;

// Whether neither value of "subdivision" is deeper than KV_MAX_SPLIT_DEPTH;
// the factories refuse a deeper one with "bad value for \"subdivision\"
// parameter" and keep the depths they had.
inline bool KvSubdivisionInRange(long minimum, long maximum) {
  return minimum <= KV_MAX_SPLIT_DEPTH && maximum <= KV_MAX_SPLIT_DEPTH;
}

// The split settings of an engine, with their defaults.
struct KvSurfaceSplitSettings {
  long minDepth = 4;
  long maxDepth = 8;
  // Fine tolerance: an edge measured shorter is fine.
  double t0 = 0.002;
  // Coarse tolerance.
  double t1 = 0.1;
  // Slack: relative amount added to every measured length.
  double t2 = 0.1;
  // Squared relative midpoint deviation below which an edge is fine.
  double flatness = 0.0004;
  unsigned char uniform = 0;

  void SetTolerance(double fine, double coarse, double slack) {
    t0 = fine;
    t1 = coarse;
    t2 = slack;
  }
  // A negative value is kept as it is: no ratio is ever below it, so the
  // flatness test is off.
  void SetCurvature(double c) { flatness = c < 0.0 ? c : c * c; }
  void SetSubdivision(long minimum, long maximum) {
    minDepth = minimum;
    maxDepth = maximum;
  }
};

enum KvSplitDirection { KV_SPLIT_U = 1, KV_SPLIT_V = 2 };

// Corner indices at the ends of edge k.
inline int KvEdgeStart(int k) { return k; }
inline int KvEdgeEnd(int k) { return (k + 1) & 3; }
// The direction edge k asks a split in.
inline int KvEdgeDirection(int k) { return (k & 1) ? KV_SPLIT_V : KV_SPLIT_U; }
// Parameter midpoint of edge k of the rectangle lo-hi.
KvVector2 KvEdgeMidpoint(int k, const KvVector2 &lo, const KvVector2 &hi);

// The surface point at (u, v): the surface's Parametrize record displaced
// through its material (when the scene has displacement on).
void KvDisplacedPoint(KvScene *scene, KvObject *surface, double u, double v, KvVector3 &point);
// The surface point at (u, v) as the surface gives it.
void KvPlainPoint(KvObject *surface, double u, double v, KvVector3 &point);
// After an engine's cut: when `pieces` reached KV_MAX_SPLIT_PIECES, the
// warning (level 0) "surface split reached 1048576 pieces: the rest cut no
// further" to the scene's handler at `location`.
void KvReportSplitCeiling(KvScene *scene, long pieces, const char *location);

// Whether the split's midpoints and centres take the displaced evaluation:
// the surface has a material that displaces.
bool KvSurfaceDisplaced(const KvObject *surface);
// The split's evaluation: displaced or plain as chosen above.
inline void KvSplitPoint(KvScene *scene, KvObject *surface, bool displaced, double u, double v,
                         KvVector3 &point) {
  if (displaced)
    KvDisplacedPoint(scene, surface, u, v, point);
  else
    KvPlainPoint(surface, u, v, point);
}

// Edge test of the edge a-b with the evaluated midpoint m and active flag:
// L = (|m - a| + |b - m|)(1 + t2) is written to length; the edge is fine
// when the flag is 0, or L < t0, or the squared deviation of m from the
// chord's midpoint over the squared chord is below the flatness threshold
// (tested in that order, so the ratio is formed only for an edge at least
// t0 long).
bool KvEdgeFine(const KvSurfaceSplitSettings &settings, const KvVector3 &a, const KvVector3 &b,
                const KvVector3 &m, unsigned char flag, double &length);

// The recursive cut of a parameter rectangle that every split routine
// shares: the edge midpoints, the edge test, the guard against a rectangle
// too narrow to halve, the choice between four quarters and two halves and
// the recursion into them.  An engine derives from it and says, through the
// hooks, where the cut stops early, whether an edge that is not fine asks
// for a split, and what a rectangle that is cut no further becomes.
class KvRectangleDicer {
 public:
  KvRectangleDicer(const KvSurfaceSplitSettings &settings_, KvScene *scene_, KvObject *surface_)
      : settings(settings_), scene(scene_), surface(surface_) {}
  virtual ~KvRectangleDicer() = default;

  // The split routines: the rectangle lo-hi with corners p0..p3, its active
  // edge flags (all four, edges 0 and 2, edges 1 and 3) and its depth.
  void Split(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 &p0, const KvVector3 &p1,
             const KvVector3 &p2, const KvVector3 &p3, unsigned char e0, unsigned char e1,
             unsigned char e2, unsigned char e3, long depth);
  void USplit(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 &p0, const KvVector3 &p1,
              const KvVector3 &p2, const KvVector3 &p3, unsigned char e0, unsigned char e2,
              long depth);
  void VSplit(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 &p0, const KvVector3 &p1,
              const KvVector3 &p2, const KvVector3 &p3, unsigned char e1, unsigned char e3,
              long depth);
  // One step; directions holds the directions the step may split in (both
  // for Split, one for USplit and VSplit).  The flags of the edges found
  // fine are cleared.
  void Step(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
            unsigned char flags[4], long depth, int directions);

 protected:
  // Called before anything is measured: true when the rectangle is done
  // with (the hook made what it becomes).  By default the cut stops at the
  // maximum depth with a leaf.
  virtual bool Stop(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
                    const unsigned char flags[4], long depth, int directions);
  // Whether an edge that is not fine, measured length long, asks for a
  // split in its direction.  By default it always does.
  virtual bool Asks(double length, long depth) const;
  // Makes what a rectangle that is cut no further becomes.
  virtual void Leaf(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4],
                    long depth) = 0;
  // The pieces made so far into the list the cut fills.
  virtual long Pieces() const = 0;

  const KvSurfaceSplitSettings &settings;
  KvScene *scene;
  KvObject *surface;
};
