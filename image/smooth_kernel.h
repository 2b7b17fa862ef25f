// The 5 x 5 smoothing pass shared by the "smooth" imager stage and the
// kvtsmooth tool: every pixel becomes the weighted sum of the taps around it
// that lie inside the image, renormalised over those taps.
#ifndef VADODURIV_IMAGE_SMOOTH_KERNEL_H
#define VADODURIV_IMAGE_SMOOTH_KERNEL_H

#include <cmath>

#include "image/imager.h"

// One pass over a W x H image.  weight[dy + 2][dx + 2] weighs the tap at
// offset (dx, dy); get(x, y, value) reads a tap; set(x, y, sum, total)
// receives the weighted sum of the inside taps and the sum of the absolute
// values of their weights.  The pass reports its row progress from its own
// start.
template <class Value, class Get, class Set>
void KvSmoothPass(const double (&weight)[5][5], long W, long H, Get get, Set set) {
  KvRowProgress progress;
  for (long y = 0; y < H; y++) {
    for (long x = 0; x < W; x++) {
      Value sum = Value();
      double total = 0.0;
      for (int j = -2; j <= 2; j++) {
        if (y + j < 0 || y + j >= H)
          continue;
        for (int i = -2; i <= 2; i++) {
          if (x + i < 0 || x + i >= W)
            continue;
          Value v;
          get(x + i, y + j, v);
          double w = weight[j + 2][i + 2];
          sum = sum + v * w;
          total += std::fabs(w);
        }
      }
      set(x, y, sum, total);
    }
    progress.Row(y, H);
  }
}

#endif
