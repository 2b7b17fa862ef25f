// "film" imager and its factory.
#include "image/film.h"

#include <cmath>
#include <cstring>

#include "foundation/factor_ceiling.h"
#include "foundation/parameter_name.h"
#include "foundation/random.h"
#include "image/imager_params.h"
#include "image/texture.h"
#include "scene/registry.h"

KvFilmImager::KvFilmImager(KvScene *scene)
    : KvChainImager(scene), grain(0.1), state(0), hold("KvFilmImager()") {}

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
  hold.Reset();
}

void KvFilmImager::SubPixel(long x, long y, double u, double v, const KvNode &node,
                            KvVector3 &color, double &alpha, double &depth) {
  KvChainImager::SubPixel(x, y, u, v, node, color, alpha, depth);
  // The curve falls without bound below 0: a colour below about -88 would
  // expose past the largest float.
  color = hold.Hold(KvVector3(Expose(color.x), Expose(color.y), Expose(color.z)), x, y);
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
      image->SetCPixel(x, y, hold.Hold(KvVector3(c.x + a * u1, c.y + a * u2, c.z + a * u3), x, y));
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
      // The grain adds up to |c| grain to a component of colour c.
      if (p.Float(name, g))
        f->SetGrain(KvClampFactor(p.handler, p.location, name, g));
    } else {
      p.Unknown(name);
    }
  }
  return f;
}

KV_FACTORY_MAKER(KvFilmImagerFactory, KvImagerFactory)
