// The pair exchange of depth of field, shared by the "dof" imager stage and
// the kvtdof tool: every pixel spreads over a disc whose radius grows with
// its distance from the focus, and two pixels that lie within each other's
// discs exchange their values symmetrically.  The value type, the sums and
// the distance table's precision are the caller's.
#ifndef VADODURIV_IMAGE_DOF_EXCHANGE_H
#define VADODURIV_IMAGE_DOF_EXCHANGE_H

#include <cmath>

#include "image/imager.h"

// The reach of a pixel whose disc has radius r: the distance up to which it
// exchanges, and in k the half-width of the window that holds it.  A radius
// with a fractional part reaches one pixel further (0.5 compares distances
// against 1.5, 0.99 takes in the diagonal neighbours, 1.0 only the four
// direct ones); a radius that is not a number keeps the pixel to itself.
inline double KvDofReach(double r, long &k) {
  if (!(r == r))
    r = 0.0;
  double reach = r >= 0.0 ? (r != std::floor(r) ? r + 1.0 : r) : std::trunc(r);
  k = static_cast<long>(reach);
  return reach;
}

// One pass over a W x H image in row order.  pixel(x, y, value, k) reads a
// pixel's value and returns its reach (KvDofReach, k its window); for every
// unordered pair of pixels p, q (q in p's forward half window: rows y to
// y + k, and in row y only the columns from x on) whose distance, looked up
// in distance[dy * W + |dx|], is within both reaches, exchange(p, vp, q, vq)
// is called with the pixels' indices y * W + x.  A pixel meets itself
// (distance 0) when its reach is not negative.  Reports the row progress.
template <class Value, class Distance, class Pixel, class Exchange>
void KvDofPairs(long W, long H, const Distance *distance, Pixel pixel, Exchange exchange,
                KvRowProgress &progress) {
  for (long y = 0; y < H; y++) {
    for (long x = 0; x < W; x++) {
      const long p = y * W + x;
      Value vp;
      long k;
      const double reachP = pixel(x, y, vp, k);
      const long x0 = x - k > 0 ? x - k : 0;
      const long x1 = x + k < W - 1 ? x + k : W - 1;
      const long y1 = y + k < H - 1 ? y + k : H - 1;
      for (long qy = y; qy <= y1; qy++) {
        for (long qx = qy == y ? x : x0; qx <= x1; qx++) {
          Value vq;
          long kq;
          const double reachQ = pixel(qx, qy, vq, kq);
          const double delta = distance[(qy - y) * W + (qx > x ? qx - x : x - qx)];
          if (delta <= reachP && delta <= reachQ)
            exchange(p, vp, qy * W + qx, vq);
        }
      }
    }
    progress.Row(y, H);
  }
}

#endif
