// KVT reader and writer: header, whole file and rectangles, tile by tile.
// Offsets are computed in 64 bits; every short read or write is a failure.
#include "image/kvt.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/lock.h"
#include "image/image_error.h"
#include "image/output_file.h"
#include "image/texture.h"
#include "scene/scene_path.h"

double LDEXP[256];

static KvMutex kvtLock;

static const long kTile = 50;

// Reports of colours out of range made by the encoders: an open file does
// not skip a pass whose encoding would report again.
static unsigned long colourReports = 0;
static const size_t kNameField = 256;

// 2^(i - 136) is a normal double for every i: its exponent field is
// i - 136 + 1023 and its mantissa zero.  Built from the bits, so that the
// writers can refill the table on every call at little cost.
void KvFillLDEXP() {
  for (int i = 0; i < 256; i++) {
    uint64_t bits = static_cast<uint64_t>(i + 887) << 52;
    std::memcpy(&LDEXP[i], &bits, 8);
  }
}

// frexp of a normal positive m (m >= 1e-32): the exponent field gives e,
// with m = f 2^e and f in [0.5, 1).  The scale 256 f / m is then exactly
// 2^(8 - e), a normal double made from its exponent field.
static inline double ColourScale(double m, int &e) {
  uint64_t bits;
  std::memcpy(&bits, &m, 8);
  e = static_cast<int>((bits >> 52) & 0x7FF) - 1022;
  bits = static_cast<uint64_t>(1023 + 8 - e) << 52;
  double s;
  std::memcpy(&s, &bits, 8);
  return s;
}

// KvToRPixel for three finite components (the common case): fmax is then
// the plain maximum, no component is infinite and m is normal when at least
// 1e-32, so the general steps reduce to these.  False, with nothing
// written, when a component is not finite.
static inline bool ToRPixelFinite(double r, double g, double b, unsigned char *out) {
  const double ar = std::fabs(r), ag = std::fabs(g), ab = std::fabs(b);
  const double big = 1.7976931348623157e308;
  if (!(ar <= big && ag <= big && ab <= big))
    return false;
  double m = ar > ag ? ar : ag;
  m = m > ab ? m : ab;
  if (!(m >= 1e-32)) {
    std::memset(out, 0, 5);
    return true;
  }
  int e;
  const double s = ColourScale(m, e);
  if (e > 127) {
    colourReports++;
    KvImageReport("color out of range", nullptr, "KvToRPixel()", 0);
    e = 127;
  }
  const double v[3] = {ar * s, ag * s, ab * s};
  for (int i = 0; i < 3; i++)
    out[i] = static_cast<unsigned char>(v[i] > 255.0 ? 255.0 : v[i]);
  out[3] = static_cast<unsigned char>(e + 128);
  out[4] = static_cast<unsigned char>((r < 0 ? 1 : 0) | (g < 0 ? 2 : 0) | (b < 0 ? 4 : 0));
  return true;
}

void KvToRPixel(double r, double g, double b, unsigned char (&out)[5]) {
  if (ToRPixelFinite(r, g, b, out))
    return;
  const double c[3] = {r, g, b};
  // The largest magnitude skips a NaN component, quiet or signalling alike
  // (no comparison with a NaN holds), which is then stored as 0.
  double m = 0.0;
  for (double x : c)
    if (std::fabs(x) > m)
      m = std::fabs(x);
  if (!(m >= 1e-32)) {
    std::memset(out, 0, 5);
    return;
  }
  int e = 0;
  double s;
  if (std::isinf(m)) {
    e = 128;
    s = 0.0;
  } else {
    s = ColourScale(m, e);
  }
  if (e > 127) {
    colourReports++;
    KvImageReport("color out of range", nullptr, "KvToRPixel()", 0);
    e = 127;
  }
  for (int i = 0; i < 3; i++) {
    double v = std::isinf(c[i]) ? 255.0 : std::fabs(c[i]) * s;
    // The largest component can round up to 256.
    if (!(v >= 0.0))
      v = 0.0;
    if (v > 255.0)
      v = 255.0;
    out[i] = static_cast<unsigned char>(v);
  }
  out[3] = static_cast<unsigned char>(e + 128);
  out[4] = static_cast<unsigned char>((r < 0 ? 1 : 0) | (g < 0 ? 2 : 0) | (b < 0 ? 4 : 0));
}

