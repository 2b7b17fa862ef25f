// KvHPatchMap: maps a surface's (u, v) parameter domain to three-component
// values through a tree of rectangular patches (KvHPatch).  A leaf
// interpolates bilinearly between its four corner values, an inner patch
// hands the lookup to its children.  The corner values live in one
// single-precision store shared by every patch and are found again by their
// (u, v) through a hash index, so that neighbouring patches store a shared
// corner once.  A builder fills the patch records directly.
// KvIntegrateLength measures the surface length of a straight segment of an
// object's parameter domain.
#ifndef VADODURIV_GI_HPATCH_MAP_H
#define VADODURIV_GI_HPATCH_MAP_H

#include "foundation/arrays.h"
#include "foundation/hash_table.h"
#include "foundation/vector.h"

class KvObject;

class KvHPatch {
 public:
  KvHPatch *children = nullptr;  // array of childCount patches, or null
  unsigned char childCount = 0;
  float uMin = 0.0f, uMax = 0.0f, uScale = 0.0f;  // scale 1 / (max - min)
  float vMin = 0.0f, vMax = 0.0f, vScale = 0.0f;
  // Value indices of the corners (uMin, vMin), (uMax, vMin), (uMin, vMax),
  // (uMax, vMax).
  long corners[4] = {0, 0, 0, 0};

  KvHPatch() = default;
  // Destroys the child array and with it the subtree.
  ~KvHPatch() { delete[] children; }
  KvHPatch(const KvHPatch &) = delete;
  KvHPatch &operator=(const KvHPatch &) = delete;
};

// The hash of the map's index: KvDoubleHash of x + y.
long Point2Hash(KvVector2 key);

class KvHPatchMap {
 public:
  typedef double (*Mapping)(double);

  KvHPatch *root;
  KvTHashTable<KvVector2> *valueIndex;  // (mapU(u), mapV(v)) to value index
  KvInstanceArray<float> *valuesX, *valuesY, *valuesZ;
  Mapping mapU, mapV;  // applied before a (u, v) forms a key

  // A null mapping stands for the identity.
  KvHPatchMap(Mapping mapU, Mapping mapV);
  ~KvHPatchMap();
  KvHPatchMap(const KvHPatchMap &) = delete;
  KvHPatchMap &operator=(const KvHPatchMap &) = delete;

  // Stores the value and indexes it under (u, v); returns its index.  It
  // does not look for an existing entry: call Get first.
  long Set(double u, double v, const KvVector3 &value);
  // 1 with the index of the value stored under (u, v); else 0 with the
  // index the next Set will return.
  long Get(double u, double v, long &index);
  // Overwrites value i; an index outside the store changes nothing.
  void Set(long i, const KvVector3 &value);
  // Reads value i; an index outside the store leaves value untouched.
  void Get(long i, KvVector3 &value);

  // The interpolated value at (u, v), written only when (u, v) lies in a
  // leaf whose corners are all stored.
  void Parametrize(double u, double v, KvVector3 &out);
  void Parametrize(KvHPatch *patch, double u, double v, KvVector3 &out);
  // Collapses subtrees whose values stay within the tolerance.
  void Prune(double tolerance);
  void Prune(KvHPatch *patch, double tolerance);
  // The largest squared distance from q of any corner value of the patch
  // and of its subtree.
  double Variance(KvHPatch *patch, const KvVector3 &q);

 private:
  bool Stored(long i) const { return i >= 0 && i < valuesX->GetSize(); }
  // Corner k's value; zero for an index outside the store.
  KvVector3 Corner(const KvHPatch &patch, int k) const;
};

// Length on the object's surface of the parameter segment from (ua, va) to
// (ub, vb): a polyline of 10 segments, doubled until its length changes by
// no more than tolerance times itself or a step falls below 1e-8.
double KvIntegrateLength(KvObject *object, double ua, double va, double ub, double vb,
                         double tolerance);

#endif
