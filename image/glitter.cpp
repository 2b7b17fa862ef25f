// "glitter" imager and its factory.
#include "image/glitter.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/error.h"
#include "foundation/factor_ceiling.h"
#include "foundation/parameter_name.h"
#include "gi/default_interface.h"
#include "image/float_hold.h"
#include "image/imager_params.h"
#include "image/texture.h"
#include "scene/internal_scene.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *kLocation = "KvGlitterImager()";

void Warn(const char *message) {
  KvError warning(message, kLocation, 0);
  KvDefaultErrorHandler(warning);
}

// The brightness of a colour, 1 for white.
double Intensity(const KvVector3 &g) {
  static const double inverseRoot3 = 1.0 / std::sqrt(3.0);
  return g.Length() * inverseRoot3;
}

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

}  // namespace

KvGlitterImager::KvGlitterImager(KvScene *scene)
    : KvChainImager(scene), threshold(0.5), intensity(0.005), radius(0.1), clamping(1) {}

KvGlitterImager::~KvGlitterImager() {}

double KvGlitterImager::Weight(double I) const {
  if (!(I > threshold) || !(threshold < 1.0))
    return 0.0;
  const double e = (I - threshold) / (1.0 - threshold);
  return KvWithinFloat(e * e * e);
}

void KvGlitterImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  KvChainImager::ImageEnd(image, data);
  mutex.Lock();
  // The float channel of each glitter component: its place among the
  // scene's float render fields.
  long channel[3] = {-1, -1, -1};
  KvDefaultInterface *di = KvGetDefaultInterface(scene);
  if (di) {
    KvPrimitiveArray<long> fields;
    scene->GetFloatRenderFields(fields);
    const long tags[3] = {di->glitterRTag, di->glitterGTag, di->glitterBTag};
    for (int k = 0; k < 3; k++)
      for (long i = 0; i < fields.GetSize(); i++)
        if (fields[i] == tags[k]) {
          channel[k] = i;
          break;
        }
  }
  for (int k = 0; k < 3; k++)
    if (channel[k] < 0 || channel[k] >= image->floatChannelCount) {
      Warn("input image has no glitter channel");
      mutex.UnLock();
      return;
    }
  if (!image->colorFlag) {
    Warn("input image has no color channel");
    mutex.UnLock();
    return;
  }
  const long W = image->width, H = image->height;
  const double N = std::trunc((W + H) * 0.5 * radius);
  if (!(N > 1.0)) {
    mutex.UnLock();
    return;
  }
  // A glint reaches N - 1 pixels each way, and never further than the image:
  // only that corner of the kernel is made.
  const long across = N - 1.0 < W - 1 ? static_cast<long>(N) - 1 : W - 1;
  const long down = N - 1.0 < H - 1 ? static_cast<long>(N) - 1 : H - 1;
  const long columns = across + 1;
  std::vector<double> kernel(static_cast<size_t>(columns) * (down + 1));
  for (long b = 0; b <= down; b++)
    for (long a = 0; a < columns; a++) {
      const double k = 1.0 - (static_cast<double>(a) * a + static_cast<double>(b) * b) / (N * N);
      kernel[static_cast<size_t>(b) * columns + a] = k > 0.0 ? k : 0.0;
    }
  std::vector<float> glow(3 * static_cast<size_t>(W) * H, 0.0f);

  KvRowProgress progress("\nKvGlitterImager():\n");
  for (long y = 0; y < H; y++) {
    for (long x = 0; x < W; x++) {
      KvVector3 g;
      image->GetPixel(static_cast<unsigned char>(channel[0]), x, y, g.x);
      image->GetPixel(static_cast<unsigned char>(channel[1]), x, y, g.y);
      image->GetPixel(static_cast<unsigned char>(channel[2]), x, y, g.z);
      // Unclamped, a glint counts in full; the channels hold floats, so only
      // an infinite one is held (at the largest float).
      if (clamping)
        g = KvVector3(Clamp01(g.x), Clamp01(g.y), Clamp01(g.z));
      else
        g = KvVector3(KvWithinFloat(g.x), KvWithinFloat(g.y), KvWithinFloat(g.z));
      const double s = Weight(Intensity(g));
      if (s == 0.0)
        continue;
      const long i0 = x - across > 0 ? x - across : 0, i1 = x + across < W - 1 ? x + across : W - 1;
      const long j0 = y - down > 0 ? y - down : 0, j1 = y + down < H - 1 ? y + down : H - 1;
      for (long j = j0; j <= j1; j++)
        for (long i = i0; i <= i1; i++) {
          const double k = kernel[static_cast<size_t>(j > y ? j - y : y - j) * columns +
                                  (i > x ? i - x : x - i)] *
                           s;
          // A glint's weight and colour are each within the largest float,
          // so their product is finite; the sum is held within a float.
          float *sum = &glow[3 * (static_cast<size_t>(j) * W + i)];
          sum[0] = static_cast<float>(KvWithinFloat(sum[0] + g.x * k));
          sum[1] = static_cast<float>(KvWithinFloat(sum[1] + g.y * k));
          sum[2] = static_cast<float>(KvWithinFloat(sum[2] + g.z * k));
        }
    }
    progress.Row(y, H);
  }
  progress.Finish(H);

  KvFloatHold hold(kLocation);
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      const float *sum = &glow[3 * (static_cast<size_t>(y) * W + x)];
      KvVector3 c;
      image->GetCPixel(x, y, c);
      image->SetCPixel(x, y,
                       hold.Hold(KvVector3(c.x + sum[0] * intensity, c.y + sum[1] * intensity,
                                           c.z + sum[2] * intensity),
                                 x, y));
    }
  mutex.UnLock();
}

KvImager *KvGlitterImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvGlitterImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvGlitterImager *g = new KvGlitterImager(scene);
  while (const char *name = p.Next()) {
    double f;
    long n;
    if (KvParameterIs(name, "radius")) {
      if (p.Float(name, f))
        g->SetRadius(f);
    } else if (KvParameterIs(name, "threshold")) {
      if (p.Float(name, f))
        g->SetThreshold(f);
    } else if (KvParameterIs(name, "intensity")) {
      // The glow sums are multiplied by it before they are added.
      if (p.Float(name, f))
        g->SetIntensity(KvClampFactor(p.handler, p.location, name, f));
    } else if (KvParameterIs(name, "clamping")) {
      if (p.Int(name, n))
        g->SetClamping(n != 0 ? 1 : 0);
    } else if (KvParameterIs(name, "imager")) {
      p.Imager(g, g->imager);
    } else {
      p.Unknown(name);
    }
  }
  // The glitter channels go into every image from now on; a scene already
  // prepared registers them again at its next preparation.
  if (KvDefaultInterface *di = KvGetDefaultInterface(scene)) {
    if (!di->glitterOutput)
      scene->GetInternal()->changed = 1;
    di->glitterOutput = 1;
  }
  return g;
}

KV_FACTORY_MAKER(KvGlitterImagerFactory, KvImagerFactory)