// The colours of n pixels (three floats each) into n five-byte pieces, as
// KvToRPixel makes them.  Pixels of finite colour below the range's top
// take the steps of ToRPixelFinite with the three components side by side
// in single precision, each lane the scalar step on the same value: a
// float is a double exactly; the absolute values, the maximum and the
// exponent e (from the float's exponent field, m being normal) are the
// same; the scale 2^(8 - e) is a normal float, and a product with it is
// exact unless below 2^-126, where both truncate to 0; the minimum with 255,
// the truncation and the sign tests are the same.  Any other pixel goes
// through KvToRPixel itself, with its report.
void KvToRPixelRun(const float *c, long n, unsigned char *out) {
#if defined(__SSE2__)
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 big = _mm_set1_ps(3.40282347e38f), top = _mm_set1_ps(255.0f);
  const __m128 zero = _mm_setzero_ps();
  for (long k = 0; k < n; k++, c += 3, out += 5) {
    // Red, green, blue and a zero lane.
    const __m128 rgb =
        _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(c))),
                      _mm_load_ss(c + 2));
    const __m128 a = _mm_and_ps(rgb, absMask);
    if ((_mm_movemask_ps(_mm_cmple_ps(a, big)) & 7) != 7) {
      unsigned char e[5];
      KvToRPixel(c[0], c[1], c[2], e);
      std::memcpy(out, e, 5);
      continue;
    }
    // m = ar > ag ? ar : ag, then m > ab ? m : ab.
    const __m128 m = _mm_max_ss(_mm_max_ss(a, _mm_shuffle_ps(a, a, 1)), _mm_movehl_ps(a, a));
    const float mv = _mm_cvtss_f32(m);
    if (!(static_cast<double>(mv) >= 1e-32)) {
      std::memset(out, 0, 5);
      continue;
    }
    uint32_t bits;
    std::memcpy(&bits, &mv, 4);
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 126;
    if (e > 127) {
      unsigned char q[5];
      KvToRPixel(c[0], c[1], c[2], q);
      std::memcpy(out, q, 5);
      continue;
    }
    const __m128 sc = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>((127 + 8 - e) << 23)));
    // v > 255 ? 255 : v is the minimum with 255 (equal values are equal).
    const __m128i v = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(a, sc), top));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    // The zero lane's byte gives way to the exponent byte.
    const uint32_t word =
        static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) | static_cast<uint32_t>(e + 128) << 24;
    std::memcpy(out, &word, 4);
    out[4] = static_cast<unsigned char>(_mm_movemask_ps(_mm_cmplt_ps(rgb, zero)) & 7);
  }
#else
  for (long k = 0; k < n; k++, c += 3, out += 5) {
    if (ToRPixelFinite(c[0], c[1], c[2], out))
      continue;
    unsigned char e[5];
    KvToRPixel(c[0], c[1], c[2], e);
    std::memcpy(out, e, 5);
  }
#endif
}

KvVector3 KvFromRPixel(const unsigned char *in) {
  KvVector3 c;
  if (in[3] == 0)
    return c;
  double k = LDEXP[in[3]];
  c.x = (in[0] + 0.5) * k;
  c.y = (in[1] + 0.5) * k;
  c.z = (in[2] + 0.5) * k;
  if (in[4] & 1)
    c.x = -c.x;
  if (in[4] & 2)
    c.y = -c.y;
  if (in[4] & 4)
    c.z = -c.z;
  return c;
}

