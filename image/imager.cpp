// Imager base: registration with the scene and the do-nothing stage calls.
#include "image/imager.h"

#include <cstdio>

#include "foundation/lock.h"
#include "scene/scene.h"

KvImagerData::~KvImagerData() {}
void KvImagerData::GetValue(char *, long &) {}
void KvImagerData::GetValue(char *, double &) {}
void KvImagerData::GetValue(char *, KvVector3 &) {}
void KvImagerData::GetValue(char *, long, long, long &) {}
void KvImagerData::GetValue(char *, long, long, double &) {}
void KvImagerData::GetValue(char *, long, long, KvVector3 &) {}

KvImager::KvImager(KvScene *scene_) : scene(scene_), lightSet(0) {
  if (scene)
    scene->CreateImager(this);
}

KvImager::~KvImager() {}
void KvImager::ImageBegin(long, long, KvImagerData *) {}
void KvImager::SubPixel(long, long, double, double, const KvNode &, KvVector3 &, double &,
                        double &) {}
void KvImager::Block(KvTexture *, long, long, long, long) {}
void KvImager::ImageEnd(KvTexture *, KvImagerData *) {}

KvImagerFactory::~KvImagerFactory() {}

namespace {

// One locked unit on stderr.
void Print(const char *format, long a = 0, long b = 0) {
  KvStreamLocker.Lock();
  std::fprintf(stderr, format, a, b);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

}  // namespace

KvRowProgress::KvRowProgress() : reference(std::time(nullptr)) {}

KvRowProgress::KvRowProgress(const char *header) {
  KvStreamLocker.Lock();
  std::fputs(header, stderr);
  std::fflush(stderr);
  KvStreamLocker.UnLock();
  reference = std::time(nullptr);
}

void KvRowProgress::Row(long y, long height) {
  time_t now = std::time(nullptr);
  if (std::difftime(now, reference) < 1.0)
    return;
  Print("\r                \r");
  Print("\rrow %ld / %ld", y + 1, height);
  reference = now;
}

void KvRowProgress::Finish(long height) { Print("\rrow %ld / %ld\n", height, height); }

namespace {

thread_local long imageBeginsUnderWay = 0;

}  // namespace

KvImageBeginMark::KvImageBeginMark() : outermost(imageBeginsUnderWay == 0) {
  imageBeginsUnderWay++;
}

KvImageBeginMark::~KvImageBeginMark() { imageBeginsUnderWay--; }

void KvChainImager::ImageBegin(long width, long height, KvImagerData *data) {
  KvImageBeginMark mark;
  if (mark.Outermost())
    KvWarnWorkAfterFiles(this);
  if (imager)
    imager->ImageBegin(width, height, data);
}

void KvChainImager::SubPixel(long x, long y, double u, double v, const KvNode &node,
                             KvVector3 &color, double &alpha, double &depth) {
  if (imager)
    imager->SubPixel(x, y, u, v, node, color, alpha, depth);
}

void KvChainImager::Block(KvTexture *image, long x, long y, long w, long h) {
  if (imager)
    imager->Block(image, x, y, w, h);
}

void KvChainImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  if (imager)
    imager->ImageEnd(image, data);
}
