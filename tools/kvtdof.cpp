// The work of kvtdof: the pair exchange of depth of field over a KVT image.
#include <cmath>
#include <vector>

#include "image/dof_exchange.h"
#include "image/texture.h"
#include "tools/filters.h"
#include "tools/frontend.h"

// The circle of confusion of a pixel at depth z, limited to the mask.
struct DofLens {
  double focus;   // focus depth, above 0
  double radius;  // aperture radius in pixels
  double mask;

  double Reach(double z, long &k) const {
    double c = radius * std::fabs(z - focus) / focus;
    if (c > mask)
      c = mask;
    return KvDofReach(c, k);
  }
};

// One pass over the image for the value that `get` reads: every unordered
// pair of pixels within each other's reach exchanges its values.  Ends with
// the closing row line.
template <class Value, class Get>
static void DofPass(const KvTexture *in, const DofLens &lens, const std::vector<double> &distance,
                    Get get, std::vector<Value> &sum, std::vector<double> &count) {
  KvRowProgress progress;
  KvDofPairs<Value>(
      in->width, in->height, distance.data(),
      [&](long x, long y, Value &v, long &k) {
        double z;
        in->GetZPixel(x, y, z);
        get(x, y, v);
        return lens.Reach(z, k);
      },
      [&](long p, const Value &vp, long q, const Value &vq) {
        sum[q] = sum[q] + vp;
        count[q] += 1.0;
        sum[p] = sum[p] + vq;
        count[p] += 1.0;
      },
      progress);
  progress.Finish(in->height);
}

bool KvDofKvt(const char *inputName, const char *outputName, double depth, double radius,
              unsigned short mask) {
  // The circle of confusion divides by the focus depth.
  if (!(depth > 0.0) || std::isinf(depth)) {
    KvToolFail("focus depth %g is not valid: it must be greater than 0\n", depth);
    return false;
  }
  if (!(radius >= 0.0) || std::isinf(radius)) {
    KvToolFail("aperture radius %g is not valid: it must be 0 or greater\n", radius);
    return false;
  }
  KvToolTextures t(inputName, outputName);
  KvTexture *in = t.input, *out = t.output;
  if (!in->depthFlag) {
    KvToolFail("\"%s\" does not contain a depth channel\n", inputName);
    return false;
  }
  const long W = in->width, H = in->height;
  const DofLens lens = {depth, radius * (W > H ? W : H), static_cast<double>(mask)};
  out->SetFormat(in->width, in->height, in->colorFlag, in->alphaFlag, 0);
  // A pixel's pairs lie in its row and the mask's rows below it.
  t.FitCache(long(mask) + 1);

  const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
  std::vector<double> distance(n);
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++)
      distance[y * W + x] = std::sqrt(double(x) * x + double(y) * y);

  if (in->colorFlag) {
    KvToolPrint("Color pass:\n");
    std::vector<KvVector3> sum(n);
    std::vector<double> count(n, 0.0);
    DofPass(
        in, lens, distance, [&](long x, long y, KvVector3 &v) { in->GetCPixel(x, y, v); }, sum,
        count);
    if (in->alphaFlag)
      KvToolPrint("\n");
    for (long y = 0; y < H; y++)
      for (long x = 0; x < W; x++) {
        const KvVector3 &s = sum[y * W + x];
        const double c = count[y * W + x];
        out->SetCPixel(x, y, KvVector3(s.x / c, s.y / c, s.z / c));
      }
  }
  if (in->alphaFlag) {
    KvToolPrint("Alpha pass:\n");
    std::vector<double> sum(n, 0.0), count(n, 0.0);
    DofPass(
        in, lens, distance, [&](long x, long y, double &v) { in->GetAPixel(x, y, v); }, sum, count);
    for (long y = 0; y < H; y++)
      for (long x = 0; x < W; x++)
        out->SetAPixel(x, y, sum[y * W + x] / count[y * W + x]);
  }
  KvToolPrint("\n");
  return true;
}