namespace {

struct KvtHeader {
  unsigned char c = 0, a = 0, z = 0, nI = 0, nF = 0;
  unsigned short w = 0, h = 0;
  // Plane bytes per pixel.
  long long P() const { return 5LL * c + 4LL * a + 4LL * z + 4LL * nI + 4LL * nF; }
  long long Pixels() const { return static_cast<long long>(w) * h; }
};

// Byte offset of tile (tx, ty) in a plane starting at `plane`, b bytes a pixel.
long long TileOffset(long long plane, int b, long W, long H, long tx, long ty) {
  long th = H - kTile * ty < kTile ? H - kTile * ty : kTile;
  return plane + b * (kTile * W * ty + kTile * th * tx);
}

void TileSize(long W, long H, long tx, long ty, long &tw, long &th) {
  tw = W - kTile * tx < kTile ? W - kTile * tx : kTile;
  th = H - kTile * ty < kTile ? H - kTile * ty : kTile;
}

bool Seek(FILE *f, long long off) { return fseeko(f, static_cast<off_t>(off), SEEK_SET) == 0; }

// Fills LDEXP, takes the KVT lock and opens `name`.  On failure the lock is
// released, the loader (when given) told and "unable to open" reported, and
// the result is null.  An output ("wb") of `size` bytes is opened as
// KvOpenOutput does, with zeros over [zeroFrom, zeroTo) when it is kept,
// and `start` tells which; `accessMode` is O_WRONLY or O_RDWR.
FILE *OpenLocked(const char *name, const char *mode, const char *loc,
                 KvTextureLoader *errLoader = nullptr, long long size = -1, long long zeroFrom = 0,
                 long long zeroTo = 0, KvOutputStart *start = nullptr,
                 int accessMode = O_WRONLY) {
  KvFillLDEXP();
  kvtLock.Lock();
  FILE *f = nullptr;
  if (std::strcmp(mode, "wb") == 0) {
    // An output: made without following a link planted at a confined name.
    int fd;
    KvOutputStart how = KvOpenOutput(name, accessMode, size, zeroFrom, zeroTo, fd);
    if (start)
      *start = how;
    if (fd >= 0 && !(f = fdopen(fd, mode)))
      close(fd);
  } else {
    f = std::fopen(name, mode);
  }
  if (!f) {
    kvtLock.UnLock();
    if (errLoader)
      errLoader->OnError();
    KvImageReport("unable to open \"%s\"", name, loc, 1);
  }
  return f;
}

// Opens `name` and reads its header.  Returns null after a report (and the
// loader's OnError) when it cannot be opened or the header is damaged;
// throws KvNotTextureFormat when the magic is missing.  The KVT lock is held
// while the returned file is open.
FILE *OpenChecked(const char *name, const char *loc, KvTextureLoader *errLoader, KvtHeader &hd) {
  FILE *f = OpenLocked(name, "rb", loc, errLoader);
  if (!f)
    return nullptr;
  unsigned char b[15];
  if (std::fread(b, 1, 3, f) != 3 || std::memcmp(b, "KVT", 3) != 0) {
    std::fclose(f);
    kvtLock.UnLock();
    throw KvNotTextureFormat();
  }
  bool ok = std::fread(b + 3, 1, 12, f) == 12 && b[8] == 0 && b[9] == 0 && b[10] == 0 &&
            b[3] <= 1 && b[4] <= 1 && b[5] <= 1;
  if (!ok) {
    std::fclose(f);
    kvtLock.UnLock();
    if (errLoader)
      errLoader->OnError();
    KvImageReport("error reading \"%s\"", name, loc, 1);
    return nullptr;
  }
  hd.c = b[3];
  hd.a = b[4];
  hd.z = b[5];
  hd.nI = b[6];
  hd.nF = b[7];
  hd.w = static_cast<unsigned short>(b[11] | (b[12] << 8));
  hd.h = static_cast<unsigned short>(b[13] | (b[14] << 8));
  // A file shorter than its planes and names is damaged.
  long long need = 15 + hd.P() * hd.Pixels() + 256LL * (hd.nI + hd.nF);
  if (fseeko(f, 0, SEEK_END) != 0 || ftello(f) < need) {
    std::fclose(f);
    kvtLock.UnLock();
    if (errLoader)
      errLoader->OnError();
    KvImageReport("error reading \"%s\"", name, loc, 1);
    return nullptr;
  }
  return f;
}

void FreeNames(char **names, int n) {
  if (!names)
    return;
  for (int i = 0; i < n; i++) {
    std::free(names[i]);
    names[i] = nullptr;
  }
}

// Reads n name fields at `off` into fresh blocks, always zero-terminated.
bool ReadNames(FILE *f, long long off, int n, char **names) {
  for (int i = 0; i < n; i++)
    names[i] = nullptr;
  if (n == 0)
    return true;
  if (!Seek(f, off))
    return false;
  for (int i = 0; i < n; i++) {
    char *s = static_cast<char *>(std::calloc(kNameField + 1, 1));
    if (!s || std::fread(s, 1, kNameField, f) != kNameField) {
      std::free(s);
      FreeNames(names, i);
      return false;
    }
    names[i] = s;
  }
  return true;
}

void Fail(FILE *f, const char *name, const char *loc, KvTextureLoader *errLoader) {
  std::fclose(f);
  kvtLock.UnLock();
  if (errLoader)
    errLoader->OnError();
  KvImageReport("error reading \"%s\"", name, loc, 1);
}

// Hands the part of the rectangle in every overlapped tile to the loader,
// plane by plane.  Returns false on a failed seek or a short read.
bool DeliverRect(FILE *f, const KvtHeader &hd, KvTextureLoader *loader, long x, long y, long w,
                 long h) {
  const long W = hd.w, H = hd.h;
  long long plane = 15;
  const long long WH = hd.Pixels();
  const int nPlanes = 3 + hd.nI + hd.nF;
  unsigned char buf[kTile * kTile * 5];  // on the stack: loaders and savers re-enter
  for (int p = 0; p < nPlanes; p++) {
    bool present = p == 0 ? hd.c : p == 1 ? hd.a : p == 2 ? hd.z : true;
    if (!present)
      continue;
    int b = p == 0 ? 5 : 4;
    for (long ty = y / kTile; ty <= (y + h - 1) / kTile; ty++) {
      for (long tx = x / kTile; tx <= (x + w - 1) / kTile; tx++) {
        long tw, th;
        TileSize(W, H, tx, ty, tw, th);
        size_t bytes = static_cast<size_t>(b) * tw * th;
        if (!Seek(f, TileOffset(plane, b, W, H, tx, ty)) || std::fread(buf, 1, bytes, f) != bytes)
          return false;
        long ly0 = y - kTile * ty > 0 ? y - kTile * ty : 0;
        long ly1 = y + h - 1 - kTile * ty < th - 1 ? y + h - 1 - kTile * ty : th - 1;
        long lx0 = x - kTile * tx > 0 ? x - kTile * tx : 0;
        long lx1 = x + w - 1 - kTile * tx < tw - 1 ? x + w - 1 - kTile * tx : tw - 1;
        for (long ly = ly0; ly <= ly1; ly++) {
          for (long lx = lx0; lx <= lx1; lx++) {
            const unsigned char *q = buf + b * (ly * tw + lx);
            long px = kTile * tx + lx, py = kTile * ty + ly;
            if (p == 0) {
              loader->SetCPixel(px, py, KvFromRPixel(q));
              continue;
            }
            uint32_t u = static_cast<uint32_t>(q[0]) | (static_cast<uint32_t>(q[1]) << 8) |
                         (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[3]) << 24);
            float fv;
            std::memcpy(&fv, &u, 4);
            if (p == 1)
              loader->SetAPixel(px, py, fv);
            else if (p == 2)
              loader->SetZPixel(px, py, fv);
            else if (p < 3 + hd.nI)
              loader->SetPixel(static_cast<unsigned char>(p - 3), px, py,
                               static_cast<long>(static_cast<int32_t>(u)));
            else
              loader->SetPixel(static_cast<unsigned char>(p - 3 - hd.nI), px, py,
                               static_cast<double>(fv));
          }
        }
      }
    }
    plane += b * WH;
  }
  return true;
}

