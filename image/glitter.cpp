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

// Kernel terms spread in this process (see KvGlitterGlowTerms).
unsigned long long glowTerms = 0;

// The glow row by row, for windows too large to spread glint by glint: the
// kernel 1 - (a^2 + b^2) / N^2 of a glint at row offset b is a quadratic in
// the column offset a over the columns where it is positive, so the glow
// that one row of glints gives a pixel of another row comes from three
// running sums of that row (of G, x G and x^2 G, G a glint's colour times
// its weight) in a few operations, whatever the window's width.  The work
// is the rows that hold glints, times the rows each reaches, times the
// width: one term per pixel and reached row.
template <class GlintAt>
void SpreadByRows(GlintAt &glintAt, const std::vector<unsigned char> &rowGlints, long W, long H,
                  double N, long across, long down, std::vector<float> &glow,
                  KvRowProgress &progress) {
  const double N2 = N * N;
  // For each row offset b the largest column offset (at most across) whose
  // kernel is positive, or -1: the test the kernel table makes.
  std::vector<long> reach(static_cast<size_t>(down) + 1);
  long a = across;
  for (long b = 0; b <= down; b++) {
    while (a >= 0 &&
           !(1.0 - (static_cast<double>(a) * a + static_cast<double>(b) * b) / N2 > 0.0))
      a--;
    reach[static_cast<size_t>(b)] = a;
  }
  // Running sums from column 0: entry 9 x + 3 m + c holds the sum over the
  // columns before x of x^m G in channel c.
  std::vector<double> sums(9 * (static_cast<size_t>(W) + 1), 0.0);
  for (long y = 0; y < H; y++) {
    if (!rowGlints[static_cast<size_t>(y)]) {
      progress.Row(y, H);
      continue;
    }
    for (long x = 0; x < W; x++) {
      KvVector3 g;
      const double s = glintAt(x, y, g);
      const double G[3] = {g.x * s, g.y * s, g.z * s};
      const double X = static_cast<double>(x);
      const double *from = &sums[9 * static_cast<size_t>(x)];
      double *to = &sums[9 * (static_cast<size_t>(x) + 1)];
      for (int c = 0; c < 3; c++) {
        const double v = s != 0.0 ? G[c] : 0.0;
        to[c] = from[c] + v;
        to[3 + c] = from[3 + c] + X * v;
        to[6 + c] = from[6 + c] + X * X * v;
      }
    }
    const long j0 = y - down > 0 ? y - down : 0, j1 = y + down < H - 1 ? y + down : H - 1;
    for (long j = j0; j <= j1; j++) {
      const long b = j > y ? j - y : y - j;
      const long w = reach[static_cast<size_t>(b)];
      if (w < 0)
        continue;
      const double rest = 1.0 - static_cast<double>(b) * b / N2;
      glowTerms += static_cast<unsigned long long>(W);
      for (long i = 0; i < W; i++) {
        const long x0 = i - w > 0 ? i - w : 0, x1 = i + w < W - 1 ? i + w : W - 1;
        const double *lo = &sums[9 * static_cast<size_t>(x0)];
        const double *hi = &sums[9 * (static_cast<size_t>(x1) + 1)];
        const double I = static_cast<double>(i);
        float *sum = &glow[3 * (static_cast<size_t>(j) * W + i)];
        for (int c = 0; c < 3; c++) {
          const double s0 = hi[c] - lo[c], s1 = hi[3 + c] - lo[3 + c], s2 = hi[6 + c] - lo[6 + c];
          // The sum over the columns of G (rest - (x - i)^2 / N^2).
          const double v = rest * s0 - (s2 - 2.0 * I * s1 + I * I * s0) / N2;
          sum[c] = static_cast<float>(KvWithinFloat(sum[c] + v));
        }
      }
    }
    progress.Row(y, H);
  }
}

