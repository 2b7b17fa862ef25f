// Hierarchical patch map: the value store and its index, lookup, pruning,
// and the surface length of a parameter segment.
#include "gi/hpatch_map.h"

#include <cmath>

#include "gi/patch_rect.h"
#include "scene/object.h"

namespace {
double Identity(double x) { return x; }
// Expected number of stored corners; the index grows beyond it.
const long kIndexSize = 10000;
}  // namespace

long Point2Hash(KvVector2 key) { return KvDoubleHash(key.x + key.y); }

KvHPatchMap::KvHPatchMap(Mapping u, Mapping v)
    : root(new KvHPatch),
      valueIndex(new KvTHashTable<KvVector2>(Point2Hash, kIndexSize)),
      valuesX(new KvInstanceArray<float>),
      valuesY(new KvInstanceArray<float>),
      valuesZ(new KvInstanceArray<float>),
      mapU(u ? u : Identity),
      mapV(v ? v : Identity) {
  root->uMin = root->uMax = root->vMin = root->vMax = -1.0f;
  root->uScale = root->vScale = 1.0f;
}

KvHPatchMap::~KvHPatchMap() {
  delete root;
  delete valueIndex;
  delete valuesX;
  delete valuesY;
  delete valuesZ;
}

long KvHPatchMap::Set(double u, double v, const KvVector3 &value) {
  long i = valuesX->GetSize();
  valuesX->Add((float)value.x);
  valuesY->Add((float)value.y);
  valuesZ->Add((float)value.z);
  valueIndex->AddSymbol(KvVector2(mapU(u), mapV(v)), i);
  return i;
}

long KvHPatchMap::Get(double u, double v, long &index) {
  if (valueIndex->GetSymbol(KvVector2(mapU(u), mapV(v)), index))
    return 1;
  index = valuesX->GetSize();
  return 0;
}

void KvHPatchMap::Set(long i, const KvVector3 &value) {
  if (!Stored(i))
    return;
  (*valuesX)[i] = (float)value.x;
  (*valuesY)[i] = (float)value.y;
  (*valuesZ)[i] = (float)value.z;
}

void KvHPatchMap::Get(long i, KvVector3 &value) {
  if (Stored(i))
    value = KvVector3((*valuesX)[i], (*valuesY)[i], (*valuesZ)[i]);
}

KvVector3 KvHPatchMap::Corner(const KvHPatch &patch, int k) const {
  long i = patch.corners[k];
  if (!Stored(i))
    return KvVector3(0, 0, 0);
  return KvVector3((*valuesX)[i], (*valuesY)[i], (*valuesZ)[i]);
}

void KvHPatchMap::Parametrize(double u, double v, KvVector3 &out) { Parametrize(root, u, v, out); }

void KvHPatchMap::Parametrize(KvHPatch *patch, double u, double v, KvVector3 &out) {
  if (!patch)
    return;
  KvRectLookup(*patch, u, v, [&](const KvHPatch &leaf, double s, double t) {
    KvVector3 c[4];
    for (int k = 0; k < 4; k++) {
      if (!Stored(leaf.corners[k]))
        return;
      c[k] = Corner(leaf, k);
    }
    out = KvRectBilinear(c, s, t);
  });
}

void KvHPatchMap::Prune(double tolerance) { Prune(root, tolerance); }

void KvHPatchMap::Prune(KvHPatch *patch, double tolerance) {
  if (patch)
    KvRectPrune(*patch, tolerance, [this](const KvHPatch &p, int k) { return Corner(p, k); });
}

double KvHPatchMap::Variance(KvHPatch *patch, const KvVector3 &q) {
  if (!patch)
    return 0.0;
  return KvRectVariance(*patch, q, [this](const KvHPatch &p, int k) { return Corner(p, k); });
}

double KvIntegrateLength(KvObject *object, double ua, double va, double ub, double vb,
                         double tolerance) {
  long n = 10;
  double du = (ub - ua) / 10.0, dv = (vb - va) / 10.0, previous = 0.0;
  // One pass: n steps of (du, dv), the parameters advancing by addition.
  auto pass = [&]() {
    KvVector3 p, q;
    object->PParametrize(ua, va, p);
    double u = ua, v = va, length = 0.0;
    for (long i = 0; i < n; i++) {
      u += du;
      v += dv;
      object->PParametrize(u, v, q);
      length += (q - p).Length();
      p = q;
    }
    return length;
  };
  double length = pass();
  for (;;) {
    if (!(std::fabs(length - previous) > length * tolerance))
      break;
    n *= 2;
    previous = length;
    du *= 0.5;
    dv *= 0.5;
    length = pass();
    if (du < 1e-8 || dv < 1e-8)
      break;
  }
  return length;
}
