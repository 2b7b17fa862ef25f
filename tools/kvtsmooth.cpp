// The work of kvtsmooth: the 5 x 5 smoothing of each channel.
#include <cmath>

#include "image/smooth_kernel.h"
#include "image/texture.h"
#include "tools/filters.h"
#include "tools/frontend.h"

static double Divide(double v, double d) { return v / d; }
static KvVector3 Divide(const KvVector3 &v, double d) {
  return KvVector3(v.x / d, v.y / d, v.z / d);
}

template <class Value, class Get, class Set>
static void SmoothPass(double amount, long W, long H, Get get, Set set) {
  double weight[5][5];
  for (int j = -2; j <= 2; j++)
    for (int i = -2; i <= 2; i++)
      weight[j + 2][i + 2] = std::exp(-(i * i + j * j) / (amount * amount));
  KvSmoothPass<Value>(weight, W, H, get, [&](long x, long y, const Value &sum, double total) {
    set(x, y, Divide(sum, total));
  });
}

bool KvSmoothKvt(const char *inputName, const char *outputName, double colorAmount,
                 double alphaAmount, double depthAmount) {
  KvToolTextures t(inputName, outputName);
  KvTexture *in = t.input, *out = t.output;
  const long W = in->width, H = in->height;
  out->SetFormat(in->width, in->height, in->colorFlag, in->alphaFlag, in->depthFlag);
  // The 5 x 5 kernel spans five rows.
  t.FitCache(5);
  if (in->colorFlag && colorAmount != 0.0)
    SmoothPass<KvVector3>(
        colorAmount, W, H, [&](long x, long y, KvVector3 &v) { in->GetCPixel(x, y, v); },
        [&](long x, long y, KvVector3 v) { out->SetCPixel(x, y, v); });
  if (in->alphaFlag && alphaAmount != 0.0)
    SmoothPass<double>(
        alphaAmount, W, H, [&](long x, long y, double &v) { in->GetAPixel(x, y, v); },
        [&](long x, long y, double v) { out->SetAPixel(x, y, v); });
  if (in->depthFlag && depthAmount != 0.0)
    SmoothPass<double>(
        depthAmount, W, H, [&](long x, long y, double &v) { in->GetZPixel(x, y, v); },
        [&](long x, long y, double v) { out->SetZPixel(x, y, v); });
  KvToolPrint("\n");
  return true;
}
