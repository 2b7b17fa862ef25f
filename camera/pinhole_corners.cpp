// The corner rows of the "pinhole" camera: the common pixel (two corners a
// side, no render fields, no lens) takes its corners where they are kept,
// traces the one corner no pixel before took, with the row's far corner rays
// made ahead for the whole row, and skips the trace of known misses.
#include <emmintrin.h>

#include "camera/pinhole.h"
#include "camera/pinhole_steps.h"
#include "image/texture.h"
#include "scene/ray.h"
#include "scene/ray_budget.h"
#include "scene/scene.h"

using pinhole_steps::Jitter;
using pinhole_steps::NeighboursDiffer;

// Out of line: inlined into TraceCorners, it ran slower.
void KvPinholeCamera::MakeCornerRay(long x, long y, long i, long j, long c, CornerRay &ray) const {
  const long R = refinement, N = refined;
  double ju, jv;
  Jitter(x, y, (R - 1) * (j + N * i), ju, jv);
  ray.u = j * rS1 + (ju - 0.5) * jitter * rN1;
  ray.v = i * rS1 + (jv - 0.5) * jitter * rN1;
  // Sample's ray without the lens.
  ray.direction = PlaneDirection(x, y, ray.u, ray.v);
  ray.tmin = 0.0;
  ray.tmax = 1e10;
  KvNormalizeRay(ray.direction, ray.tmin, ray.tmax);
  ray.c = c;
}

void KvPinholeCamera::MakeFarCornerRays(const PCRegion *r, long ci, long far, long below,
                                        long base, long step, CornerRay *rays) const {
  typedef double D2 __attribute__((vector_size(16)));
  const long R = refinement, N = refined;
  const long x0 = r->x0, x1 = r->x1, y = r->y;
  const long s = (R - 1) * (far + N * ci);
  const double jitterAmount = jitter, rn1 = rN1;
  const double u0 = far * rS1, v0 = ci * rS1;
  const double yd = static_cast<double>(y);
  const bool plane = cameraSpace;
  auto of = [](double a) __attribute__((always_inline)) {
    const D2 p = {a, a};
    return p;
  };
  // Held here: the stores of the rays would otherwise have every one read
  // again for each pair.
  const D2 cornerX = of(planeCorner.x), cornerY = of(planeCorner.y), cornerZ = of(planeCorner.z);
  const double stepX = pixelStep.x, stepZ = pixelStep.z;
  D2 m[11];
  for (int k = 0; k < 11; k++)
    m[k] = of(inverseView.m[k]);
  // Jitter's steps, with what depends on the row alone taken once: the
  // index of the v table's offset and the first corner index.
  const long rowV = y + KvCameraJitterIndex[(y + s) & 1023], rowU = 4 * y;
  const long c0 = r->cornerTop + ci * below + far * step;
  auto jitterOf = [&](long x, double &ju, double &jv) __attribute__((always_inline)) {
    const long a = KvCameraJitterIndex[(x + s) & 1023];
    ju = KvCameraJitterU[(x + rowU + a) & 1023];
    jv = KvCameraJitterV[(rowV + 4 * x) & 1023];
  };
  // One pair after another; an odd last pixel takes both lanes.
  for (long xa = x0; xa < x1; xa += 2) {
    const long xb = xa + 1 < x1 ? xa + 1 : xa;
    double jua, jva, jub, jvb;
    jitterOf(xa, jua, jva);
    jitterOf(xb, jub, jvb);
    const D2 ju = {jua, jub}, jv = {jva, jvb};
    const D2 u = of(u0) + (ju - 0.5) * jitterAmount * rn1;
    const D2 v = of(v0) + (jv - 0.5) * jitterAmount * rn1;
    // PlaneDirection.
    const D2 xd = {static_cast<double>(xa), static_cast<double>(xb)};
    D2 px = cornerX + (xd + u) * stepX;
    D2 py = cornerY;
    D2 pz = cornerZ + (of(yd) + v) * stepZ;
    if (!plane) {
      const D2 dx = m[0] * px + m[1] * py + m[2] * pz;
      const D2 dy = m[4] * px + m[5] * py + m[6] * pz;
      const D2 dz = m[8] * px + m[9] * py + m[10] * pz;
      px = dx;
      py = dy;
      pz = dz;
    }
    // KvNormalizeRay.  A squared length of exactly 1 has a square root of 1,
    // and a division or product by 1 changes no bits: every lane may take
    // the steps.
    const D2 sq = px * px + py * py + pz * pz;
    const D2 len = __builtin_ia32_sqrtpd(sq);
    px = px / len;
    py = py / len;
    pz = pz / len;
    const D2 tmin = 0.0 * len, tmax = 1e10 * len;
    auto put = [&](long x, int k) __attribute__((always_inline)) {
      CornerRay &ray = rays[x - x0];
      ray.direction = KvVector3(px[k], py[k], pz[k]);
      ray.c = c0 + (x - x0) * base;
      ray.u = u[k];
      ray.v = v[k];
      ray.tmin = tmin[k];
      ray.tmax = tmax[k];
    };
    put(xa, 0);
    put(xb, 1);
  }
}