// Rectangle read; `announce` false skips the names and SetFormat (the
// whole-file read has announced the format already).
bool ReadRect(const char *name, KvTextureLoader *loader, long x, long y, long w, long h,
              bool announce) {
  const char *loc = "KvLoadTextureBlock()";
  KvtHeader hd;
  FILE *f = OpenChecked(name, loc, loader, hd);
  if (!f)
    return false;
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > hd.w || y + h > hd.h) {
    Fail(f, name, loc, loader);
    return false;
  }
  if (announce) {
    char *intNames[255], *floatNames[255];
    long long namesAt = 15 + hd.P() * hd.Pixels();
    if (!ReadNames(f, namesAt, hd.nI, intNames)) {
      Fail(f, name, loc, loader);
      return false;
    }
    if (!ReadNames(f, namesAt + 256LL * hd.nI, hd.nF, floatNames)) {
      FreeNames(intNames, hd.nI);
      Fail(f, name, loc, loader);
      return false;
    }
    bool go = loader->SetFormat(static_cast<unsigned short>(w), static_cast<unsigned short>(h),
                                hd.c, hd.a, hd.z, hd.nI, intNames, hd.nF, floatNames);
    FreeNames(intNames, hd.nI);
    FreeNames(floatNames, hd.nF);
    if (!go) {
      std::fclose(f);
      kvtLock.UnLock();
      return true;
    }
  }
  if (w > 0 && h > 0 && !DeliverRect(f, hd, loader, x, y, w, h)) {
    Fail(f, name, loc, loader);
    return false;
  }
  std::fclose(f);
  kvtLock.UnLock();
  return true;
}

void PutLE32(unsigned char *q, uint32_t u) {
  q[0] = static_cast<unsigned char>(u);
  q[1] = static_cast<unsigned char>(u >> 8);
  q[2] = static_cast<unsigned char>(u >> 16);
  q[3] = static_cast<unsigned char>(u >> 24);
}

uint32_t FloatBits(double v) {
  float fv = static_cast<float>(v);
  uint32_t u;
  std::memcpy(&u, &fv, 4);
  return u;
}

// Saver's names as private copies (null stays null).
void CopySaverNames(const KvTextureSaver *s, unsigned char nI, unsigned char nF, char **in,
                    char **fn) {
  for (int i = 0; i < nI; i++) {
    const char *n = s->GetIntChannelName(static_cast<unsigned char>(i));
    in[i] = n ? strdup(n) : nullptr;
  }
  for (int i = 0; i < nF; i++) {
    const char *n = s->GetFloatChannelName(static_cast<unsigned char>(i));
    fn[i] = n ? strdup(n) : nullptr;
  }
}

// Whether the open file starts with the KVT magic; closes it.
bool ReadsMagic(FILE *f) {
  unsigned char b[3];
  const bool kvt = std::fread(b, 1, 3, f) == 3 && std::memcmp(b, "KVT", 3) == 0;
  std::fclose(f);
  return kvt;
}

}  // namespace

bool KvCheckTexture(const char *name) {
  FILE *f = OpenLocked(name, "rb", "KvCheckTexture()");
  if (!f)
    return false;
  const bool kvt = ReadsMagic(f);
  kvtLock.UnLock();
  return kvt;
}

bool KvIsTextureFile(const char *name) {
  FILE *f = std::fopen(name, "rb");
  return f && ReadsMagic(f);
}

bool KvLoadTextureHeader(const char *name, unsigned short *w, unsigned short *h, unsigned char *c,
                         unsigned char *a, unsigned char *z, unsigned char *nInt, char **intNames,
                         unsigned char *nFloat, char **floatNames) {
  const char *loc = "KvLoadTextureHeader()";
  KvtHeader hd;
  FILE *f = OpenChecked(name, loc, nullptr, hd);
  if (!f)
    return false;
  long long namesAt = 15 + hd.P() * hd.Pixels();
  if (intNames && !ReadNames(f, namesAt, hd.nI, intNames)) {
    Fail(f, name, loc, nullptr);
    return false;
  }
  if (floatNames && !ReadNames(f, namesAt + 256LL * hd.nI, hd.nF, floatNames)) {
    if (intNames)
      FreeNames(intNames, hd.nI);
    Fail(f, name, loc, nullptr);
    return false;
  }
  std::fclose(f);
  kvtLock.UnLock();
  if (w)
    *w = hd.w;
  if (h)
    *h = hd.h;
  if (c)
    *c = hd.c;
  if (a)
    *a = hd.a;
  if (z)
    *z = hd.z;
  if (nInt)
    *nInt = hd.nI;
  if (nFloat)
    *nFloat = hd.nF;
  return true;
}

// Reads the header with names of its own and announces the file's format to
// the loader; false when the header cannot be read (after OnError) or the
// loader declines.
static bool AnnounceHeader(const char *name, KvTextureLoader *loader, KvtHeader &hd) {
  char *in[255], *fn[255];
  if (!KvLoadTextureHeader(name, &hd.w, &hd.h, &hd.c, &hd.a, &hd.z, &hd.nI, in, &hd.nF, fn)) {
    loader->OnError();
    return false;
  }
  bool go = loader->SetFormat(hd.w, hd.h, hd.c, hd.a, hd.z, hd.nI, in, hd.nF, fn);
  FreeNames(in, hd.nI);
  FreeNames(fn, hd.nF);
  return go;
}

bool KvLoadTextureHeader(const char *name, KvTextureLoader *loader) {
  KvtHeader hd;
  return AnnounceHeader(name, loader, hd);
}

bool KvLoadTexture(const char *name, KvTextureLoader *loader) {
  KvtHeader hd;
  if (!AnnounceHeader(name, loader, hd))
    return false;
  // Without planes there is no pixel to hand over.
  if (hd.P() == 0)
    return true;
  const long w = hd.w, h = hd.h;
  for (long ty = 0; ty * kTile < h; ty++) {
    for (long tx = 0; tx * kTile < w; tx++) {
      long tw, th;
      TileSize(w, h, tx, ty, tw, th);
      if (!ReadRect(name, loader, kTile * tx, kTile * ty, tw, th, false))
        return false;
    }
  }
  return true;
}

bool KvLoadTextureBlock(const char *name, KvTextureLoader *loader, long x, long y, long w, long h) {
  return ReadRect(name, loader, x, y, w, h, true);
}

