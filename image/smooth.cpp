// "smooth" imager and its factory.
#include "image/smooth.h"

#include <cmath>
#include <cstring>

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

KvVector3 Scale(const KvVector3 &v, double k) { return KvVector3(v.x * k, v.y * k, v.z * k); }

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
  const long W = image->width, H = image->height;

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
    if (image->colorFlag) {
      Kernel(weight);
      for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++) {
          KvVector3 c;
          image->GetCPixel(x, y, c);
          copy->SetCPixel(x, y, c);
        }
      KvSmoothPass<KvVector3>(
          weight, W, H, [&](long x, long y, KvVector3 &c) { copy->GetCPixel(x, y, c); },
          [&](long x, long y, const KvVector3 &sum, double total) {
            image->SetCPixel(x, y, Scale(sum, 1.0 / total));
          });
    }
    if (image->alphaFlag) {
      Kernel(weight);
      for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++) {
          double a;
          image->GetAPixel(x, y, a);
          copy->SetAPixel(x, y, a);
        }
      KvSmoothPass<double>(
          weight, W, H, [&](long x, long y, double &a) { copy->GetAPixel(x, y, a); },
          [&](long x, long y, double sum, double total) {
            image->SetAPixel(x, y, sum * (1.0 / total));
          });
    }
    if (image->depthFlag) {
      Kernel(weight);
      for (long y = 0; y < H; y++)
        for (long x = 0; x < W; x++) {
          double z;
          image->GetZPixel(x, y, z);
          copy->SetZPixel(x, y, z);
        }
      KvSmoothPass<double>(
          weight, W, H, [&](long x, long y, double &z) { copy->GetZPixel(x, y, z); },
          [&](long x, long y, double sum, double total) {
            image->SetZPixel(x, y, sum * (1.0 / total));
          });
    }
  }
  KvRowProgress closing("\n");
  delete work;
  mutex.UnLock();
}

KvImager *KvSmoothImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvSmoothImagerFactory::Create()");
  KvSmoothImager *s = new KvSmoothImager(scene);
  while (const char *name = p.Next()) {
    double f;
    if (std::strcmp(name, "smooth") == 0) {
      if (p.Float(name, f))
        s->SetSmooth(f);
    } else if (std::strcmp(name, "imager") == 0) {
      p.Imager(s, s->imager);
    } else {
      p.Unknown(name);
    }
  }
  return s;
}

KV_FACTORY_MAKER(KvSmoothImagerFactory, KvImagerFactory)