// Inlined into RenderPixelCorners, its caller.
__attribute__((always_inline)) inline void KvPinholeCamera::TraceCorners(PCRegion *r,
                                                                         CornerRow &row, long i,
                                                                         long c0, long c1, long c2,
                                                                         long c3, bool farOnly) {
  const long x = r->x, y = r->y;
  unsigned char *const flags = r->cornerFlags;
  // Along the row, a pixel's corners on the near side were taken by the
  // pixel before it and its top ones by the row above: the bottom corner on
  // the far side is the one it traces last, and most pixels trace no
  // other.  Along a row that corner's ray is taken from those made for the
  // whole row before it (row.farRays), so that the steps from the jitter to
  // the normalised direction are not in the chain of any pixel's trace.
  const long far = row.side < 0 ? 1 : 0;
  // Corner (ci, cj) of the pixel, at index c: traced when no pixel before
  // took it, as RenderPixelOf traces it.
  auto corner = [&](long ci, long cj, long c) __attribute__((always_inline)) {
    if (!flags[c]) {
      // MakeCornerRay sets every member of the ray it makes: raw room, not
      // set up ahead for the many corners that take the row's ray.
      alignas(CornerRay) unsigned char room[sizeof(CornerRay)];
      CornerRay &made = *reinterpret_cast<CornerRay *>(room);
      const CornerRay *ray = &made;
      const CornerRay *rowRays = cj != far ? nullptr : ci == 1 ? row.farRays : row.farTopRays;
      if (rowRays)
        ray = rowRays + i;
      else
        MakeCornerRay(x, y, ci, cj, c, made);
      if ((row.knownMisses >> i) & 1)
        SampleKnownMiss(*ray, rS1, r->cornerColors[c], r->cornerAlphas[c], r->cornerDepths[c], r);
      else
        SampleCorner(*ray, rS1, r->cornerColors[c], r->cornerAlphas[c], r->cornerDepths[c], r);
      flags[c] = 1;
    }
  };
  if (farOnly) {
    corner(1, far, far ? c3 : c2);
    return;
  }
  corner(0, 0, c0);
  corner(0, 1, c1);
  corner(1, 0, c2);
  corner(1, 1, c3);
}

void KvPinholeCamera::TakeCornerRow(PCRegion *r, CornerRow &row) const {
  const long R = refinement, N = refined;
  const long y = r->y;
  row.flags = r->cornerFlags;
  row.colors = r->cornerColors;
  row.alphas = r->cornerAlphas;
  row.depths = r->cornerDepths;
  row.prev = r->prevColors;
  row.cur = r->curColors;
  row.top = r->cornerTop;
  row.base = N - 1;
  row.step = R - 1;
  row.below = (R - 1) * r->cornerStep;
  row.side = y % 2 == 0 ? 1 : -1;
  row.above = y > r->y0;
  row.t2 = threshold * threshold;
  row.t2x3 = row.t2 * static_cast<double>(4 - 1);
  row.farRays = nullptr;
  row.farTopRays = nullptr;
  row.knownMisses = 0;
}

