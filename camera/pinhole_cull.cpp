// The miss cull of the "pinhole" camera: the pixels of a final image whose
// corner rays provably meet nothing, worked out once per image from the
// accelerator's whole set (boxes, and the images of its balls), so that
// those rays skip the trace.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "accel/cseads.h"
#include "accel/ray_boxes.h"
#include "camera/pinhole.h"
#include "foundation/shortcuts.h"
#include "scene/scene.h"

namespace {

// The image of a ball for the miss cull (see KvPinholeCamera::MakeMissCull):
// the plane positions (x, z) whose ray from the eye, along M (x, dist, z),
// has its line meet the ball, V its centre from the eye and K2 = |V|^2
// less its radius squared, are those where
//   Q = (w.V)^2 - K2 |w|^2 >= 0,  w = M (x, dist, z),
// an ellipse for a ball wholly in front of the eye.  Q is
//   A x^2 + 2B xz + C z^2 + 2D x + 2E z + F.
struct BallImage {
  double A, B, C, D, E, F;
  double zLo, zHi;      // the ellipse's extent in z
  double zLeft, zRight; // where it reaches farthest in x, each way

  // False unless the section is a well-formed ellipse.
  bool Make(const double M[3][3], const double V[3], double K2, double dist) {
    double g[3], H[3][3];
    for (int k = 0; k < 3; ++k)
      g[k] = M[0][k] * V[0] + M[1][k] * V[1] + M[2][k] * V[2];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k)
        H[j][k] = g[j] * g[k] -
                  K2 * (M[0][j] * M[0][k] + M[1][j] * M[1][k] + M[2][j] * M[2][k]);
    A = H[0][0];
    B = H[0][2];
    C = H[2][2];
    D = dist * H[0][1];
    E = dist * H[1][2];
    F = dist * dist * H[1][1];
    if (!(A < 0.0) || !(C < 0.0) || !(A * C - B * B > 0.0))
      return false;
    // Farthest in x where dQ/dz = 0 (z = -(B x + E) / C), farthest in z
    // where dQ/dx = 0 (x = -(B z + D) / A).
    double x0, x1;
    if (!Roots(A - B * B / C, D - B * E / C, F - E * E / C, x0, x1) ||
        !Roots(C - B * B / A, E - B * D / A, F - D * D / A, zLo, zHi))
      return false;
    zLeft = -(B * x0 + E) / C;
    zRight = -(B * x1 + E) / C;
    return std::isfinite(zLeft + zRight + zLo + zHi);
  }
  // The roots of a q^2 + 2 b q + c = 0 for a < 0, least first; false
  // without two.
  static bool Roots(double a, double b, double c, double &lo, double &hi) {
    const double disc = b * b - a * c;
    if (!(a < 0.0) || !(disc > 0.0))
      return false;
    const double sq = std::sqrt(disc);
    lo = (-b + sq) / a;
    hi = (-b - sq) / a;
    return std::isfinite(lo) && std::isfinite(hi);
  }
  // The ellipse's chord at z (the middle alone where the chord is only
  // just met or missed by rounding), from x0 to x1.
  void Chord(double z, double &x0, double &x1) const {
    const double b = B * z + D, c = (C * z + 2.0 * E) * z + F;
    const double half = std::sqrt(std::fmax(b * b - A * c, 0.0)) / -A, mid = -b / A;
    x0 = mid - half;
    x1 = mid + half;
  }
  // Its least and greatest x over z from z0 to z1; false when the band
  // misses it.  The chord's left end is convex in z and least at zLeft,
  // its right end concave and greatest at zRight.
  bool Band(double z0, double z1, double &x0, double &x1) const {
    const double lo = std::fmax(z0, zLo), hi = std::fmin(z1, zHi);
    if (!(lo <= hi))
      return false;
    double unused;
    Chord(std::fmin(std::fmax(zLeft, lo), hi), x0, unused);
    Chord(std::fmin(std::fmax(zRight, lo), hi), unused, x1);
    return true;
  }
};

