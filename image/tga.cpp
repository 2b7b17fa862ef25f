// TGA reader and writer, in rectangles of at most 50 x 50 pixels.
#include "image/tga.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "image/image_error.h"
#include "image/output_file.h"
#include "scene/scene_path.h"

namespace {

const long kRect = 50;

struct TgaHeader {
  unsigned idLength = 0;
  unsigned imageType = 0;
  unsigned width = 0, height = 0;
  unsigned bytesPerPixel = 0;
  bool topFirst = false;
  bool rightFirst = false;  // each row stored from its right end
};

enum class HeaderResult { ok, unsupportedMap, unsupportedType, readError };

// Checks the fields of the 18-byte header, in file order.
HeaderResult CheckFields(const unsigned char *b) {
  if (b[1] != 0)
    return HeaderResult::unsupportedMap;
  if (b[2] != 2 && b[2] != 10)
    return HeaderResult::unsupportedType;
  for (int i = 3; i < 12; i++)
    if (b[i] != 0)
      return HeaderResult::readError;
  unsigned depth = b[16], desc = b[17];
  if ((depth != 16 && depth != 24 && depth != 32) || (desc & 0xC0))
    return HeaderResult::unsupportedType;
  return HeaderResult::ok;
}

// Reads and checks the 18-byte header and skips the identification.
HeaderResult ReadHeader(FILE *f, TgaHeader &hd) {
  unsigned char b[18];
  if (std::fread(b, 1, 18, f) != 18) {
    // Report in file order: an early field may already be refused.
    return HeaderResult::readError;
  }
  HeaderResult fields = CheckFields(b);
  if (fields != HeaderResult::ok)
    return fields;
  unsigned depth = b[16], desc = b[17];
  hd.idLength = b[0];
  hd.imageType = b[2];
  hd.width = b[12] | (b[13] << 8);
  hd.height = b[14] | (b[15] << 8);
  hd.bytesPerPixel = depth / 8;
  hd.topFirst = (desc & 0x20) != 0;
  hd.rightFirst = (desc & 0x10) != 0;
  unsigned char id[255];
  if (hd.idLength && std::fread(id, 1, hd.idLength, f) != hd.idLength)
    return HeaderResult::readError;
  // The pixels the header claims must fit in the file before anyone sizes
  // an image for them: all of them stored, or for run-length data at least
  // one packet (a head byte and a pixel) per 128 pixels.
  struct stat st;
  if (fstat(fileno(f), &st) != 0)
    return HeaderResult::readError;
  long long pixels = static_cast<long long>(hd.width) * hd.height;
  long long need =
      hd.imageType == 2 ? pixels * hd.bytesPerPixel : (pixels + 127) / 128 * (1 + hd.bytesPerPixel);
  if (static_cast<long long>(st.st_size) - 18 - hd.idLength < need)
    return HeaderResult::readError;
  return HeaderResult::ok;
}

// The header bytes decide the message when the file ends inside them: a
// refused colour-map type or image type comes first in file order.
HeaderResult ReadHeaderInOrder(FILE *f, TgaHeader &hd) {
  long start = std::ftell(f);
  HeaderResult r = ReadHeader(f, hd);
  if (r != HeaderResult::readError)
    return r;
  unsigned char b[3] = {0, 0, 0};
  std::fseek(f, start, SEEK_SET);
  size_t n = std::fread(b, 1, 3, f);
  if (n >= 2 && b[1] != 0)
    return HeaderResult::unsupportedMap;
  if (n >= 3 && b[2] != 2 && b[2] != 10)
    return HeaderResult::unsupportedType;
  return HeaderResult::readError;
}

// Opens and checks `name`; reports (after OnError when a loader is given)
// and returns null on failure.
FILE *OpenChecked(const char *name, const char *loc, KvTGALoader *loader, TgaHeader &hd) {
  FILE *f = std::fopen(name, "rb");
  if (!f) {
    if (loader)
      loader->OnError();
    KvImageReport("unable to open \"%s\"", name, loc, 1);
    return nullptr;
  }
  HeaderResult r = ReadHeaderInOrder(f, hd);
  if (r == HeaderResult::ok)
    return f;
  std::fclose(f);
  if (loader)
    loader->OnError();
  const char *msg = r == HeaderResult::unsupportedMap    ? "unsupported color-map in \"%s\""
                    : r == HeaderResult::unsupportedType ? "unsupported image type in \"%s\""
                                                         : "error reading \"%s\"";
  KvImageReport(msg, name, loc, 1);
  return nullptr;
}

// Hands one stored pixel to the loader.
void Deliver(KvTGALoader *loader, const TgaHeader &hd, const unsigned char *p, long x, long y) {
  if (hd.bytesPerPixel == 2) {
    unsigned lo = p[0], hi = p[1];
    loader->SetCPixel(x, y, static_cast<unsigned char>(((hi >> 2) & 31) * 8),
                      static_cast<unsigned char>((((hi & 3) << 3) | (lo >> 5)) * 8),
                      static_cast<unsigned char>((lo & 31) * 8));
    return;
  }
  loader->SetCPixel(x, y, p[2], p[1], p[0]);
  if (hd.bytesPerPixel == 4)
    loader->SetAPixel(x, y, p[3]);
}

bool ReadUncompressed(FILE *f, const TgaHeader &hd, KvTGALoader *loader, long x, long y, long w,
                      long h) {
  const long long bpp = hd.bytesPerPixel;
  std::vector<unsigned char> row(static_cast<size_t>(w * bpp));
  // Columns x .. x + w - 1 lie stored from W - x - w on in a row kept from
  // its right end, the last of them first.
  const long storedX = hd.rightFirst ? static_cast<long>(hd.width) - x - w : x;
  for (long py = y; py < y + h; py++) {
    long long storedRow = hd.topFirst ? py : static_cast<long long>(hd.height) - 1 - py;
    long long off = 18 + hd.idLength + (storedRow * hd.width + storedX) * bpp;
    if (fseeko(f, static_cast<off_t>(off), SEEK_SET) != 0 ||
        std::fread(row.data(), 1, row.size(), f) != row.size())
      return false;
    for (long i = 0; i < w; i++)
      Deliver(loader, hd, row.data() + (hd.rightFirst ? w - 1 - i : i) * bpp, x + i, py);
  }
  return true;
}

bool ReadRunLength(FILE *f, const TgaHeader &hd, KvTGALoader *loader, long x, long y, long w,
                   long h) {
  const long W = hd.width;
  long col = 0, row = hd.topFirst ? 0 : static_cast<long>(hd.height) - 1;
  const size_t bpp = hd.bytesPerPixel;
  // col counts the pixels of a row in stored order; a row kept from its
  // right end holds image column W - 1 - col there.
  const long storedEnd = hd.rightFirst ? W - x : x + w;
  unsigned char px[4];
  auto put = [&]() {
    const long ix = hd.rightFirst ? W - 1 - col : col;
    if (ix >= x && ix < x + w && row >= y && row < y + h)
      Deliver(loader, hd, px, ix, row);
    if (++col >= W) {
      col = 0;
      row += hd.topFirst ? 1 : -1;
    }
  };
  for (;;) {
    if (hd.topFirst) {
      if (row >= y + h || (row == y + h - 1 && col >= storedEnd))
        return true;
    } else {
      if (row < y || (row == y && col >= storedEnd))
        return true;
    }
    int head = std::fgetc(f);
    if (head == EOF)
      return false;
    int count = (head & 127) + 1;
    if (head >= 128) {
      if (std::fread(px, 1, bpp, f) != bpp)
        return false;
      for (int i = 0; i < count; i++)
        put();
    } else {
      for (int i = 0; i < count; i++) {
        if (std::fread(px, 1, bpp, f) != bpp)
          return false;
        put();
      }
    }
  }
}

// Visits the 50 x 50 rectangles that tile a w x h image (the last column and
// row cut to the image), column of rectangles by column of rectangles, and
// stops at the first visit that fails.
template <class Visit>
bool ForEachRect(long w, long h, Visit visit) {
  for (long x = 0; x < w; x += kRect) {
    for (long y = 0; y < h; y += kRect) {
      unsigned short rw = static_cast<unsigned short>(w - x < kRect ? w - x : kRect);
      unsigned short rh = static_cast<unsigned short>(h - y < kRect ? h - y : kRect);
      if (!visit(x, y, rw, rh))
        return false;
    }
  }
  return true;
}

// Larger images are written rectangle by rectangle instead of whole.
const size_t kWholeImageBytes = 256u << 20;

// Pixels (x .. x + w - 1, py) of the saver as stored bytes: blue, green, red
// and, at four bytes a pixel, alpha; colour then alpha asked pixel by pixel.
void EncodeRow(const KvTGASaver *saver, long x, long py, long w, long bpp, unsigned char *q) {
  for (long i = 0; i < w; i++, q += bpp) {
    unsigned char r = 0, g = 0, b = 0, al = 0;
    saver->GetCPixel(x + i, py, r, g, b);
    q[0] = b;
    q[1] = g;
    q[2] = r;
    if (bpp == 4) {
      saver->GetAPixel(x + i, py, al);
      q[3] = al;
    }
  }
}

// The rows of a rectangle as EncodeRow makes them, one after another.
void EncodeRect(const KvTGASaver *saver, long x, long y, long w, long h, long bpp, unsigned char *q,
                long stride) {
  for (long k = 0; k < h; k++)
    EncodeRow(saver, x, y + k, w, bpp, q + k * stride);
}

// Writes the rectangle into an image of W x H pixels of bpp bytes, one
// positional write per row (encoded by `encode`, else pixel by pixel);
// false (having stopped at the failed row) when the rectangle leaves the
// image or a write fails.
bool WriteRect(int fd, const KvTGASaver *saver, long x, long y, long w, long h, long W, long H,
               long bpp, KvTGAFile::RectEncoder encode = nullptr) {
  if (x < 0 || y < 0 || x + w > W || y + h > H)
    return false;
  if (!encode)
    encode = EncodeRect;
  std::vector<unsigned char> row(static_cast<size_t>(w) * bpp);
  for (long py = y; py < y + h; py++) {
    encode(saver, x, py, w, 1, bpp, row.data(), 0);
    if (!KvWriteAt(fd, row.data(), row.size(), 28 + (static_cast<long long>(py) * W + x) * bpp))
      return false;
  }
  return true;
}

void Put16(unsigned char *q, unsigned v) {
  q[0] = static_cast<unsigned char>(v);
  q[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char *q, uint32_t v) {
  Put16(q, v & 0xFFFF);
  Put16(q + 2, v >> 16);
}

}  // namespace

unsigned char KvLoadTGAHeader(const char *name, unsigned short *w, unsigned short *h,
                              unsigned char *c, unsigned char *a) {
  TgaHeader hd;
  FILE *f = OpenChecked(name, "KvLoadTGAHeader()", nullptr, hd);
  if (!f)
    return 0;
  std::fclose(f);
  if (w)
    *w = static_cast<unsigned short>(hd.width);
  if (h)
    *h = static_cast<unsigned short>(hd.height);
  if (c)
    *c = 1;
  if (a)
    *a = 0;
  return 1;
}

unsigned char KvLoadTGABlock(const char *name, KvTGALoader *loader, long x, long y,
                             unsigned short w, unsigned short h) {
  const char *loc = "KvLoadTGABlock()";
  TgaHeader hd;
  FILE *f = OpenChecked(name, loc, loader, hd);
  if (!f)
    return 0;
  bool ok = x >= 0 && y >= 0 && x + w <= static_cast<long>(hd.width) &&
            y + h <= static_cast<long>(hd.height);
  if (ok && w > 0 && h > 0)
    ok = hd.imageType == 2 ? ReadUncompressed(f, hd, loader, x, y, w, h)
                           : ReadRunLength(f, hd, loader, x, y, w, h);
  std::fclose(f);
  if (!ok) {
    loader->OnError();
    KvImageReport("error reading \"%s\"", name, loc, 1);
    return 0;
  }
  return 1;
}

bool KvIsTGAFile(const char *name) {
  FILE *f = std::fopen(name, "rb");
  if (!f)
    return false;
  unsigned char b[18];
  bool header = std::fread(b, 1, 18, f) == 18 && CheckFields(b) == HeaderResult::ok;
  std::fclose(f);
  return header;
}

unsigned char KvLoadTGA(const char *name, KvTGALoader *loader) {
  unsigned short w = 0, h = 0;
  unsigned char c = 0, a = 0;
  if (!KvLoadTGAHeader(name, &w, &h, &c, &a)) {
    loader->OnError();
    return 0;
  }
  if (!loader->SetFormat(w, h, c, a))
    return 0;
  return ForEachRect(w, h, [&](long x, long y, unsigned short rw, unsigned short rh) {
    return KvLoadTGABlock(name, loader, x, y, rw, rh) != 0;
  });
}

unsigned char KvSaveTGAHeader(const char *name, unsigned short w, unsigned short h, unsigned char c,
                              unsigned char a) {
  KvTGAFile f;
  if (!f.Create(name, w, h, a))
    return 0;
  if (!f.Close()) {
    KvImageReport("error writing \"%s\"", name, "KvSaveTGAHeader()", 1);
    return 0;
  }
  return 1;
}

unsigned char KvSaveTGAHeader(const char *name, const KvTGASaver *saver) {
  return KvSaveTGAHeader(name, saver->GetWidth(), saver->GetHeight(), saver->HasCChannel(),
                         saver->HasAChannel());
}

unsigned char KvSaveTGABlock(const char *name, const KvTGASaver *saver, long x, long y,
                             unsigned short w, unsigned short h) {
  const char *loc = "KvSaveTGABlock()";
  int fd = open(name, O_RDWR | O_CLOEXEC | KvOutputOpenFlags(name));
  if (fd < 0) {
    KvImageReport("error writing \"%s\"", name, loc, 1);
    return 0;
  }
  const long bpp = saver->HasAChannel() ? 4 : 3;
  bool ok = WriteRect(fd, saver, x, y, w, h, saver->GetWidth(), saver->GetHeight(), bpp);
  if (close(fd) != 0)
    ok = false;
  if (!ok) {
    KvImageReport("error writing \"%s\"", name, loc, 1);
    return 0;
  }
  return 1;
}

unsigned char KvSaveTGA(const char *name, const KvTGASaver *saver) {
  KvTGAFile f;
  if (!f.Create(name, saver->GetWidth(), saver->GetHeight(), saver->HasAChannel()))
    return 0;
  unsigned char r = f.Save(name, saver);
  if (!r) {
    f.Abandon();
    return 0;
  }
  if (!f.Close()) {
    KvImageReport("error writing \"%s\"", name, "KvSaveTGABlock()", 1);
    return 0;
  }
  return r;
}

unsigned char KvTGAFile::Create(const char *name, unsigned short w, unsigned short h,
                                unsigned char a) {
  const char *loc = "KvSaveTGAHeader()";
  Close();
  const unsigned bpp = a ? 4 : 3;
  const unsigned long long E = 28ULL + static_cast<unsigned long long>(w) * h * bpp;
  // The footer holds E in 32 bits: a larger image cannot be written.
  const bool fits = E <= 0xFFFFFFFFULL;
  unsigned char tail[495 + 26] = {0};
  int f;
  const KvOutputStart start =
      KvOpenOutput(name, O_WRONLY, fits ? static_cast<long long>(E + sizeof tail) : -1, 28,
                   static_cast<long long>(E), f);
  if (start == KvOutputStart::kFailed) {
    KvImageReport("unable to open \"%s\"", name, loc, 1);
    return 0;
  }
  // Its old content is gone: the file is the new image's from here on.
  output.Begin(name, f);
  bool ok = fits;
  unsigned char hdr[28] = {10, 0, 2};
  Put16(hdr + 12, w);
  Put16(hdr + 14, h);
  hdr[16] = static_cast<unsigned char>(a ? 32 : 24);
  hdr[17] = static_cast<unsigned char>(a ? 0x28 : 0x20);
  std::memcpy(hdr + 18, "KvTGAImage", 10);
  ok = ok && KvWriteAt(f, hdr, sizeof hdr, 0);
  // Zero pixels.  A kept file has them already; an empty regular file is
  // extended over them, which reads as zeros without writing them; anything
  // else (a device) is given them in large writes.
  const unsigned long long end = start == KvOutputStart::kZeroed                  ? 28
                                 : ok && ftruncate(f, static_cast<off_t>(E)) != 0 ? E
                                                                                  : 28;
  ok = ok && KvWriteZeros(f, 28, static_cast<long long>(end));
  unsigned char *ext = tail, *footer = tail + 495;
  Put16(ext, 495);
  std::memcpy(ext + 2, "Rud Ridedoruzad", 15);
  // Author 41, comments 324, stamp 12, job name 41, job time 6: software at 426.
  std::memcpy(ext + 2 + 41 + 324 + 12 + 41 + 6, "Vadoduriv Rendering Tools", 25);
  Put32(footer, static_cast<uint32_t>(E));
  std::memcpy(footer + 8, "TRUEVISION-XFILE.", 17);
  ok = ok && KvWriteAt(f, tail, sizeof tail, static_cast<long long>(E));
  if (!ok) {
    close(f);
    output.Drop();
    KvImageReport("error writing \"%s\"", name, loc, 1);
    return 0;
  }
  fd = f;
  width = w;
  height = h;
  bytesPerPixel = bpp;
  // A copy of the pixel bytes as the file holds them (zeros), when it is
  // not huge, made at the first write through this object.
  copyPending = E - 28 <= kWholeImageBytes;
  return 1;
}

bool KvTGAFile::Fits(const KvTGASaver *saver) const {
  return fd >= 0 && saver->GetWidth() == width && saver->GetHeight() == height &&
         (saver->HasAChannel() ? 4u : 3u) == bytesPerPixel;
}

unsigned char KvTGAFile::SaveBlock(const char *name, const KvTGASaver *saver, long x, long y,
                                   unsigned short w, unsigned short h, RectEncoder encode) {
  if (!Fits(saver)) {
    // Written by name from here on: the copy no longer follows the file.
    KvGiveFileCopy(pixels);
    copyPending = false;
    unsigned char r = KvSaveTGABlock(name, saver, x, y, w, h);
    if (!r)
      output.Drop();
    return r;
  }
  MakeCopy();
  if (!encode)
    encode = EncodeRect;
  const long W = width, bpp = bytesPerPixel;
  bool ok;
  if (!pixels.empty()) {
    // The rows go into the copy of the file's pixels; then one write from
    // the rectangle's first byte to its last carries them, and between
    // them the bytes the file already holds.
    ok = x >= 0 && y >= 0 && x + w <= W && y + h <= height;
    if (ok && w > 0 && h > 0) {
      // The rows' bytes in the copy are far from the cache after the
      // bucket was rendered: all are asked for before any is filled.
      for (long py = y; py < y + h; py++) {
        const unsigned char *row = pixels.data() + (py * W + x) * bpp;
        for (long k = 0; k < w * bpp; k += 64)
          __builtin_prefetch(row + k, 1);
        __builtin_prefetch(row + w * bpp - 1, 1);
      }
      encode(saver, x, y, w, h, bpp, pixels.data() + (y * W + x) * bpp, W * bpp);
      long long first = (static_cast<long long>(y) * W + x) * bpp;
      long long end = (static_cast<long long>(y + h - 1) * W + x + w) * bpp;
      ok = KvWriteAt(fd, pixels.data() + first, static_cast<size_t>(end - first), 28 + first);
    }
  } else {
    ok = WriteRect(fd, saver, x, y, w, h, W, height, bpp, encode);
  }
  if (!ok) {
    output.Drop();
    KvImageReport("error writing \"%s\"", name, "KvSaveTGABlock()", 1);
    return 0;
  }
  return 1;
}

unsigned char KvTGAFile::Save(const char *name, const KvTGASaver *saver, RectEncoder encode) {
  if (!Fits(saver)) {
    // Written by name from here on: the copy no longer follows the file.
    KvGiveFileCopy(pixels);
    copyPending = false;
    unsigned char r = KvSaveTGA(name, saver);
    if (!r)
      output.Drop();
    return r;
  }
  MakeCopy();
  if (!encode)
    encode = EncodeRect;
  const long W = width, H = height;
  const long bpp = bytesPerPixel;
  bool ok;
  if (!pixels.empty()) {
    // The whole image in memory, filled in the rectangles' order (which
    // decides the dithering), then one write.
    ForEachRect(W, H, [&](long x, long y, unsigned short rw, unsigned short rh) {
      encode(saver, x, y, rw, rh, bpp, pixels.data() + (y * W + x) * bpp, W * bpp);
      return true;
    });
    ok = KvWriteAt(fd, pixels.data(), pixels.size(), 28);
  } else {
    ok = ForEachRect(W, H, [&](long x, long y, unsigned short rw, unsigned short rh) {
      return WriteRect(fd, saver, x, y, rw, rh, W, H, bpp, encode);
    });
  }
  if (!ok) {
    output.Drop();
    KvImageReport("error writing \"%s\"", name, "KvSaveTGABlock()", 1);
    return 0;
  }
  return 1;
}

void KvTGAFile::MakeCopy() {
  if (copyPending)
    KvTakeFileCopy(pixels, static_cast<size_t>(width) * height * bytesPerPixel);
  copyPending = false;
}

bool KvTGAFile::Close() {
  // The copy's memory goes back to the kept copies, where the next image
  // (through this file or any other) takes it again.
  KvGiveFileCopy(pixels);
  copyPending = false;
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

void KvTGAFile::Abandon() {
  output.Drop();
  Close();
}
