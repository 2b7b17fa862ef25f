// "pipe" imager and its factory.
#include "image/pipe.h"

#include <cstdint>
#include <cstring>

#include "foundation/parameter_name.h"
#include "image/imager_params.h"
#include "image/saver.h"
#include "image/texture.h"
#include "image/tga_saver.h"
#include "scene/registry.h"

void (*KvPipeImagerSink)(const std::vector<unsigned char> &message) = nullptr;

namespace {

// A record: kind, x, y, w, h as 32-bit little-endian integers.
void Record(std::vector<unsigned char> &out, long kind, long x, long y, long w, long h) {
  const long values[5] = {kind, x, y, w, h};
  for (long v : values) {
    const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
    for (int b = 0; b < 4; b++)
      out.push_back(static_cast<unsigned char>(u >> (8 * b)));
  }
}

// The rectangle's pixels, rows from the top, as the TGA saver makes its
// bytes (three rand() draws per pixel); zeros without a colour channel.
void Pixels(std::vector<unsigned char> &out, KvTexture *image, long x0, long y0, long w, long h) {
  const size_t start = out.size();
  out.resize(start + 3 * static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  if (!image || !image->colorFlag)
    return;
  unsigned char *p = &out[start];
  for (long j = 0; j < h; j++)
    for (long i = 0; i < w; i++, p += 3) {
      KvVector3 c;
      image->GetCPixel(x0 + i, y0 + j, c);
      p[0] = KvDitherByte(255.0 * c.x);
      p[1] = KvDitherByte(255.0 * c.y);
      p[2] = KvDitherByte(255.0 * c.z);
    }
}

void Deliver(const std::vector<unsigned char> &message) {
  if (KvPipeImagerSink)
    KvPipeImagerSink(message);
}

}  // namespace

KvPipeImager::KvPipeImager(KvScene *scene) : KvChainImager(scene), width(0), height(0) {
  std::strcpy(executable, "null");
}

KvPipeImager::~KvPipeImager() {
  std::vector<unsigned char> message;
  Record(message, 3, 0, 0, 0, 0);
  Deliver(message);
}

bool KvPipeImager::SetExecutable(const char *name) { return KvCopyFileName(executable, name); }

void KvPipeImager::ImageBegin(long w, long h, KvImagerData *data) {
  KvChainImager::ImageBegin(w, h, data);
  mutex.Lock();
  width = w;
  height = h;
  std::vector<unsigned char> message;
  Record(message, 0, 0, 0, w, h);
  Deliver(message);
  mutex.UnLock();
}

void KvPipeImager::Block(KvTexture *image, long x, long y, long w, long h) {
  KvChainImager::Block(image, x, y, w, h);
  mutex.Lock();
  std::vector<unsigned char> message;
  Record(message, 2, x, y, w, h);
  Pixels(message, image, x, y, w, h);
  Deliver(message);
  mutex.UnLock();
}

void KvPipeImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  KvChainImager::ImageEnd(image, data);
  mutex.Lock();
  const long w = image ? image->width : width, h = image ? image->height : height;
  std::vector<unsigned char> message;
  Record(message, 2, 0, 0, w, h);
  Pixels(message, image, 0, 0, w, h);
  Record(message, 1, 0, 0, 0, 0);
  Deliver(message);
  mutex.UnLock();
}

KvImager *KvPipeImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvPipeImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvPipeImager *pipe = new KvPipeImager(scene);
  while (const char *name = p.Next()) {
    const char *text;
    if (KvParameterIs(name, "executable")) {
      if (p.String(name, text) && !pipe->SetExecutable(text))
        p.Report("executable name too long");
    } else if (KvParameterIs(name, "imager")) {
      p.Imager(pipe, pipe->imager);
    } else {
      p.Unknown(name);
    }
  }
  return pipe;
}

KV_FACTORY_MAKER(KvPipeImagerFactory, KvImagerFactory)
