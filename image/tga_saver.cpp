// "tga-saver" imager, its two TGA adapters and its factory.
#include "image/tga_saver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/parameter_name.h"
#include "foundation/random.h"
#include "image/image_error.h"
#include "image/imager_params.h"
#include "image/saver.h"
#include "image/texture.h"
#include "scene/registry.h"

static const char *const kTGALocation = "KvTGAImagerFactory::Create()";

// Truncates t toward zero and clamps it to 0..254 (NaN gives 0).
static unsigned char ToByte(double t) {
  if (!(t >= 0.0))
    return 0;
  if (t >= 254.0)
    return 254;
  return static_cast<unsigned char>(t);
}

// A value scaled to 0..255 with the random term of draw r added.
static inline unsigned char DitherWith(double scaled, int32_t r) {
  return ToByte(scaled + (r / 2147483647.0 - 0.5));
}

static inline unsigned char Dither(double scaled) { return DitherWith(scaled, std::rand()); }

unsigned char KvDitherByte(double scaled) { return Dither(scaled); }

// out[j] = DitherWith(value(j), r[j]) for j < n, where `two` gives the
// values at j and j + 1 as a pair and `one` the value at j: the same
// operations, two lanes at a time where the processor has them.
template <class Two, class One>
static inline void DitherValues(Two pair, One value, const int32_t *r, unsigned char *out, long n) {
  long j = 0;
#if defined(__SSE2__)
  const __m128d scale = _mm_set1_pd(2147483647.0), half = _mm_set1_pd(0.5),
                top = _mm_set1_pd(254.0), zero = _mm_setzero_pd();
  auto two = [&](long at) {
    __m128d draw = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(r + at)));
    __m128d t = _mm_add_pd(pair(at), _mm_sub_pd(_mm_div_pd(draw, scale), half));
    // Not at least 0 (NaN included) gives 0; from 254 on, 254; else the
    // value truncated.
    __m128i kept = _mm_castpd_si128(_mm_cmpge_pd(t, zero));
    __m128i b = _mm_cvttpd_epi32(_mm_min_pd(t, top));
    return _mm_and_si128(b, _mm_shuffle_epi32(kept, _MM_SHUFFLE(3, 3, 2, 0)));
  };
  for (; j + 4 <= n; j += 4) {
    __m128i four = _mm_unpacklo_epi64(two(j), two(j + 2));
    __m128i packed = _mm_packus_epi16(_mm_packs_epi32(four, four), _mm_setzero_si128());
    int32_t word = _mm_cvtsi128_si32(packed);
    std::memcpy(out + j, &word, 4);
  }
#else
  (void)pair;
#endif
  for (; j < n; j++)
    out[j] = DitherWith(value(j), r[j]);
}

// out[j] = DitherWith(v[j], r[j]) for j < n.
static void DitherAll(const double *v, const int32_t *r, unsigned char *out, long n) {
  DitherValues(
#if defined(__SSE2__)
      [v](long at) { return _mm_loadu_pd(v + at); },
#else
      [](long) { return 0; },
#endif
      [v](long at) { return v[at]; }, r, out, n);
}

// out[j] = DitherWith(255.0 * c[j], r[j]) for j < n: the colour values
// scaled as they are dithered, without a pass that stores them first.
static void DitherScaled(const float *c, const int32_t *r, unsigned char *out, long n) {
  DitherValues(
#if defined(__SSE2__)
      [c](long at) {
        const __m128 f =
            _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(c + at)));
        return _mm_mul_pd(_mm_set1_pd(255.0), _mm_cvtps_pd(f));
      },
#else
      [](long) { return 0; },
#endif
      [c](long at) { return 255.0 * static_cast<double>(c[at]); }, r, out, n);
}

KvTGAImager::KvTGAImager(KvScene *scene) : KvImager(scene), imager(nullptr), alpha(1), depth(0) {
  file[0] = depthFile[0] = '\0';
  SetFile("image.tga");
  KvSetImagerFile(scene, depthFile, "image_z.tga", kTGALocation);
}

KvTGAImager::~KvTGAImager() {}

bool KvTGAImager::SetFile(const char *name) {
  return KvSetImagerFile(scene, file, name, kTGALocation);
}

bool KvTGAImager::SetDepth(unsigned char on, const char *name) {
  depth = on;
  return !on || KvSetImagerFile(scene, depthFile, name, kTGALocation);
}