// What the cull of every element reads: the accelerator, its table's
// centre, the ray origin, the sizes that widen the boxes, the jitter's
// reach J in pixels, the plane's distance and its units per pixel, and
// inverseView's linear part M, which carries a plane position to its ray.
struct CullFrame {
  const KvCSEADS *accel;
  const double *c;
  double o[3];
  double originSize, centreSize;
  double J, dist, perUnit;
  double M[3][3];
};

// The frame of the camera's final image, or false where the proof does not
// hold (see KvPinholeCamera::MakeMissCull).
bool MakeCullFrame(const KvPinholeCamera &cam, CullFrame &f) {
  const KvCSEADS *accel = cam.scene->PreparedAccelerator();
  if (!accel || !accel->AnswersFromWholeSet())
    return false;
  f.accel = accel;
  const double *c = accel->tableCentre;
  f.c = c;
  const double reach = kv_accel::kPreTestOriginReach * accel->tableHalfExtent;
  f.o[0] = cam.rayOrigin.x;
  f.o[1] = cam.rayOrigin.y;
  f.o[2] = cam.rayOrigin.z;
  double originSize = 0.0, centreSize = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double rel = f.o[a] - c[a];
    if (!(std::fabs(rel) <= reach))
      return false;
    originSize = std::fmax(originSize, std::fabs(rel));
    centreSize = std::fmax(centreSize, std::fabs(c[a]));
  }
  f.originSize = originSize;
  f.centreSize = centreSize;
  // view's linear part undoes inverseView's closely, and neither scales much.
  const KvTransform &view = cam.view, &inverseView = cam.inverseView;
  double off = 0.0, lSize = 0.0, vSize = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k)
        sum += view.m[4 * i + k] * inverseView.m[4 * k + j];
      off = std::fmax(off, std::fabs(sum - (i == j ? 1.0 : 0.0)));
      lSize = std::fmax(lSize, std::fabs(inverseView.m[4 * i + j]));
      vSize = std::fmax(vSize, std::fabs(view.m[4 * i + j]));
    }
  if (!(off <= 1e-10) || !(lSize * vSize <= 10.0))
    return false;
  double table = 0.0;
  for (int k = 0; k < 1024; ++k)
    table = std::fmax(
        table, std::fmax(std::fabs(KvCameraJitterU[k] - 0.5), std::fabs(KvCameraJitterV[k] - 0.5)));
  f.J = table * std::fabs(cam.jitter) * std::fabs(cam.rN1) * (1.0 + 1e-9) + 1e-9;
  f.dist = cam.planeCorner.y;
  f.perUnit = f.dist / std::fmin(std::fabs(cam.pixelStep.x), std::fabs(cam.pixelStep.z));
  if (!std::isfinite(f.J) || !std::isfinite(f.perUnit) || cam.rS1 != 1.0)
    return false;
  for (int a = 0; a < 3; ++a)
    for (int k = 0; k < 3; ++k)
      f.M[a][k] = inverseView.m[4 * a + k];
  return true;
}

// Pixels from floor(lo - m) - 1 to floor(hi + m), clamped to the image.
struct PixelReach {
  double m;
  long First(double v, long n) const {
    const double f = std::floor(v - m) - 1.0;
    return f <= 0.0 ? 0L : f >= (double)n ? n : (long)f;
  }
  long End(double v, long n) const {
    const double f = std::floor(v + m) + 1.0;
    return f <= 0.0 ? 0L : f >= (double)n ? n : (long)f;
  }
};

