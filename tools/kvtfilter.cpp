// The work of kvtfilter: the 2 x 2 box filter over each channel.
#include "image/imager.h"
#include "image/texture.h"
#include "tools/filters.h"
#include "tools/frontend.h"

// One channel's filter pass; `get` and `set` read the input and write the
// output at (x, y), `Value` is KvVector3 or double.
template <class Value, class Get, class Set>
static void FilterPass(long W, long H, Get get, Set set) {
  KvRowProgress progress;
  for (long y = 0; y + 1 < H; y++) {
    for (long x = 0; x + 1 < W; x++) {
      Value a, b, c, d;
      get(x, y, a);
      get(x + 1, y, b);
      get(x, y + 1, c);
      get(x + 1, y + 1, d);
      set(x, y, (a + b + c + d) * 0.25);
    }
    progress.Row(y, H);
  }
}

bool KvFilterKvt(const char *inputName, const char *outputName) {
  KvToolTextures t(inputName, outputName);
  KvTexture *in = t.input, *out = t.output;
  const long W = in->width, H = in->height;
  out->SetFormat(in->width, in->height, in->colorFlag, in->alphaFlag, in->depthFlag);
  // The 2 x 2 window spans two rows.
  t.FitCache(2);
  if (in->colorFlag)
    FilterPass<KvVector3>(
        W, H, [&](long x, long y, KvVector3 &v) { in->GetCPixel(x, y, v); },
        [&](long x, long y, KvVector3 v) { out->SetCPixel(x, y, v); });
  if (in->alphaFlag)
    FilterPass<double>(
        W, H, [&](long x, long y, double &v) { in->GetAPixel(x, y, v); },
        [&](long x, long y, double v) { out->SetAPixel(x, y, v); });
  if (in->depthFlag)
    FilterPass<double>(
        W, H, [&](long x, long y, double &v) { in->GetZPixel(x, y, v); },
        [&](long x, long y, double v) { out->SetZPixel(x, y, v); });
  KvToolPrint("\n");
  return true;
}