// Inlined into RenderCornerRow, its caller.
__attribute__((always_inline)) inline void KvPinholeCamera::RenderPixelCorners(
    KvVector3 &color, double &alpha, double &depth, CornerRow &row, long i, bool beside,
    PCRegion *r) {
  // RenderPixelOf's steps for two corners a side, without render fields or a
  // lens, with the corners read where they are kept instead of from copies.
  // The x and y components are taken as a pair: each lane is the scalar
  // operation, and every sum and product is the one RenderPixelOf forms, in
  // its order.
  unsigned char *const flags = row.flags;
  const long c0 = row.top + i * row.base, c1 = c0 + row.step, c2 = row.below + c0,
             c3 = c2 + row.step;
  // A corner no pixel before took is traced first.  With the pixel before
  // it finished and a row above, every corner but the bottom one on the far
  // side is taken: the top ones by the row above (each of its pixels took
  // its four, and the clearing between the rows leaves them), the near
  // bottom one by the pixel before, which took its far bottom corner.
  if (beside && row.above) {
    if (!flags[row.side < 0 ? c3 : c2])
      TraceCorners(r, row, i, c0, c1, c2, c3, true);
  } else if (!(flags[c0] & flags[c1] & flags[c2] & flags[c3])) {
    TraceCorners(r, row, i, c0, c1, c2, c3, false);
  }
  typedef double XY __attribute__((vector_size(16)));
  // Each component read on its own: the shading stores them one by one,
  // and a pair read of a corner just traced would wait for both stores.
  auto xy = [](const KvVector3 &v) __attribute__((always_inline)) {
    return static_cast<XY>(_mm_loadh_pd(_mm_load_sd(&v.x), &v.y));
  };
  const KvVector3 *const cornerColors = row.colors;
  const double *const cornerAlphas = row.alphas, *const cornerDepths = row.depths;
  const KvVector3 &p0 = cornerColors[c0], &p1 = cornerColors[c1], &p2 = cornerColors[c2],
                  &p3 = cornerColors[c3];
  const XY q0 = xy(p0), q1 = xy(p1), q2 = xy(p2), q3 = xy(p3);
  const XY zero = {0.0, 0.0};

  // The mean of the four corners, q0 + q1 + q2 + q3 (in that order) times
  // 0.25: the colour is 0 plus it (over one cell, times 1.0, which changes
  // nothing).  RenderPixelOf's corner test forms its mean as the sum from 0
  // (0 + q0 + ...), which differs from this one only in the sign of a zero
  // sum (0 + -0 is +0); a difference from a mean of +0 or -0 squares to the
  // same value, so the spread is the same.
  const XY meanXY = (((q0 + q1) + q2) + q3) * 0.25;
  const double meanZ = (((p0.z + p1.z) + p2.z) + p3.z) * 0.25;
  auto sqDistance = [&](const XY q, double z) __attribute__((always_inline)) {
    const XY d = q - meanXY;
    const XY s = d * d;
    const double dz = z - meanZ;
    return s[0] + s[1] + dz * dz;
  };
  // Corner test: spread of the corner colours around their mean.  It starts
  // from the first term rather than from 0 + it: a sum of squares is never
  // -0, so adding it to 0 gives it back.
  double spread = sqDistance(q0, p0.z);
  spread += sqDistance(q1, p1.z);
  spread += sqDistance(q2, p2.z);
  spread += sqDistance(q3, p3.z);
  bool refine = spread > row.t2x3;

  const XY colorXY = zero + meanXY;
  color.x = colorXY[0];
  color.y = colorXY[1];
  color.z = 0.0 + meanZ;
  alpha = 0.0 + (cornerAlphas[c0] + cornerAlphas[c1] + cornerAlphas[c2] + cornerAlphas[c3]) * 0.25;
  depth = 0.0 + (cornerDepths[c0] + cornerDepths[c1] + cornerDepths[c2] + cornerDepths[c3]) * 0.25;
  const double t2 = row.t2;
  // FinishPixel's steps without render fields.
  if (!refine)
    refine = NeighboursDiffer(color, t2, row.prev, row.cur, i, row.side, beside, row.above);
  if (refine)
    RenderSubPixel(color, alpha, depth, r);
}

void KvPinholeCamera::RenderCornerRow(PCRegion *r, double fovTag) {
  CornerRow row;
  TakeCornerRow(r, row);
  const long far = row.side < 0 ? 1 : 0;
  row.knownMisses = KnownMisses(r->y, r->x0, r->x1);
  MakeFarCornerRays(r, 1, far, row.below, row.base, row.step, r->farRays);
  row.farRays = r->farRays;
  // In the bucket's first row the top corners are traced as well.
  if (!row.above) {
    MakeFarCornerRays(r, 0, far, row.below, row.base, row.step, r->farTopRays);
    row.farTopRays = r->farTopRays;
  }
  // None of these change while the row renders: held here, they are not
  // read again after every pixel.
  const long channel = r->channel, y = r->y, x0 = r->x0, x1 = r->x1;
  const bool tags = writePixelTAGs;
  KvTexture *const out = image;
  KvVector3 *const cur = row.cur;
  // Even rows right to left, odd rows left to right; every pixel after the
  // first has the one before it finished beside it.
  const bool even = y % 2 == 0;
  const long step = even ? -1 : 1;
  bool beside = false;
  // The image block of the last pixel written, which holds the row's
  // pixels from heldX0 to heldX1 - 1: a pixel among them goes straight
  // into it while SetCAZPixelNoted would write it there (the block at the
  // head of the cache), any other through SetCAZPixelNoted.
  KvTextureBlock *held = nullptr;
  long heldX0 = 0, heldX1 = 0;
  for (long x = even ? x1 - 1 : x0; even ? x >= x0 : x < x1; x += step) {
    r->x = x;
    if (tags)
      SetPixelTAGs(channel, fovTag, x, y);
    KvVector3 color;
    double alpha, depth;
    KvPixelBudgetBegin();
    RenderPixelCorners(color, alpha, depth, row, x - x0, beside, r);
    cur[x - x0] = color;
    if (held && x >= heldX0 && x < heldX1 && out->WritableAtHead(held)) {
      held->StoreCAZ(x, y, color, alpha, depth);
    } else {
      out->SetCAZPixelNoted(x, y, color, alpha, depth);
      held = out->WritableBlockAt(x, y);
      if (held) {
        heldX0 = held->x;
        heldX1 = held->x + held->w;
      }
    }
    finishedPixels++;
    beside = true;
  }
}