// A sphere's rows r0 to r1 - 1 (columns c0 to c1 - 1 at most) narrowed to
// its ball's image: 1 when they were added, 0 when the element is no
// sphere the narrowing takes, -1 when the cull must be off.
int AddBallRows(const KvPinholeCamera &cam, const CullFrame &f, int i, const PixelReach &reach,
                long width, long c0, long c1, long r0, long r1, std::vector<long> &boxes) {
  BallImage ballImage;
  double centre[3], radius, scale;
  if (!(f.accel->WholeSphere(i, centre, radius, scale) && scale >= 1e-3 && scale <= 1e3))
    return 0;
  double V[3], far = 0.0, L2 = 0.0;
  for (int a = 0; a < 3; ++a) {
    V[a] = centre[a] - f.o[a];
    L2 += V[a] * V[a];
    far += std::fabs(centre[a]) + std::fabs(f.o[a]);
  }
  const double L = std::sqrt(L2);
  const double R = radius / scale * (1.0 + 1e-6) + 1e-9 * (far + L);
  if (!(L <= 1e4 * radius / scale && R * R >= 1e-10 * L2 && L >= R * (1.0 + 1e-3) &&
        ballImage.Make(f.M, V, L2 - R * R, f.dist)))
    return 0;
  const KvVector3 &planeCorner = cam.planeCorner, &pixelStep = cam.pixelStep;
  const double m = reach.m;
  for (long y = r0; y < r1; ++y) {
    const double za = planeCorner.z + ((double)y - m) * pixelStep.z;
    const double zb = planeCorner.z + ((double)y + 1.0 + m) * pixelStep.z;
    double xa, xb;
    if (!ballImage.Band(std::fmin(za, zb), std::fmax(za, zb), xa, xb))
      continue;
    xa = (xa - planeCorner.x) / pixelStep.x;
    xb = (xb - planeCorner.x) / pixelStep.x;
    if (!std::isfinite(xa + xb))
      return -1;
    const long s0 = std::max(c0, reach.First(std::fmin(xa, xb), width));
    const long s1 = std::min(c1, reach.End(std::fmax(xa, xb), width));
    if (s0 < s1)
      boxes.insert(boxes.end(), {y, y + 1, s0, s1});
  }
  return 1;
}

// Element i's rows and columns whose corner rays may meet it, added to
// boxes as (first row, end row, first column, end column); false when the
// cull must be off.
bool AddElementBoxes(const KvPinholeCamera &cam, const CullFrame &f, int i, long width,
                     long height, std::vector<long> &boxes) {
  float lo[3], hi[3];
  f.accel->WholeBox(i, lo, hi);
  // An empty box (an element in no cell) never passes.
  bool empty = true, usable = true;
  double size = 0.0;
  for (int a = 0; a < 3; ++a) {
    empty &= lo[a] == HUGE_VALF && hi[a] == -HUGE_VALF;
    usable &= std::isfinite(lo[a]) && std::isfinite(hi[a]) && lo[a] <= hi[a];
    size = std::fmax(size, std::fmax(std::fabs(lo[a]), std::fabs(hi[a])));
  }
  if (empty)
    return true;
  if (!usable)
    return false;
  const KvTransform &view = cam.view;
  const KvVector3 &planeCorner = cam.planeCorner, &pixelStep = cam.pixelStep;
  const double *c = f.c, *o = f.o;
  const double widen = 1e-6 * (size + f.originSize + f.centreSize);
  double x0 = HUGE_VAL, x1 = -HUGE_VAL, y0 = HUGE_VAL, y1 = -HUGE_VAL, err = 0.0;
  for (int k = 0; k < 8; ++k) {
    double r[3];
    for (int a = 0; a < 3; ++a)
      r[a] = (k >> a & 1 ? c[a] + hi[a] + widen : c[a] + lo[a] - widen) - o[a];
    double q[3];
    for (int a = 0; a < 3; ++a)
      q[a] = view.m[4 * a] * r[0] + view.m[4 * a + 1] * r[1] + view.m[4 * a + 2] * r[2];
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    // A corner near or behind the eye's plane: the box may cover any
    // pixel, and the cull is not worth it.
    if (!(q[1] >= 1e-3 * length))
      return false;
    const double X = (q[0] / q[1] * f.dist - planeCorner.x) / pixelStep.x;
    const double Y = (q[2] / q[1] * f.dist - planeCorner.z) / pixelStep.z;
    const double R = length / q[1];
    err = std::fmax(err, 1e-9 * R * (1.0 + R) * f.perUnit);
    x0 = std::fmin(x0, X);
    x1 = std::fmax(x1, X);
    y0 = std::fmin(y0, Y);
    y1 = std::fmax(y1, Y);
  }
  const PixelReach reach{2.0 + f.J + err +
                         1e-9 * (std::fabs(x0) + std::fabs(x1) + std::fabs(y0) + std::fabs(y1) +
                                 (double)width + (double)height)};
  if (!std::isfinite(x0 + x1 + y0 + y1 + reach.m))
    return false;
  const long c0 = reach.First(x0, width), c1 = reach.End(x1, width);
  const long r0 = reach.First(y0, height), r1 = reach.End(y1, height);
  if (!(c0 < c1 && r0 < r1))
    return true;
  // A sphere's rows are narrowed to its ball's image.
  const int ball = AddBallRows(cam, f, i, reach, width, c0, c1, r0, r1, boxes);
  if (ball < 0)
    return false;
  if (ball == 0)
    boxes.insert(boxes.end(), {r0, r1, c0, c1});
  return true;
}