void KvTGAImager::ImageBegin(long width, long height, KvImagerData *data) {
  if (imager) {
    KvImageBeginMark mark;
    imager->ImageBegin(width, height, data);
  }
  mutex.Lock();
  output.Create(file, static_cast<unsigned short>(width), static_cast<unsigned short>(height),
                alpha);
  mutex.UnLock();
}

void KvTGAImager::SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                           double &a, double &z) {
  if (imager) {
    imager->SubPixel(x, y, u, v, node, color, a, z);
    // A saver stage (this type or "saver", not a type made from them)
    // clamps last: what it hands back is clamped already, and clamping
    // again changes nothing (each value is then NaN or within 0..1).
    const std::type_info &inner = typeid(*imager);
    if (&inner == &typeid(KvSaverImager) || &inner == &typeid(KvTGAImager))
      return;
  }
  KvClampSample(color, a, z);
}

bool KvSubPixelOnlyClamps(const KvImager *imager) {
  // Stages nest only as deep as the scene lets them; a chain is followed
  // only so far.
  for (int depth = 0; imager && depth < 256; depth++) {
    const std::type_info &type = typeid(*imager);
    if (&type == &typeid(KvSaverImager))
      imager = static_cast<const KvSaverImager *>(imager)->imager;
    else if (&type == &typeid(KvTGAImager))
      imager = static_cast<const KvTGAImager *>(imager)->imager;
    else
      return false;
  }
  return !imager;
}

void KvTGAImager::Block(KvTexture *image, long x, long y, long w, long h) {
  if (imager)
    imager->Block(image, x, y, w, h);
  mutex.Lock();
  KVTtoTGA saver(image, alpha);
  output.SaveBlock(file, &saver, x, y, static_cast<unsigned short>(w),
                   static_cast<unsigned short>(h), KVTtoTGA::EncodeRect);
  mutex.UnLock();
}

void KvTGAImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  if (imager)
    imager->ImageEnd(image, data);
  mutex.Lock();
  KVTtoTGA saver(image, alpha);
  if (output.IsOpen()) {
    // The file made at ImageBegin: its header and footer stand as long as
    // the image keeps the size and depth it was made with.
    if (output.Save(file, &saver, KVTtoTGA::EncodeRect) && !output.Close())
      KvImageReport("error writing \"%s\"", file, "KvSaveTGABlock()", 1);
    output.Close();
  } else {
    KvSaveTGA(file, &saver);
  }
  if (depth) {
    zKVTtoTGA zsaver(image, alpha);
    KvSaveTGA(depthFile, &zsaver);
  }
  mutex.UnLock();
}

unsigned short KvTextureTGASaver::GetWidth() const { return texture->width; }
unsigned short KvTextureTGASaver::GetHeight() const { return texture->height; }

unsigned char KVTtoTGA::HasCChannel() const { return texture->colorFlag; }
unsigned char KVTtoTGA::HasAChannel() const {
  return static_cast<unsigned char>(texture->alphaFlag * alpha);
}

void KVTtoTGA::GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                         unsigned char &b) const {
  KvVector3 c;
  texture->GetCPixel(x, y, c);
  r = KvDitherByte(255.0 * c.x);
  g = KvDitherByte(255.0 * c.y);
  b = KvDitherByte(255.0 * c.z);
}

void KVTtoTGA::GetAPixel(long x, long y, unsigned char &a) const {
  double v = 0.0;
  texture->GetAPixel(x, y, v);
  a = KvDitherByte(255.0 - 255.0 * v);
}

