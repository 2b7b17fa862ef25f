// "saver" imager, its KVT adapter and its factory.
#include "image/saver.h"

#include <cstring>
#include <string>

#include "foundation/parameter_name.h"
#include "image/image_error.h"
#include "image/imager_params.h"
#include "image/texture.h"
#include "scene/registry.h"
#include "scene/scene_path.h"

bool KvCopyFileName(char (&field)[256], const char *name) {
  if (!name || std::strlen(name) >= sizeof field)
    return false;
  std::strcpy(field, name);
  return true;
}

bool KvSetImagerFile(KvScene *scene, char (&field)[256], const char *name, const char *location) {
  std::string path;
  // A name a confined scene refuses is reported there and leaves the field.
  if (!KvResolveScenePath(scene, name, path, location, true))
    return true;
  return KvCopyFileName(field, path.c_str());
}

KvSaverImager::KvSaverImager(KvScene *scene) : KvImager(scene), imager(nullptr) {
  file[0] = '\0';
  SetFile("image.txt");
}

KvSaverImager::~KvSaverImager() {}

bool KvSaverImager::SetFile(const char *name) {
  return KvSetImagerFile(scene, file, name, "KvSaverImagerFactory::Create()");
}

void KvSaverImager::ImageBegin(long width, long height, KvImagerData *data) {
  if (imager) {
    KvImageBeginMark mark;
    imager->ImageBegin(width, height, data);
  }
  mutex.Lock();
  output.Create(file, static_cast<unsigned short>(width), static_cast<unsigned short>(height), 1, 1,
                1);
  mutex.UnLock();
}

void KvSaverImager::SubPixel(long x, long y, double u, double v, const KvNode &node,
                             KvVector3 &color, double &alpha, double &depth) {
  if (imager)
    imager->SubPixel(x, y, u, v, node, color, alpha, depth);
  KvClampSample(color, alpha, depth);
}

void KvSaverImager::Block(KvTexture *image, long x, long y, long w, long h) {
  if (imager)
    imager->Block(image, x, y, w, h);
  mutex.Lock();
  siKVTtoKVT saver(image);
  output.SaveBlock(file, &saver, x, y, w, h, image);
  mutex.UnLock();
}

void KvSaverImager::ImageEnd(KvTexture *image, KvImagerData *data) {
  if (imager)
    imager->ImageEnd(image, data);
  mutex.Lock();
  siKVTtoKVT saver(image);
  if (output.IsOpen()) {
    // The file made at ImageBegin stands while the image keeps its format.
    if (output.Save(file, &saver, image) && !output.Close())
      KvImageReport("error writing \"%s\"", file, "KvSaveTextureBlock()", 1);
    output.Close();
  } else {
    KvSaveTexture(file, &saver);
  }
  mutex.UnLock();
}

unsigned char siKVTtoKVT::GetIntChannelCount() const { return texture->intChannelCount; }
char *siKVTtoKVT::GetIntChannelName(unsigned char n) const {
  return n < texture->intChannelCount ? texture->intChannelNames[n] : nullptr;
}
unsigned char siKVTtoKVT::GetFloatChannelCount() const { return texture->floatChannelCount; }
char *siKVTtoKVT::GetFloatChannelName(unsigned char n) const {
  return n < texture->floatChannelCount ? texture->floatChannelNames[n] : nullptr;
}
unsigned short siKVTtoKVT::GetWidth() const { return texture->width; }
unsigned short siKVTtoKVT::GetHeight() const { return texture->height; }

void siKVTtoKVT::GetCPixel(long x, long y, KvVector3 &c) const {
  if (texture->colorFlag)
    texture->GetCPixel(x, y, c);
  else
    c = KvVector3();
}
void siKVTtoKVT::GetAPixel(long x, long y, double &a) const {
  a = 0.0;
  if (texture->alphaFlag)
    texture->GetAPixel(x, y, a);
}
void siKVTtoKVT::GetZPixel(long x, long y, double &z) const {
  z = 0.0;
  if (texture->depthFlag)
    texture->GetZPixel(x, y, z);
}
void siKVTtoKVT::GetPixel(unsigned char n, long x, long y, long &v) const {
  texture->GetPixel(n, x, y, v);
}
void siKVTtoKVT::GetPixel(unsigned char n, long x, long y, double &v) const {
  texture->GetPixel(n, x, y, v);
}

KvImager *KvSaverImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvSaverImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvSaverImager *s = new KvSaverImager(scene);
  while (const char *name = p.Next()) {
    if (KvParameterIs(name, "file")) {
      const char *file;
      if (p.String("file", file) && !s->SetFile(file))
        p.Report("file name too long");
    } else if (KvParameterIs(name, "imager")) {
      p.Imager(s, s->imager);
    } else {
      p.Unknown(name);
    }
  }
  return s;
}

KV_FACTORY_MAKER(KvSaverImagerFactory, KvImagerFactory)