// Each row's spans of the boxes, sorted by their first column and joined
// where they meet: row y's are spans[k] for k from rows[y] to rows[y + 1] - 1.
void JoinRowSpans(const std::vector<long> &boxes, long height, std::vector<long> &missRows,
                  std::vector<long> &missSpans) {
  missRows.assign((size_t)height + 1, 0);
  for (size_t b = 0; b < boxes.size(); b += 4)
    for (long y = boxes[b]; y < boxes[b + 1]; ++y)
      ++missRows[(size_t)y + 1];
  for (long y = 0; y < height; ++y)
    missRows[(size_t)y + 1] += missRows[(size_t)y];
  missSpans.assign(2 * (size_t)missRows[(size_t)height], 0);
  std::vector<long> fill(missRows.begin(), missRows.end() - 1);
  for (size_t b = 0; b < boxes.size(); b += 4)
    for (long y = boxes[b]; y < boxes[b + 1]; ++y) {
      const long k = fill[(size_t)y]++;
      missSpans[2 * (size_t)k] = boxes[b + 2];
      missSpans[2 * (size_t)k + 1] = boxes[b + 3];
    }
  long kept = 0;
  std::vector<std::pair<long, long>> spans;
  for (long y = 0; y < height; ++y) {
    const long from = missRows[(size_t)y], to = missRows[(size_t)y + 1];
    spans.clear();
    for (long k = from; k < to; ++k)
      spans.emplace_back(missSpans[2 * (size_t)k], missSpans[2 * (size_t)k + 1]);
    std::sort(spans.begin(), spans.end());
    missRows[(size_t)y] = kept;
    for (const auto &span : spans) {
      if (kept > missRows[(size_t)y] && span.first <= missSpans[2 * (size_t)kept - 1]) {
        missSpans[2 * (size_t)kept - 1] = std::max(missSpans[2 * (size_t)kept - 1], span.second);
        continue;
      }
      missSpans[2 * (size_t)kept] = span.first;
      missSpans[2 * (size_t)kept + 1] = span.second;
      ++kept;
    }
  }
  missRows[(size_t)height] = kept;
}

}  // namespace