namespace {

// Writes the header, zero planes and name fields of a new KVT file, an
// output under way in `output` from its opening.  With `kept`, the file is
// opened for reading and writing and stays open at *kept (the KVT lock
// held) for the caller to write the planes in place: from its making to
// its end the file is never without a descriptor, so whatever removes the
// files a process holds open finds it.  Otherwise the file is closed.
bool WriteNewTexture(const char *name, unsigned short w, unsigned short h, unsigned char c,
                     unsigned char a, unsigned char z, unsigned char nInt, char **intNames,
                     unsigned char nFloat, char **floatNames, KvOutputGuard &output, int *kept) {
  const char *loc = "KvSaveTextureHeader()";
  // Planes (a black colour is five zero bytes, every other value four),
  // then the name fields.
  long long left = (5LL * c + 4LL * a + 4LL * z + 4LL * nInt + 4LL * nFloat) * w * h;
  KvOutputStart start = KvOutputStart::kEmpty;
  FILE *f = OpenLocked(name, "wb", loc, nullptr, 15 + left + 256LL * (nInt + nFloat), 15, 15 + left,
                       &start, kept ? O_RDWR : O_WRONLY);
  if (!f)
    return false;
  // The file's old content is gone: a failed write removes it.
  output.Begin(name, fileno(f));
  unsigned char hdr[15] = {'K',
                           'V',
                           'T',
                           c,
                           a,
                           z,
                           nInt,
                           nFloat,
                           0,
                           0,
                           0,
                           static_cast<unsigned char>(w & 255),
                           static_cast<unsigned char>(w >> 8),
                           static_cast<unsigned char>(h & 255),
                           static_cast<unsigned char>(h >> 8)};
  bool ok = std::fwrite(hdr, 1, 15, f) == 15;
  // Zero planes.  A kept file has them already; an empty regular file is
  // extended over them, which reads as zeros without writing them; anything
  // else (a device) is given the zeros.
  ok = ok && std::fflush(f) == 0;
  if (ok && (start == KvOutputStart::kZeroed ||
             ftruncate(fileno(f), static_cast<off_t>(15 + left)) == 0)) {
    ok = fseeko(f, static_cast<off_t>(15 + left), SEEK_SET) == 0;
    left = 0;
  }
  static const unsigned char zeros[65536] = {0};
  while (ok && left > 0) {
    size_t n =
        left > static_cast<long long>(sizeof zeros) ? sizeof zeros : static_cast<size_t>(left);
    ok = std::fwrite(zeros, 1, n, f) == n;
    left -= static_cast<long long>(n);
  }
  // Name fields: up to 255 name bytes, zero-filled to 256.
  for (int i = 0; ok && i < nInt + nFloat; i++) {
    char field[kNameField] = {0};
    char **names = i < nInt ? intNames : floatNames;
    const char *s = names ? names[i < nInt ? i : i - nInt] : nullptr;
    if (s)
      std::strncpy(field, s, kNameField - 1);
    ok = std::fwrite(field, 1, kNameField, f) == kNameField;
  }
  // The written bytes reach the file before the descriptor is taken over.
  int fd = -1;
  if (ok && kept) {
    ok = std::fflush(f) == 0;
    fd = ok ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 0) : -1;
  }
  if (std::fclose(f) != 0)
    ok = false;
  if (kept && fd < 0 && ok) {
    kvtLock.UnLock();
    output.Drop();
    KvImageReport("unable to open \"%s\"", name, loc, 1);
    return false;
  }
  if (!ok) {
    if (fd >= 0)
      close(fd);
    kvtLock.UnLock();
    output.Drop();
    KvImageReport("error writing \"%s\"", name, loc, 1);
    return false;
  }
  if (kept)
    *kept = fd;
  else
    kvtLock.UnLock();
  return true;
}

}  // namespace

bool KvSaveTextureHeader(const char *name, unsigned short w, unsigned short h, unsigned char c,
                         unsigned char a, unsigned char z, unsigned char nInt, char **intNames,
                         unsigned char nFloat, char **floatNames) {
  KvOutputGuard output;
  if (!WriteNewTexture(name, w, h, c, a, z, nInt, intNames, nFloat, floatNames, output, nullptr))
    return false;
  output.Keep();
  return true;
}

bool KvSaveTextureHeader(const char *name, const KvTextureSaver *saver) {
  unsigned char nI = saver->GetIntChannelCount(), nF = saver->GetFloatChannelCount();
  char *in[255], *fn[255];
  CopySaverNames(saver, nI, nF, in, fn);
  bool r = KvSaveTextureHeader(name, saver->GetWidth(), saver->GetHeight(), saver->HasCChannel(),
                               saver->HasAChannel(), saver->HasZChannel(), nI, in, nF, fn);
  FreeNames(in, nI);
  FreeNames(fn, nF);
  return r;
}