// The glow glint by glint: each glint adds its colour times its weight
// times the kernel over its window (N - 1 pixels each way, within the
// image).
template <class GlintAt>
void SpreadByGlints(GlintAt &glintAt, long W, long H, double N, long across, long down,
                    std::vector<float> &glow, KvRowProgress &progress) {
  // Only the corner of the kernel a window reaches is made.
  const long columns = across + 1;
  std::vector<double> kernel(static_cast<size_t>(columns) * (down + 1));
  for (long b = 0; b <= down; b++)
    for (long a = 0; a < columns; a++) {
      const double k = 1.0 - (static_cast<double>(a) * a + static_cast<double>(b) * b) / (N * N);
      kernel[static_cast<size_t>(b) * columns + a] = k > 0.0 ? k : 0.0;
    }
  for (long y = 0; y < H; y++) {
    for (long x = 0; x < W; x++) {
      KvVector3 g;
      const double s = glintAt(x, y, g);
      if (s == 0.0)
        continue;
      const long i0 = x - across > 0 ? x - across : 0, i1 = x + across < W - 1 ? x + across : W - 1;
      const long j0 = y - down > 0 ? y - down : 0, j1 = y + down < H - 1 ? y + down : H - 1;
      glowTerms += static_cast<unsigned long long>(j1 - j0 + 1) * (i1 - i0 + 1);
      for (long j = j0; j <= j1; j++)
        for (long i = i0; i <= i1; i++) {
          const double k = kernel[static_cast<size_t>(j > y ? j - y : y - j) * columns +
                                  (i > x ? i - x : x - i)] *
                           s;
          // A glint's weight and colour are each within the largest
          // float, so their product is finite; the sum is held within a
          // float.
          float *sum = &glow[3 * (static_cast<size_t>(j) * W + i)];
          sum[0] = static_cast<float>(KvWithinFloat(sum[0] + g.x * k));
          sum[1] = static_cast<float>(KvWithinFloat(sum[1] + g.y * k));
          sum[2] = static_cast<float>(KvWithinFloat(sum[2] + g.z * k));
        }
    }
    progress.Row(y, H);
  }
}

// The float channel of each glitter component (its place among the
// scene's float render fields), or false (warned) when the image lacks one
// of them or its colour.
bool GlitterChannels(KvScene *scene, const KvTexture *image, long channel[3]) {
  channel[0] = channel[1] = channel[2] = -1;
  if (KvDefaultInterface *di = KvGetDefaultInterface(scene)) {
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
      return false;
    }
  if (!image->colorFlag) {
    Warn("input image has no color channel");
    return false;
  }
  return true;
}

// Adds the glow, times the intensity, to the image's colour (held within
// the largest float).
void AddGlow(KvTexture *image, const std::vector<float> &glow, double intensity) {
  const long W = image->width, H = image->height;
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
}

}  // namespace

unsigned long long KvGlitterGlowTerms() { return glowTerms; }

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
  Glow(image);
  mutex.UnLock();
}

void KvGlitterImager::Glow(KvTexture *image) {
  long channel[3];
  if (!GlitterChannels(scene, image, channel))
    return;
  const long W = image->width, H = image->height;
  const double N = std::trunc((W + H) * 0.5 * radius);
  if (!(N > 1.0))
    return;
  // A glint reaches N - 1 pixels each way, and never further than the image.
  const long across = N - 1.0 < W - 1 ? static_cast<long>(N) - 1 : W - 1;
  const long down = N - 1.0 < H - 1 ? static_cast<long>(N) - 1 : H - 1;
  std::vector<float> glow(3 * static_cast<size_t>(W) * H, 0.0f);

  // A pixel's glint colour, and its weight (returned; 0: no glint).
  auto glintAt = [&](long x, long y, KvVector3 &g) {
    image->GetPixel(static_cast<unsigned char>(channel[0]), x, y, g.x);
    image->GetPixel(static_cast<unsigned char>(channel[1]), x, y, g.y);
    image->GetPixel(static_cast<unsigned char>(channel[2]), x, y, g.z);
    // Unclamped, a glint counts in full; the channels hold floats, so only
    // an infinite one is held (at the largest float).
    if (clamping)
      g = KvVector3(Clamp01(g.x), Clamp01(g.y), Clamp01(g.z));
    else
      g = KvVector3(KvWithinFloat(g.x), KvWithinFloat(g.y), KvWithinFloat(g.z));
    return Weight(Intensity(g));
  };
  // The glints, and the rows that hold any.
  std::vector<unsigned char> rowGlints(H, 0);
  double glints = 0.0;
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      KvVector3 g;
      if (glintAt(x, y, g) != 0.0) {
        rowGlints[y] = 1;
        glints += 1.0;
      }
    }
  double glintRows = 0.0;
  for (long y = 0; y < H; y++)
    glintRows += rowGlints[y];

  // Spread glint by glint, each over its window, while that work is small
  // or below what row sums cost; otherwise row by row (see SpreadByRows).
  const double window = static_cast<double>(2 * across + 1) * static_cast<double>(2 * down + 1);
  const double byGlints = glints * window;
  const double byRows = glintRows * static_cast<double>(2 * down + 1) * static_cast<double>(W);
  KvRowProgress progress("\nKvGlitterImager():\n");
  if (byGlints > KV_GLITTER_DIRECT_TERMS && byGlints > 2.0 * byRows)
    SpreadByRows(glintAt, rowGlints, W, H, N, across, down, glow, progress);
  else
    SpreadByGlints(glintAt, W, H, N, across, down, glow, progress);
  progress.Finish(H);
  AddGlow(image, glow, intensity);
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
