// KvNURBSLoop, the trimmer "nurbs-loop": a closed loop in a surface's (u, v)
// parameter plane made of rational B-spline curves given in any order and
// direction.  Init chains the curves, flattens them into a polyline of
// pieces shorter than the tolerance and builds its cell grid.  A
// counter-clockwise loop keeps its inside, a clockwise one its outside.
//
// Parameters: "tolerance" (float, 0.001), "curves" (int), "size" and
// "degree" (int arrays, one entry per curve), "points" (vector3 array of
// (x, y, w), x and y multiplied by w), "knots" (float array, size + degree + 1
// per curve), "min" and "max" (float arrays, each curve's parameter range).
#pragma once

#include "foundation/arrays.h"
#include "objects/parametric/nurbs_curve.h"
#include "objects/parametric/nurbs_loop_grid.h"
#include "objects/parametric/trimmer.h"

class KvNURBSLoop : public KvTrimmer {
 public:
  explicit KvNURBSLoop(KvScene *scene);
  ~KvNURBSLoop() override;

  void Init() override;
  // True for a counter-clockwise loop: it keeps nothing outside its box.
  unsigned char HasBoundingBox() const override;
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) const override;
  long IsContaining(double u, double v) const override;

  // Releases the curves held and makes room for n curves, all null.
  void SetSize(long n);
  // Stores the curve at index i (0 .. n - 1); the loop owns it.
  void SetCurve(long i, KvNURBSCurve *curve);
  // Stores the larger of t and 2e-8.
  void SetTolerance(double t);
  long GetSize() const { return curveCount; }
  double GetTolerance() const { return tolerance; }
  // 0 counter-clockwise, 1 clockwise; 0 without a grid.
  long GetOrientation() const;
  // The grid of the last Init, or null.
  const NUGrid *GetGrid() const { return grid; }

  // Whether this loop lies inside the other, by ten random samples per
  // curve.
  bool IsContainedInto(KvNURBSLoop *other) const;
  // Whether this loop crosses the other, by the same samples.
  bool Intersect(KvNURBSLoop *other) const;

  // Flattens the whole curve, in its direction or reversed, appending the
  // far end of each piece.  False when the polyline would pass kMaxPoints.
  static bool Split(KvNURBSCurve *curve, unsigned char reversed, double tolerance,
                    KvInstanceArray<KvVector2> &points);
  static bool Split(KvNURBSCurve *curve, double a, double b, unsigned char reversed,
                    double tolerance, KvInstanceArray<KvVector2> &points);

  // Greatest number of polyline points of one loop.
  static constexpr long kMaxPoints = 1L << 20;

 private:
  // Samples of this loop's curves, each answered by the other loop; stops
  // when visit returns false.
  template <class Visit>
  void Samples(const KvNURBSLoop *other, Visit visit) const;
  void ReleaseCurves();

  long curveCount = 0;
  KvNURBSCurve **curves = nullptr;
  double tolerance = 0.001;
  NUGrid *grid = nullptr;
};

class KvNURBSLoopFactory : public KvTrimmerFactory {
 public:
  explicit KvNURBSLoopFactory(KvScene *scene) : KvTrimmerFactory(scene) {}
  KvTrimmer *Create(const KvArgList &args) override;
};