namespace {

// With a copy of the file, the pieces a rectangle changes in one plane are
// written as spans: a piece closer than this to the span before it joins
// that span (carrying the copy's bytes between them), a farther one starts
// a new span.  Neighbouring tiles of a tile row then go in one write, while
// a rectangle across two tile rows does not rewrite the whole row between.
const long long kJoinGap = 16 << 10;

// Writes the saver's rectangle into the open file, laid out by the saver's
// format: a whole tile of a plane in one positional write, a part of a tile
// one write per row of the part.  With `copy` (the file's bytes from offset
// 15 on, as this writer left them) the bytes go into the copy instead, and
// each plane is then written in spans joined over gaps of up to `joinGap`
// bytes; a negative `joinGap` only fills the copy, for the caller to write,
// and widens `changed` over what changed.  A piece whose bytes the copy (and
// so the file) already holds is not written again.
// False when the rectangle leaves the image or a write fails (the rest is
// then left unwritten).
struct ChangedSpan {
  long long lo = -1, hi = -1;  // file offsets; lo < 0 while nothing changed
};

bool WriteRect(int fd, const KvTextureSaver *saver, long x, long y, long w, long h,
               unsigned char *copy = nullptr, const KvTexture *image = nullptr,
               long long joinGap = kJoinGap, ChangedSpan *changed = nullptr) {
  KvtHeader hd;
  hd.w = saver->GetWidth();
  hd.h = saver->GetHeight();
  hd.c = saver->HasCChannel() ? 1 : 0;
  hd.a = saver->HasAChannel() ? 1 : 0;
  hd.z = saver->HasZChannel() ? 1 : 0;
  hd.nI = saver->GetIntChannelCount();
  hd.nF = saver->GetFloatChannelCount();
  const long W = hd.w, H = hd.h;
  // A rectangle outside the image would land in other tiles' bytes.
  bool ok = x >= 0 && y >= 0 && w >= 0 && h >= 0 && x + w <= W && y + h <= H;
  const long long WH = hd.Pixels();
  long long plane = 15;
  unsigned char buf[kTile * kTile * 5];  // on the stack: loaders and savers re-enter
  const int nPlanes = 3 + hd.nI + hd.nF;
  // Bytes per pixel of plane p; 0 for a plane the saver lacks.
  auto planeBytes = [&](int p) {
    bool present = p == 0 ? hd.c : p == 1 ? hd.a : p == 2 ? hd.z : true;
    return !present ? 0 : p == 0 ? 5 : 4;
  };
  // The part of each tile the rectangle covers, tile row by tile row: rows
  // ly0..ly1 and columns lx0..lx1 inside the tile, whose first byte in a
  // plane of b bytes a pixel starting at `pl` is `start`.  Stops at the
  // first part f refuses.
  struct TilePart {
    long tx, ty, tw, th, lx0, lx1, ly0, ly1;
    long long start;
  };
  auto forEachPart = [&](long long pl, int b, auto f) {
    for (long ty = y / kTile; ty <= (y + h - 1) / kTile; ty++) {
      for (long tx = x / kTile; tx <= (x + w - 1) / kTile; tx++) {
        TilePart t;
        t.tx = tx;
        t.ty = ty;
        TileSize(W, H, tx, ty, t.tw, t.th);
        t.ly0 = y - kTile * ty > 0 ? y - kTile * ty : 0;
        t.ly1 = y + h - 1 - kTile * ty < t.th - 1 ? y + h - 1 - kTile * ty : t.th - 1;
        t.lx0 = x - kTile * tx > 0 ? x - kTile * tx : 0;
        t.lx1 = x + w - 1 - kTile * tx < t.tw - 1 ? x + w - 1 - kTile * tx : t.tw - 1;
        t.start = TileOffset(pl, b, W, H, tx, ty);
        if (!f(t))
          return false;
      }
    }
    return true;
  };
  if (ok && copy && joinGap >= 0 && w > 0 && h > 0) {
    // A bucket's bytes in the copy are far from the cache after the bucket
    // was rendered: they are all asked for first, so that their misses
    // overlap instead of stalling one row piece after another.
    long long pl = 15;
    for (int p = 0; p < nPlanes; p++) {
      const int b = planeBytes(p);
      if (!b)
        continue;
      forEachPart(pl, b, [&](const TilePart &t) {
        for (long ly = t.ly0; ly <= t.ly1; ly++) {
          const long long at = t.start + b * (ly * t.tw + t.lx0) - 15;
          const long long end = at + b * (t.lx1 - t.lx0 + 1);
          for (long long q = at & ~63LL; q < end; q += 64)
            __builtin_prefetch(copy + q, 1);
        }
        return true;
      });
      pl += b * WH;
    }
  }
  for (int p = 0; ok && w > 0 && h > 0 && p < nPlanes; p++) {
    const int b = planeBytes(p);
    if (!b)
      continue;
    // The span of the copy not yet written: pieces come in file order.
    long long lo = -1, hi = -1;
    auto flush = [&]() {
      bool r = lo < 0 || KvWriteAt(fd, copy + (lo - 15), static_cast<size_t>(hi - lo), lo);
      lo = hi = -1;
      return r;
    };
    auto put = [&](const unsigned char *q, size_t n, long long at) {
      if (!copy)
        return KvWriteAt(fd, q, n, at);
      unsigned char *held = copy + (at - 15);
      if (std::memcmp(held, q, n) == 0)
        return true;
      std::memcpy(held, q, n);
      if (joinGap < 0) {
        if (changed) {
          if (changed->lo < 0 || at < changed->lo)
            changed->lo = at;
          if (at + static_cast<long long>(n) > changed->hi)
            changed->hi = at + static_cast<long long>(n);
        }
        return true;
      }
      if (lo >= 0 && (at < lo || at - hi > joinGap) && !flush())
        return false;
      if (lo < 0)
        lo = at;
      if (at + static_cast<long long>(n) > hi)
        hi = at + static_cast<long long>(n);
      return true;
    };
    auto encode = [&](long px, long py, unsigned char *q) {
      if (p == 0) {
        KvVector3 col;
        saver->GetCPixel(px, py, col);
        unsigned char e[5];
        KvToRPixel(col.x, col.y, col.z, e);
        std::memcpy(q, e, 5);
        return;
      }
      if (p >= 3 && p < 3 + hd.nI) {
        long v = 0;
        saver->GetPixel(static_cast<unsigned char>(p - 3), px, py, v);
        PutLE32(q, static_cast<uint32_t>(static_cast<int32_t>(v)));
        return;
      }
      double v = 0.0;
      if (p == 1)
        saver->GetAPixel(px, py, v);
      else if (p == 2)
        saver->GetZPixel(px, py, v);
      else
        saver->GetPixel(static_cast<unsigned char>(p - 3 - hd.nI), px, py, v);
      PutLE32(q, FloatBits(v));
    };
    // Pixels (px .. px + n - 1, py) into q: a channel the image holds is
    // read from its blocks run by run, anything else pixel by pixel.
    const bool direct = image && p < 3 &&
                        (p == 0   ? image->colorFlag
                         : p == 1 ? image->alphaFlag
                                  : image->depthFlag);
    auto encodeRow = [&](long px, long py, long n, unsigned char *q) {
      for (long i = 0; i < n;) {
        long at = 0, m = 0;
        KvTextureBlock *blk = direct ? image->OpenRun(px + i, py, at, m) : nullptr;
        if (!blk) {
          encode(px + i, py, q + b * i);
          i++;
          continue;
        }
        if (m > n - i)
          m = n - i;
        unsigned char *o = q + b * i;
        if (p == 0) {
          KvToRPixelRun(blk->color + 3 * at, m, o);
        } else {
          const float *v = (p == 1 ? blk->alpha : blk->depth) + at;
          for (long k = 0; k < m; k++, o += 4)
            PutLE32(o, FloatBits(v[k]));
        }
        blk->Close();
        i += m;
      }
    };
    ok = forEachPart(plane, b, [&](const TilePart &t) {
      if (t.lx0 == 0 && t.ly0 == 0 && t.lx1 == t.tw - 1 && t.ly1 == t.th - 1) {
        for (long ly = 0; ly < t.th; ly++)
          encodeRow(kTile * t.tx, kTile * t.ty + ly, t.tw, buf + b * ly * t.tw);
        return put(buf, static_cast<size_t>(b) * t.tw * t.th, t.start);
      }
      const long n = t.lx1 - t.lx0 + 1;
      for (long ly = t.ly0; ly <= t.ly1; ly++) {
        encodeRow(kTile * t.tx + t.lx0, kTile * t.ty + ly, n, buf);
        if (!put(buf, static_cast<size_t>(b) * n, t.start + b * (ly * t.tw + t.lx0)))
          return false;
      }
      return true;
    });
    if (ok && copy)
      ok = flush();
    plane += b * WH;
  }
  return ok;
}

// Every tile of the saver's image, row of tiles by row of tiles (all its
// planes at once, so that each block of a paged image is read once); with a
// copy of the file, what changed in it is then written in one write.  (The
// copy never runs ahead of the file: a failed write is a fault report, which
// ends the process.)
bool WriteTiles(int fd, const KvTextureSaver *saver, unsigned char *copy = nullptr,
                const KvTexture *image = nullptr) {
  long w = saver->GetWidth(), h = saver->GetHeight();
  ChangedSpan changed;
  for (long ty = 0; ty * kTile < h; ty++) {
    for (long tx = 0; tx * kTile < w; tx++) {
      long tw, th;
      TileSize(w, h, tx, ty, tw, th);
      if (!WriteRect(fd, saver, kTile * tx, kTile * ty, tw, th, copy, image,
                     copy ? -1 : kJoinGap, &changed))
        return false;
    }
  }
  return !copy || changed.lo < 0 ||
         KvWriteAt(fd, copy + (changed.lo - 15), static_cast<size_t>(changed.hi - changed.lo),
                 changed.lo);
}

// Opens an existing file for writing in place under the KVT lock; on
// failure the lock is released and "unable to open" reported.
int OpenForWriting(const char *name, const char *loc) {
  KvFillLDEXP();
  kvtLock.Lock();
  int fd = open(name, O_RDWR | O_CLOEXEC | KvOutputOpenFlags(name));
  if (fd < 0) {
    kvtLock.UnLock();
    KvImageReport("unable to open \"%s\"", name, loc, 1);
  }
  return fd;
}

// Closes a file of OpenForWriting and releases the lock; reports a failure.
bool CloseWritten(int fd, bool ok, const char *name) {
  if (close(fd) != 0)
    ok = false;
  kvtLock.UnLock();
  if (!ok)
    KvImageReport("error writing \"%s\"", name, "KvSaveTextureBlock()", 1);
  return ok;
}

}  // namespace

