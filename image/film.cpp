// "film" imager and its factory.
#include "image/film.h"

#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "foundation/random.h"
#include "image/imager_params.h"
#include "image/texture.h"
#include "scene/registry.h"

KvFilmImager::KvFilmImager(KvScene *scene) : KvChainImager(scene), grain(0.1), state(0) {}

KvFilmImager::~KvFilmImager() {}

double KvFilmImager::Expose(double c) {
  // S makes the curve's slope at 0 a little above 1 and its limit about 1.2254.
  static const double S = 1.0 / (1.0 - 0.5 * std::exp(-1.0));
  return (1.0 - std::exp(-c)) * S;
}

int32_t KvFilmImager::GrainSeed(long x, long y) {
  // 32-bit arithmetic that wraps, as the grain was always made.
  const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  const uint32_t p = ux * uy;
  uint32_t m = (ux & 0xAAAAAAAAu) | (uy & 0x55555555u);
  m = (m << 16) | (m >> 16);
  return static_cast<int32_t>((m + p) * p);
}

void KvFilmImager::ImageBegin(long width, long height, KvImagerData *data) {
  KvChainImager::ImageBegin(width, height, data);
  state = 0;
}

void KvFilmImager::SubPixel(long x, long y, double u, double v, const KvNode &node,
                            KvVector3 &color, double &alpha, double &depth) {
  KvChainImager::SubPixel(x, y, u, v, node, color, alpha, depth);
  color = KvVector3(Expose(color.x), Expose(color.y), Expose(color.z));
}

void KvFilmImager::Block(KvTexture *image, long x0, long y0, long w, long h) {
  KvChainImager::Block(image, x0, y0, w, h);
  if (!image || !image->colorFlag)
    return;
  for (long x = x0; x < x0 + w; x++)
    for (long y = y0; y < y0 + h; y++) {
      state = GrainSeed(x, y);
      KvVector3 c;
      image->GetCPixel(x, y, c);
      const double a = c.Length() * grain;
      const double u1 = KvInlineRandom(state);
      const double u2 = KvInlineRandom(state);
      const double u3 = KvInlineRandom(state);
      image->SetCPixel(x, y, KvVector3(c.x + a * u1, c.y + a * u2, c.z + a * u3));
    }
}

KvImager *KvFilmImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvFilmImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvFilmImager *f = new KvFilmImager(scene);
  while (const char *name = p.Next()) {
    double g;
    if (KvParameterIs(name, "imager")) {
      p.Imager(f, f->imager);
    } else if (KvParameterIs(name, "grain")) {
      if (p.Float(name, g))
        f->SetGrain(g);
    } else {
      p.Unknown(name);
    }
  }
  return f;
}

KV_FACTORY_MAKER(KvFilmImagerFactory, KvImagerFactory)
