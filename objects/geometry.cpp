// Geometry helpers shared by the objects.
#include "objects/geometry.h"

#include <cmath>

#include "scene/internal_scene.h"
#include "scene/scene.h"

KvNormalMatrix::KvNormalMatrix(const KvTransform *t) : KvNormalMatrix() {
  if (!t)
    return;
  // The linear part alone, so the 4x4 adjugate's upper 3x3 is M's adjugate.
  KvTransform m = *t;
  m.m[3] = m.m[7] = m.m[11] = 0.0;
  m.m[12] = m.m[13] = m.m[14] = 0.0;
  m.m[15] = 1.0;
  KvTransform adj;
  double det = KvTransformAdjugate(m, adj);
  double scale = KvTransformIsSingular(m, det) ? 1.0 : 1.0 / det;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      n[3 * i + j] = adj.m[4 * j + i] * scale;
}

namespace {
void Corners(const KvTransform *t, const KvVector3 &lo, const KvVector3 &hi, KvVector3 c[8]) {
  for (int i = 0; i < 8; i++) {
    KvVector3 p((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    c[i] = KvMapPoint(t, p);
  }
}
}  // namespace

void KvPointsBox(const KvVector3 *p, int n, KvVector3 &min, KvVector3 &max) {
  min = max = p[0];
  for (int i = 1; i < n; i++)
    for (int a = 0; a < 3; a++) {
      if (p[i][a] < min[a])
        min[a] = p[i][a];
      if (p[i][a] > max[a])
        max[a] = p[i][a];
    }
}

void KvPointsSphere(const KvVector3 *p, int n, KvVector3 &center, double &radius) {
  KvVector3 sum;
  for (int i = 0; i < n; i++)
    sum += p[i];
  center = sum * (1.0 / n);
  double r2 = 0.0;
  for (int i = 0; i < n; i++) {
    double d2 = (p[i] - center).SqLength();
    if (d2 > r2)
      r2 = d2;
  }
  radius = std::sqrt(r2);
}

void KvTransformedBox(const KvTransform *t, const KvVector3 &lo, const KvVector3 &hi,
                      KvVector3 &min, KvVector3 &max) {
  KvVector3 c[8];
  Corners(t, lo, hi, c);
  KvPointsBox(c, 8, min, max);
}

void KvTransformedBoxSphere(const KvTransform *t, const KvVector3 &lo, const KvVector3 &hi,
                            KvVector3 &center, double &radius) {
  KvVector3 c[8];
  Corners(t, lo, hi, c);
  KvPointsSphere(c, 8, center, radius);
}

bool KvViewMove::First(const KvScene *scene) {
  long now = scene ? scene->GetInternal()->viewMoveStamp : 0;
  if (now == 0)
    return true;
  if (stamp == now)
    return false;
  stamp = now;
  return true;
}