void KVTtoTGA::EncodeRect(const KvTGASaver *saver, long x, long y0, long w, long h, long bpp,
                          unsigned char *row, long stride) {
  const KVTtoTGA *s = static_cast<const KVTtoTGA *>(saver);
  // The rectangle's dithering draws come from one run: the values and the
  // order of the rand() calls of GetCPixel and GetAPixel, pixel by pixel
  // (red, green, blue, then alpha) and row by row, taken a run of pixels
  // at a time.
  KvRandRun draws;
  const long per = bpp == 4 ? 4 : 3;
  constexpr long kRun = 64;  // pixels drawn for at a time (a block row is 50)
  // The draws of as many whole rows as fit are taken at once (each pixel
  // takes `per` of them, whichever way it is read); rows longer than that
  // take theirs a run at a time.
  constexpr long kDraws = 2048;
  int32_t d[kDraws];
  const long rowDraws = per * w;
  const bool byRows = rowDraws > 0 && rowDraws <= kDraws;
  const long rowsPerFill = byRows ? kDraws / rowDraws : 0;
  const int32_t *next = d;
  double values[4 * kRun];
  unsigned char bytes[4 * kRun];
  for (long y = y0; y < y0 + h; y++, row += stride) {
    unsigned char *q = row;
    if (byRows && (y == y0 || next == d + rowsPerFill * rowDraws)) {
      long rows = y0 + h - y < rowsPerFill ? y0 + h - y : rowsPerFill;
      draws.Fill(d, rows * rowDraws);
      next = d;
    }
    for (long i = 0; i < w;) {
      long at = 0, n = 0;
      KvTextureBlock *b = s->texture->OpenRun(x + i, y, at, n);
      // The values in the order of their draws.
      if (!b) {
        // Outside the image, unreadable or not paged in: one pixel, from the
        // texture's getters, as in GetCPixel and GetAPixel.
        KvVector3 c;
        s->texture->GetCPixel(x + i, y, c);
        n = 1;
        values[0] = 255.0 * c.x;
        values[1] = 255.0 * c.y;
        values[2] = 255.0 * c.z;
        if (bpp == 4) {
          double a = 0.0;
          s->texture->GetAPixel(x + i, y, a);
          values[3] = 255.0 - 255.0 * a;
        }
      } else {
        if (n > w - i)
          n = w - i;
        if (n > kRun)
          n = kRun;
        // Without alpha the colours are scaled as they are dithered.
        if (bpp == 4) {
          const float *c = b->color + 3 * at, *a = b->alpha + at;
          double *v = values;
          for (long k = 0; k < n; k++, c += 3, v += 4) {
            v[0] = 255.0 * static_cast<double>(c[0]);
            v[1] = 255.0 * static_cast<double>(c[1]);
            v[2] = 255.0 * static_cast<double>(c[2]);
            v[3] = 255.0 - 255.0 * static_cast<double>(a[k]);
          }
        }
      }
      // Dithered all at once, then stored blue, green, red (and alpha).
      const int32_t *r = next;
      if (byRows) {
        next += per * n;
      } else {
        draws.Fill(d, per * n);
        r = d;
      }
      if (b && bpp != 4) {
        DitherScaled(b->color + 3 * at, r, bytes, 3 * n);
        b->Close();
      } else {
        if (b)
          b->Close();
        DitherAll(values, r, bytes, per * n);
      }
      for (long k = 0; k < n; k++, q += bpp) {
        const unsigned char *t = bytes + per * k;
        q[0] = t[2];
        q[1] = t[1];
        q[2] = t[0];
        if (bpp == 4)
          q[3] = t[3];
      }
      i += n;
    }
  }
}

unsigned char zKVTtoTGA::HasCChannel() const { return texture->depthFlag; }
unsigned char zKVTtoTGA::HasAChannel() const {
  return static_cast<unsigned char>(texture->depthFlag * alpha);
}

void zKVTtoTGA::GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                          unsigned char &b) const {
  double d = 0.0;
  texture->GetZPixel(x, y, d);
  r = g = b = ToByte(255.0 * d);
}

void zKVTtoTGA::GetAPixel(long x, long y, unsigned char &a) const {
  double d = 0.0;
  texture->GetZPixel(x, y, d);
  a = ToByte(255.0 - 255.0 * d);
}

KvImager *KvTGAImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvTGAImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvTGAImager *t = new KvTGAImager(scene);
  while (const char *name = p.Next()) {
    if (KvParameterIs(name, "file")) {
      const char *file;
      if (p.String("file", file) && !t->SetFile(file))
        p.Report("file name too long");
    } else if (KvParameterIs(name, "imager")) {
      p.Imager(t, t->imager);
    } else if (KvParameterIs(name, "alpha")) {
      long on;
      if (p.Int("alpha", on))
        t->SetAlpha(on != 0);
    } else if (KvParameterIs(name, "depth")) {
      long on;
      if (!p.Int("depth", on))
        continue;
      if (!on) {
        t->SetDepth(0, nullptr);
        continue;
      }
      // A non-zero flag takes the depth file's name from the next entry.
      long at = p.Index();
      if (!p.Has(at) || p.Entry(at).type != KV_ARG_STRING) {
        p.Report("wrong type for \"depth\" parameter");
        continue;
      }
      const char *s = p.Entry(at).GetString();
      if (!t->SetDepth(1, s ? s : ""))
        p.Report("file name too long");
      p.Seek(at + 1);
    } else {
      p.Unknown(name);
    }
  }
  return t;
}

KV_FACTORY_MAKER(KvTGAImagerFactory, KvImagerFactory)
