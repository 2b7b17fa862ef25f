// The parameter scan shared by the "bspline" and "nurbs" factories: the
// parameters both types know, the value forms tried in turn, the index
// rules after an error (the scan goes on at the entry right after the
// offending name) and the closing checks of the sizes and points.
#pragma once

#include "objects/object_args.h"

class KvSplineSurface;

class KvSplineParams {
 public:
  KvSplineParams(const KvObjectArgs &args, KvSplineSurface *surface);

  // Reads the shared parameter named at i: "tolerance", "curvature",
  // "subdivision" (depths of at most 16), "uniform", "size", "points",
  // "region", "texture", "trimmer".  Returns the index after its values,
  // i + 1 after a reported error, or -1 for a name it does not know.
  long Read(const char *name, long i);
  // Two ints after the name at i.
  bool Ints(long i, long &a, long &b) const;
  // One int after the name at i.
  bool Int(long i, long &a) const;

  // The closing checks: "zero dimensional field" when a size is 0, "wrong
  // points array size" when the array that will be used does not hold size
  // u x size v points, "non-positive weight in \"points\" parameter" when a
  // weight of the vector4 points used is 0 or below (a rational surface
  // through infinity).
  void CheckPoints() const;
  // Sizes into the surface, then its points from the vector4 array if one
  // was given, else from the vector3 array, when that array holds at least
  // size u x size v points (none are read beyond it) and no weight is 0 or
  // below.
  void StorePoints() const;

  long sizeU = 0, sizeV = 0;

 private:
  // The array the points come from, and how many it holds.
  long UsedCount() const;
  // False when a weight among the vector4 points used is not above 0.
  bool WeightsPositive() const;

  const KvObjectArgs &args;
  KvSplineSurface *surface;
  const KvVector3 *points3 = nullptr;
  const KvVector4 *points4 = nullptr;
  long count3 = 0, count4 = 0;
};

// Whether count equals a * b + c, computed without overflow.
bool KvCountIs(long count, long a, long b, long c);