bool KvSaveTexture(const char *name, const KvTextureSaver *saver) {
  // Under way until the last tile is written: a failure removes the file.
  KvOutputGuard output;
  unsigned char nI = saver->GetIntChannelCount(), nF = saver->GetFloatChannelCount();
  char *in[255], *fn[255];
  CopySaverNames(saver, nI, nF, in, fn);
  int fd = -1;
  bool made = WriteNewTexture(name, saver->GetWidth(), saver->GetHeight(), saver->HasCChannel(),
                              saver->HasAChannel(), saver->HasZChannel(), nI, in, nF, fn, output,
                              &fd);
  FreeNames(in, nI);
  FreeNames(fn, nF);
  if (!made)
    return false;
  bool ok = WriteTiles(fd, saver);
  if (close(fd) != 0)
    ok = false;
  kvtLock.UnLock();
  if (!ok) {
    output.Drop();
    KvImageReport("error writing \"%s\"", name, "KvSaveTextureBlock()", 1);
    return false;
  }
  output.Keep();
  return true;
}

bool KvSaveTextureBlock(const char *name, const KvTextureSaver *saver, long x, long y, long w,
                        long h) {
  int fd = OpenForWriting(name, "KvSaveTextureBlock()");
  if (fd < 0)
    return false;
  return CloseWritten(fd, WriteRect(fd, saver, x, y, w, h), name);
}

