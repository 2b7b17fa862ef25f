// "dof" imager and its factory.
#include "image/dof.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "image/dof_exchange.h"
#include "image/float_hold.h"
#include "image/imager_params.h"
#include "image/texture.h"
#include "scene/registry.h"

KvDOFImager::KvDOFImager(KvScene *scene)
    : KvChainImager(scene), depth(-1.0), radius(0.01), mask(20) {}

KvDOFImager::~KvDOFImager() {}

double KvDOFImager::PixelRadius(double d, double f, double s) const {
  // A negative mask or aperture would leave pixels without any partner,
  // themselves included: both count from 0.
  const double limit = mask > 0 ? static_cast<double>(mask) : 0.0;
  if (!(s > 0.0))
    return 0.0;
  double r;
  if (f == 0.0)
    r = d == 0.0 ? 0.0 : limit;  // focus at the eye: only the eye's depth is sharp
  else
    r = s * std::fabs(d - f) / f;
  if (limit < r)
    r = limit;
  return r > 0.0 ? r : 0.0;
}

namespace {

// One pixel as the pass reads it.
struct DofValue {
  float r, g, b, a;
};

}  // namespace

void KvDOFImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  KvChainImager::ImageEnd(image, data);
  mutex.Lock();
  double nearPlane = 0.0, farPlane = 1e10;
  if (data) {
    data->GetValue(const_cast<char *>("NearClippingPlane"), nearPlane);
    data->GetValue(const_cast<char *>("FarClippingPlane"), farPlane);
  }
  if (!image->depthFlag) {
    KvError warning("input image has no depth channel", "KvDOFImager()", 0);
    KvDefaultErrorHandler(warning);
    mutex.UnLock();
    return;
  }
  const long W = image->width, H = image->height;
  auto distanceAt = [&](double z) { return nearPlane + (farPlane - nearPlane) * z; };
  double f = depth;
  if (f < 0.0) {
    double z = 0.0;
    image->GetZPixel(0.5, 0.5, z, nullptr);
    f = distanceAt(z);
  }
  const double s = (radius > 0.0 ? radius : 0.0) * static_cast<double>(W > H ? W : H);
  const bool colour = image->colorFlag != 0, alpha = image->alphaFlag != 0;

  // The pixels are read once: their values, reaches and windows.
  const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
  std::vector<DofValue> value(n);
  std::vector<double> reach(n);
  std::vector<long> window(n);
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      const size_t p = static_cast<size_t>(y) * W + x;
      double z = 0.0, a = 0.0;
      KvVector3 c;
      image->GetZPixel(x, y, z);
      if (colour)
        image->GetCPixel(x, y, c);
      if (alpha)
        image->GetAPixel(x, y, a);
      value[p] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                  static_cast<float>(a)};
      reach[p] = KvDofReach(PixelRadius(distanceAt(z), f, s), window[p]);
    }

  // Distances of the offsets a pair can have: no window is taller than the
  // mask, so only that many rows of the table are ever read.
  const long rows = mask < H - 1 ? (mask > 0 ? mask : 0) + 1 : H;
  std::vector<float> distance(static_cast<size_t>(rows) * W);
  for (long b = 0; b < rows; b++)
    for (long a = 0; a < W; a++)
      distance[static_cast<size_t>(b) * W + a] =
          static_cast<float>(std::sqrt(static_cast<double>(a * a + b * b)));

  std::vector<float> sums(colour ? 3 * n : 0), alphaSums(alpha ? n : 0), counts(n, 0.0f);
  KvRowProgress progress("\nKvDOFImager():\n");
  KvDofPairs<DofValue>(
      W, H, distance.data(),
      [&](long x, long y, DofValue &v, long &k) {
        const size_t p = static_cast<size_t>(y) * W + x;
        v = value[p];
        k = window[p];
        return reach[p];
      },
      [&](long p, const DofValue &vp, long q, const DofValue &vq) {
        if (colour) {
          sums[3 * q] += vp.r, sums[3 * q + 1] += vp.g, sums[3 * q + 2] += vp.b;
          sums[3 * p] += vq.r, sums[3 * p + 1] += vq.g, sums[3 * p + 2] += vq.b;
        }
        if (alpha) {
          alphaSums[q] += vp.a;
          alphaSums[p] += vq.a;
        }
        counts[q] += 1.0f;
        counts[p] += 1.0f;
      },
      progress);
  progress.Finish(H);

  // The sums are floats: those of colours near the largest float pass it,
  // and their means are held there.
  KvFloatHold hold("KvDOFImager()");
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      const size_t p = static_cast<size_t>(y) * W + x;
      if (colour) {
        const float inverse = 1.0f / counts[p];
        image->SetCPixel(x, y,
                         hold.Hold(KvVector3(sums[3 * p] * inverse, sums[3 * p + 1] * inverse,
                                             sums[3 * p + 2] * inverse),
                                   x, y));
      }
      if (alpha)
        image->SetAPixel(x, y, KvWithinFloat(alphaSums[p] / counts[p]));
    }
  mutex.UnLock();
}

KvImager *KvDOFImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvDOFImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvDOFImager *d = new KvDOFImager(scene);
  while (const char *name = p.Next()) {
    double f;
    long n;
    if (KvParameterIs(name, "radius")) {
      if (p.Float(name, f))
        d->SetRadius(f);
    } else if (KvParameterIs(name, "depth")) {
      if (p.Float(name, f))
        d->SetDepth(f);
    } else if (KvParameterIs(name, "mask")) {
      if (p.Int(name, n))
        d->SetMask(n);
    } else if (KvParameterIs(name, "imager")) {
      p.Imager(d, d->imager);
    } else {
      p.Unknown(name);
    }
  }
  return d;
}

KV_FACTORY_MAKER(KvDOFImagerFactory, KvImagerFactory)
