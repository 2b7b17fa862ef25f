// "smooth" imager and its factory.
#include "image/smooth.h"

#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "image/image_error.h"
#include "image/imager_params.h"
#include "image/smooth_kernel.h"
#include "image/temp_file.h"
#include "image/texture.h"
#include "scene/registry.h"

namespace {

void Clamp01(double &v) {
  if (v < 0.0)
    v = 0.0;
  if (v > 1.0)
    v = 1.0;
}

// One channel: copied into the work texture, then filtered from there back
// into the image, each sum times 1 / its weight total.
template <class Value, class Get, class Set>
void SmoothChannel(KvTexture *image, KvTexture *copy, const double (&weight)[5][5], Get get,
                   Set set) {
  const long W = image->width, H = image->height;
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      Value v;
      get(image, x, y, v);
      set(copy, x, y, v);
    }
  KvSmoothPass<Value>(
      weight, W, H, [&](long x, long y, Value &v) { get(copy, x, y, v); },
      [&](long x, long y, const Value &sum, double total) {
        set(image, x, y, sum * (1.0 / total));
      });
}

}  // namespace

KvSmoothImager::KvSmoothImager(KvScene *scene) : KvChainImager(scene), smooth(0.65) {}

KvSmoothImager::~KvSmoothImager() {}

void KvSmoothImager::SubPixel(long x, long y, double u, double v, const KvNode &node,
                              KvVector3 &color, double &alpha, double &depth) {
  KvChainImager::SubPixel(x, y, u, v, node, color, alpha, depth);
  Clamp01(color.x);
  Clamp01(color.y);
  Clamp01(color.z);
}

void KvSmoothImager::Kernel(double (&weight)[5][5]) const {
  for (int j = -2; j <= 2; j++)
    for (int i = -2; i <= 2; i++) {
      const double t = std::sqrt(static_cast<double>(i * i + j * j)) / smooth;
      weight[j + 2][i + 2] = std::exp(-(t * t));
    }
}

void KvSmoothImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  KvChainImager::ImageEnd(image, data);
  mutex.Lock();
  KvRowProgress header("\nKvSmoothImager():\n");

  // The work texture lives on a file of its own that has no name: a user's
  // file is never touched and nothing is left behind, even by a fatal error.
  KvTextureServer server(10240);
  std::string file;
  int fd = KvOpenNamelessFile("tmp_smooth_", file);
  if (fd < 0) {
    KvImageReport("unable to create the work file \"%s\"", file.c_str(), "KvSmoothImager()", 1);
    mutex.UnLock();
    return;
  }
  KvTemporaryTexture *work = new KvTemporaryTexture(new KvTexture(&server, file.c_str(), "w"), fd);
  work->image->SetFormat(image->width, image->height, image->colorFlag, image->alphaFlag,
                         image->depthFlag);
  delete work->image;
  work->image = new KvTexture(&server, file.c_str(), "rw");
  work->image->MarkBlank();
  KvTexture *copy = work->image;

  if (smooth != 0.0) {
    double weight[5][5];
    Kernel(weight);
    if (image->colorFlag)
      SmoothChannel<KvVector3>(
          image, copy, weight,
          [](KvTexture *t, long x, long y, KvVector3 &c) { t->GetCPixel(x, y, c); },
          [](KvTexture *t, long x, long y, const KvVector3 &c) { t->SetCPixel(x, y, c); });
    if (image->alphaFlag)
      SmoothChannel<double>(
          image, copy, weight,
          [](KvTexture *t, long x, long y, double &a) { t->GetAPixel(x, y, a); },
          [](KvTexture *t, long x, long y, double a) { t->SetAPixel(x, y, a); });
    if (image->depthFlag)
      SmoothChannel<double>(
          image, copy, weight,
          [](KvTexture *t, long x, long y, double &z) { t->GetZPixel(x, y, z); },
          [](KvTexture *t, long x, long y, double z) { t->SetZPixel(x, y, z); });
  }
  KvRowProgress closing("\n");
  delete work;
  mutex.UnLock();
}

KvImager *KvSmoothImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvSmoothImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvSmoothImager *s = new KvSmoothImager(scene);
  while (const char *name = p.Next()) {
    double f;
    if (KvParameterIs(name, "smooth")) {
      if (p.Float(name, f))
        s->SetSmooth(f);
    } else if (KvParameterIs(name, "imager")) {
      p.Imager(s, s->imager);
    } else {
      p.Unknown(name);
    }
  }
  return s;
}

KV_FACTORY_MAKER(KvSmoothImagerFactory, KvImagerFactory)