// Corner rays that the scene's accelerator answers as a miss without asking
// any element, or asking only spheres that reject them, worked out once for
// the final image.
//
// Why the trace of such a ray returns 0 and leaves only its
// count and the miss record (so the scene's CountKnownMiss and RecordMiss
// may stand in for it):
// - The accelerator is a root table with a whole set (AnswersFromWholeSet),
//   so its Intersect asks WholeNearest first, and the scene was prepared
//   (the count of preparations is checked again for every ray).  A corner
//   ray has tmin = 0 <= tmax, leaves from rayOrigin, which lies within the
//   pre-test's reach of the table's centre on every axis (checked here), and
//   has no direction component below 1e-6 in size (CoveredDirection, for
//   every ray; a normalised one has none above 1e6): WholeNearest's element
//   ray is then on, and when no element's box passes its pre-test it
//   returns 0 before asking any element, the walk is not run and the record
//   is not written.  Nothing on that way keeps anything per ray.
// - The pre-test works each plane's distance out in single precision from
//   the element's float box P (relative to the table's centre c) and the
//   origin o' = o - c: each is the exact distance for the plane moved by at
//   most 3.01 u (|P| + |o'|) and the origin by 1.01 u |o'| (u = 2^-24), so a
//   box that passes holds, within 4.1 u (|P| + |o'|) on every axis, a point
//   of the ray's line.  Each box is widened here by 1e-6 (|P| + |o'| + |c|),
//   which covers that and the rounding of c + P.
// - Every corner of a widened box lies in front of the eye (camera depth at
//   least 1e-3 of its distance, else the cull is off), so the whole box
//   does, and the image position of any point of it lies in the rectangle of
//   its corners' positions.  A corner ray of pixel (x, y) has its position
//   (x + u, y + v) with u and v within J of 0 and 1 (J from the jitter), and
//   its direction, made through inverseView (checked to be inverted by view
//   closely and to be well scaled) and normalised, points to within err
//   pixels of it (err taken from the widest angle of the box, with ample
//   room for rounding).  So a pixel farther than 2 + J + err pixels from
//   every rectangle has corner rays that meet no widened box: none passes.
// - A sphere whose box passes is asked, and its test rejects a line that
//   misses it: it takes the ray into its space, o = s p + t and d = s v
//   (s the same in size on every axis: KvCSEADS::WholeSphere), and rejects
//   when b^2 - a c < 0 (a = |d|^2 >= 1e-6 here, b = d.o, c = |o|^2 - r^2),
//   leaving nothing behind; every element missing, the set answers 0 as
//   when none passes.  That form is a (r^2 - D^2) for the distance D of
//   the line from the centre, and its rounding, and that of o and d, stay
//   below 20 u a (|o|^2 + r^2); with |o| <= 1e4 r (checked) that is far
//   below the 2e-6 a r^2 by which it is negative for a line at least
//   r (1 + 1e-6) from the centre.  So the ball taken here, that radius in
//   world space plus 1e-9 of the sizes of its centre and of the eye (for
//   the rounding of the centre and of o), bounds what the sphere can meet.
//   Its image, an ellipse (the ball lies in front of the eye), is worked
//   out per row (BallImage) over the band of the row's corners widened as
//   above, and its columns widened likewise: its extents carry rounding of
//   the order of 1e-8 of the plane's size at most (where a row just meets
//   it), far below a pixel for a ball of at least 1e-5 of its distance in
//   radius (checked).
void KvPinholeCamera::MakeMissCull(long width, long height) {
  missRows.clear();
  missSpans.clear();
  // Once per image: with the renderer's shortcuts switched off (tests that
  // compare them with the plain paths) every corner ray is traced.
  if (!cullMisses || !KvShortcutsEnabled() || cameraSpace || aperture != 0.0 || samples != 2 ||
      !(distance > 0.0))
    return;
  CullFrame f;
  if (!MakeCullFrame(*this, f))
    return;
  // Per element: its first and end row and column, or per row its span.
  std::vector<long> boxes;
  for (int i = 0, n = f.accel->whole.count; i < n; ++i)
    if (!AddElementBoxes(*this, f, i, width, height, boxes))
      return;
  JoinRowSpans(boxes, height, missRows, missSpans);
  missPreparation = KvScene::Preparations();
  missCullOn = true;
}

unsigned long long KvPinholeCamera::KnownMisses(long y, long x0, long x1) const {
  const long n = x1 - x0;
  if (!missCullOn || n <= 0 || n > 64 || y < 0 || y >= imageHeight)
    return 0;
  unsigned long long bits = n == 64 ? ~0ULL : (1ULL << n) - 1;
  for (long k = missRows[(size_t)y], to = missRows[(size_t)y + 1]; k < to; ++k) {
    const long a = std::max(missSpans[2 * (size_t)k], x0) - x0;
    const long b = std::min(missSpans[2 * (size_t)k + 1], x1) - x0;
    if (a < b)
      bits &= ~((b == 64 ? ~0ULL : (1ULL << b) - 1) & ~((1ULL << a) - 1));
  }
  return bits;
}

bool KvPinholeCamera::CoveredDirection(const KvVector3 &d) {
  const double x = std::fabs(d.x), y = std::fabs(d.y), z = std::fabs(d.z);
  return (x >= 1e-6) & (y >= 1e-6) & (z >= 1e-6) & (x <= 1e6) & (y <= 1e6) & (z <= 1e6);
}