bool KvTextureFile::Create(const char *name, unsigned short w, unsigned short h, unsigned char c,
                           unsigned char a, unsigned char z) {
  Close();
  if (!WriteNewTexture(name, w, h, c, a, z, 0, nullptr, 0, nullptr, output, &fd))
    return false;
  kvtLock.UnLock();
  width = w;
  height = h;
  flags = static_cast<unsigned char>((c ? 1 : 0) | (a ? 2 : 0) | (z ? 4 : 0));
  inStep = true;
  stepImage = nullptr;
  stepSerial = 0;
  // A copy of the planes as the file holds them (zeros), when not huge.
  unsigned long long size = (5ULL * (c ? 1 : 0) + 4ULL * (a ? 1 : 0) + 4ULL * (z ? 1 : 0)) * w * h;
  if (size <= (256ULL << 20))
    KvTakeFileCopy(bytes, static_cast<size_t>(size));
  return true;
}

bool KvTextureFile::Fits(const KvTextureSaver *saver) const {
  unsigned char f =
      static_cast<unsigned char>((saver->HasCChannel() ? 1 : 0) | (saver->HasAChannel() ? 2 : 0) |
                                 (saver->HasZChannel() ? 4 : 0));
  return fd >= 0 && saver->GetWidth() == width && saver->GetHeight() == height && f == flags &&
         saver->GetIntChannelCount() == 0 && saver->GetFloatChannelCount() == 0;
}

bool KvTextureFile::SaveBlock(const char *name, const KvTextureSaver *saver, long x, long y, long w,
                              long h, const KvTexture *image) {
  if (!Fits(saver)) {
    // Written by name from here on: the copy no longer follows the file.
    KvGiveFileCopy(bytes);
    bool written = KvSaveTextureBlock(name, saver, x, y, w, h);
    if (!written)
      output.Drop();
    return written;
  }
  KvFillLDEXP();
  kvtLock.Lock();
  const unsigned long reports = colourReports;
  bool ok = WriteRect(fd, saver, x, y, w, h, bytes.empty() ? nullptr : bytes.data(), image);
  kvtLock.UnLock();
  inStep = inStep && ok && colourReports == reports && InStepWith(image, x, y, w, h);
  if (!ok) {
    output.Drop();
    KvImageReport("error writing \"%s\"", name, "KvSaveTextureBlock()", 1);
  }
  return ok;
}

bool KvTextureFile::Follows(const KvTexture *image) const {
  return image && image->mode != 1 && image->width == width && image->height == height &&
         (!(flags & 1) || image->colorFlag) && (!(flags & 2) || image->alphaFlag) &&
         (!(flags & 4) || image->depthFlag);
}

bool KvTextureFile::InStepWith(const KvTexture *image, long x, long y, long w, long h) {
  if (bytes.empty() || !Follows(image))
    return false;
  unsigned long serial = 0;
  long x0, y0, x1, y1;
  bool fromBlank = !image->writeReader;
  if (!image->TakeWrites(this, serial, x0, y0, x1, y1))
    return false;
  if (!stepImage) {
    // The first rectangle of the image: its record must run from the blank
    // image, as the copy's zeros do.
    if (!fromBlank)
      return false;
    stepImage = image;
    stepSerial = serial;
  } else if (stepImage != image || stepSerial != serial) {
    return false;
  }
  return x0 >= x1 || y0 >= y1 || (x0 >= x && x1 <= x + w && y0 >= y && y1 <= y + h);
}

bool KvTextureFile::Save(const char *name, const KvTextureSaver *saver, const KvTexture *image) {
  if (!Fits(saver)) {
    // Written by name from here on: the copy no longer follows the file.
    KvGiveFileCopy(bytes);
    bool written = KvSaveTexture(name, saver);
    if (!written)
      output.Drop();
    return written;
  }
  KvFillLDEXP();
  if (inStep && image == stepImage && InStepWith(image, 0, 0, 0, 0) && image->AllBlocksResident()) {
    // Every pixel was encoded after its last write and nothing has been
    // written since: the tiles would encode to the copy's bytes, so nothing
    // would be written.  Only the pass's reading of the image is done, as
    // it leaves the block cache: each tile's block opened in turn.
    for (long ty = 0; flags && ty * kTile < height; ty++) {
      for (long tx = 0; tx * kTile < width; tx++) {
        long at = 0, n = 0;
        if (KvTextureBlock *b = image->OpenRun(kTile * tx, kTile * ty, at, n))
          b->Close();
      }
    }
    return true;
  }
  inStep = false;
  kvtLock.Lock();
  bool ok = WriteTiles(fd, saver, bytes.empty() ? nullptr : bytes.data(), image);
  kvtLock.UnLock();
  if (!ok) {
    output.Drop();
    KvImageReport("error writing \"%s\"", name, "KvSaveTextureBlock()", 1);
  }
  return ok;
}

bool KvTextureFile::Close() {
  // The copy's memory goes back to the kept copies, where the next image
  // (through this file or any other) takes it again.
  KvGiveFileCopy(bytes);
  if (fd < 0)
    return true;
  bool ok = close(fd) == 0;
  fd = -1;
  if (ok)
    output.Keep();
  else
    output.Drop();
  return ok;
}
