// Ray against box tests: the quick quadrant test used by the accelerators,
// the face-and-point tests used by clipping objects, and the exit-face test.
#include "foundation/ray_box.h"

#include <cmath>

namespace {

constexpr double kParallel = 1e-8;

enum Quadrant { kBelow, kAbove, kBetween };

inline bool InBox(const KvVector3 &p, const KvVector3 &min, const KvVector3 &max) {
  return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z &&
         p.z <= max.z;
}

// The crossing of the ray with the plane coordinate `plane` on axis i; the
// other two coordinates must lie within the box's closed ranges.
inline bool Crossing(const KvVector3 &o, const KvVector3 &d, int i, double plane, double ri,
                     const KvVector3 &min, const KvVector3 &max, KvVector3 &p) {
  double t = plane - o[i];
  for (int j = 0; j < 3; ++j) {
    if (j == i) {
      p[j] = plane;
      continue;
    }
    p[j] = t * (d[j] * ri) + o[j];
    if (p[j] < min[j] || p[j] > max[j])
      return false;
  }
  return true;
}

long FaceTest(const KvRay &ray, const KvVector3 &min, const KvVector3 &max, const double r[3],
              KvVector3 &out, double dist) {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  double limit = dist * dist * (d.x * d.x + d.y * d.y + d.z * d.z);
  KvVector3 p;
  if (InBox(o, min, max)) {
    // Exit face: the first axis whose crossing lies on its face.
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(d[i]) <= kParallel)
        continue;
      bool low = d[i] < 0;
      if (Crossing(o, d, i, low ? min[i] : max[i], r[i], min, max, p)) {
        out = p;
        return 2 * i + (low ? 0 : 1);
      }
    }
    return -1;
  }
  // Nearest entry: one candidate plane per axis.
  double best = 1e10;
  long face = -1;
  KvVector3 hit;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) <= kParallel)
      continue;
    double nearD = min[i] - o[i], farD = max[i] - o[i];
    int f;
    double plane;
    if (nearD * d[i] > 0 && std::fabs(nearD) <= std::fabs(farD)) {
      f = 2 * i;
      plane = min[i];
    } else if (farD * d[i] > 0) {
      f = 2 * i + 1;
      plane = max[i];
    } else {
      continue;
    }
    if (!Crossing(o, d, i, plane, r[i], min, max, p))
      continue;
    KvVector3 e = p - o;
    double s = e.x * e.x + e.y * e.y + e.z * e.z;
    if (s < best && s > limit) {
      best = s;
      face = f;
      hit = p;
    }
  }
  if (face >= 0)
    out = hit;
  return face;
}

}  // namespace

unsigned char KvIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max,
                             double dist) {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  double limit = dist * dist * (d.x * d.x + d.y * d.y + d.z * d.z);
  Quadrant q[3];
  double candidate[3] = {0, 0, 0};
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    if (o[i] < min[i]) {
      if (d[i] < 0)
        return 0;
      q[i] = kBelow;
      candidate[i] = min[i];
      inside = false;
    } else if (o[i] > max[i]) {
      if (d[i] > 0)
        return 0;
      q[i] = kAbove;
      candidate[i] = max[i];
      inside = false;
    } else {
      q[i] = kBetween;
    }
  }
  if (inside)
    return 1;
  double t[3];
  for (int i = 0; i < 3; ++i) {
    if (q[i] == kBetween || std::fabs(d[i]) <= kParallel) {
      t[i] = -1;
    } else {
      t[i] = (candidate[i] - o[i]) / d[i];
      if (t[i] * t[i] < limit)
        t[i] = -1;
    }
  }
  int w = 0;
  if (t[1] > t[w])
    w = 1;
  if (t[2] > t[w])
    w = 2;
  if (t[w] < 0)
    return 0;
  for (int i = 0; i < 3; ++i) {
    if (i == w)
      continue;
    double c = t[w] * d[i] + o[i];
    if (q[i] == kAbove && c < min[i])
      return 0;
    if (q[i] == kBelow && c > max[i])
      return 0;
  }
  return 1;
}

long KvIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max, KvVector3 &out,
                    double dist) {
  const KvVector3 &d = ray.direction;
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = std::fabs(d[i]) > kParallel ? 1.0 / d[i] : 0.0;
  return FaceTest(ray, min, max, r, out, dist);
}

long KvIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max,
                    const KvVector3 &rec, KvVector3 &out, double dist) {
  const double r[3] = {rec.x, rec.y, rec.z};
  return FaceTest(ray, min, max, r, out, dist);
}

long KvFastIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max, long skip,
                        const KvVector3 &r, KvVector3 &out) {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  KvVector3 p;
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(d[i]) <= kParallel)
      continue;
    if (d[i] < 0 && skip != 2 * i) {
      if (Crossing(o, d, i, min[i], r[i], min, max, p)) {
        out = p;
        return 2 * i;
      }
    } else if (d[i] > 0 && skip != 2 * i + 1) {
      if (Crossing(o, d, i, max[i], r[i], min, max, p)) {
        out = p;
        return 2 * i + 1;
      }
    }
  }
  return -1;
}
