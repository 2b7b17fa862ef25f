// "hfield": a height field, nx x ny heights over the unit square of the
// object's xy plane, surfaced by the bilinear cells between neighbouring
// grid points and shaded with interpolated vertex normals.  The surface
// parameters are the object coordinates: u = x, v = y.  Rays walk only the
// cells under them, front to back.  Parameters: "size" (nx, ny as two ints),
// "points" (nx * ny heights as a float array, index j * nx + i) and
// "texture" (four texture corners).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "foundation/vector.h"
#include "objects/primitives/analytic.h"
#include "scene/object.h"

class KvHField : public KvObject {
 public:
  // Largest number of grid points a field holds (16384 x 16384).
  static const long kMaxPoints = 1L << 28;
  // The refusal of a size past that ceiling, naming both; empty for a size
  // within it.
  static std::string SizeFault(long nx, long ny);

  explicit KvHField(KvScene *scene);
  ~KvHField() override;

  // Grid of nx by ny points, heights 0.  A size below 2 leaves an empty
  // field: nx = ny = 0, no hits, empty bounds.  A size past the ceiling is
  // refused before anything is allocated, and arrays that cannot be
  // allocated are "out of memory": both faults (level 1, reported to the
  // default handler), after which a handler that returns is left with the
  // empty field.
  void SetSize(long nx, long ny);
  // The nx * ny heights in grid order.  An array holding a value that is not
  // a finite number is refused: the field is emptied and false returned.
  bool SetPoints(const double *heights);
  // The height of grid point (i, j); a non-finite height or a point outside
  // the grid is refused (false) and changes nothing.
  bool SetPoints(long i, long j, double h);
  // Corners in the order (0, 0), (1, 0), (0, 1), (1, 1) as (s, t) pairs.
  void SetTexture(double s00, double t00, double s10, double t10, double s01, double t01,
                  double s11, double t11);
  void SettU(double s00, double s10, double s01, double s11);
  void SettV(double t00, double t10, double t01, double t11);

  long GetNx() const { return nx; }
  long GetNy() const { return ny; }
  void GetHeight(long i, long j, double &h) const { h = heights[j * nx + i]; }
  void GetNormal(long i, long j, KvVector3 &n) const {
    long k = j * nx + i;
    n = KvVector3(normals[3 * k], normals[3 * k + 1], normals[3 * k + 2]);
  }
  double MinHeight() const { return minHeight; }
  double MaxHeight() const { return maxHeight; }
  // Cell (i, j) and the coordinates (fu, fv) in it of the field parameters
  // (u, v); parameters outside [0, 1] extrapolate the nearest border cell.
  void GetPatch(double u, double v, long &i, long &j, double &fu, double &fv) const;
  // World point and normal of cell (i, j) at (fu, fv).
  void PParametrize(long i, long j, double fu, double fv, KvVector3 &point) const;
  void NParametrize(long i, long j, double fu, double fv, KvVector3 &normal) const;
  // Exact test of cell (i, j) against the world ray and the grid ray (origin
  // and unit direction in grid units, scale the grid direction's length
  // before it was made unit), for hits with distance in [t0, t1]; zlo, zhi
  // is the ray's height range over the current step.  Fills the node and
  // returns 1 on an accepted hit.
  unsigned char IntersectPatch(long i, long j, const KvRay &ray, const KvVector3 &go,
                               const KvVector3 &gd, double scale, KvNode &node, double t0,
                               double t1, double zlo, double zhi);

  // The number of cells given to IntersectPatch so far (each test counted,
  // walked or not), for tests of what a walk visits.
  unsigned long long CellTests() const { return cellTests; }

  void Init() override;
  unsigned char IsSurface() const override { return 1; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double t0, double t1) override;
  using KvObject::Intersect;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  unsigned char IsContaining(double u, double v) const override;
  using KvObject::IsContaining;
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

  // The four texture corners.
  KvPrimitiveSurface surface;

 private:
  void Release();
  // True when the field has cells and Init has found its height range.
  bool Usable() const { return nx >= 2 && ny >= 2 && minHeight <= maxHeight; }
  double Height(long i, long j) const { return heights[j * nx + i]; }
  double Blend(long i, long j, double fu, double fv) const;
  // Fills the block ranges from the heights (with the shortcuts on, for a
  // field large enough to gain from them), or leaves none.
  void BuildRanges();
  template <bool kXMajor>
  unsigned char Walk(const KvRay &ray, const KvVector3 &p, const KvVector3 &go, const KvVector3 &gd,
                     double scale, KvNode &node, double t0, double t1, double zmin, double zmax);

  long nx = 0, ny = 0;
  double minHeight = 0.0, maxHeight = 0.0;
  float *heights = nullptr;
  // The vertex normals, x, y and z of each point together (a hit reads the
  // four corners of its cell).
  float *normals = nullptr;
  double uCells = 1.0, vCells = 1.0;
  double cellWidth = 1.0, cellDepth = 1.0;
  // Block ranges: per level L from kFirstRangeLevel up to the level of one
  // block, the lowest and highest height (in that order) over each block of
  // 2^L x 2^L cells (the cells i >> L == bi, j >> L == bj), blocks in rows.
  // The walk passes over the steps whose cells lie in a block the ray
  // passes over or under.  A shortcut (foundation/shortcuts.h): Init makes
  // none with the shortcuts off.
  static const int kFirstRangeLevel = 2;
  struct RangeLevel {
    long nx, ny;
    size_t offset;
  };
  std::vector<RangeLevel> rangeLevels;
  std::vector<float> ranges;
  // The levels (indices in rangeLevels, coarse to fine, -1 for none) whose
  // ranges a cell test looks at before the cell's heights.
  int cullLevels[3] = {-1, -1, -1};
  unsigned long long cellTests = 0;
};

class KvHFieldFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
