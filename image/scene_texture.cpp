// KvScene::NewTexture: finds an image file as named or along the search path
// in ZADERIZAZEZUD (entries separated by ';'), copies it into a temporary
// KVT file made with mkstemp in DUZOZARUVIDEV (or the working directory),
// whose name is removed at once, and opens that read-only on the scene's
// texture server through the descriptor.
#include "image/scene_texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/lock.h"
#include "image/image_error.h"
#include "image/temp_file.h"
#include "image/texture.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"
#include "scene/scene_path.h"

KvTextureRH::KvTextureRH(KvTexture *t, int fd_) : texture(t), fd(fd_) {}

KvTextureRH::~KvTextureRH() {
  if (texture) {
    // The file goes away: writing its blocks back could only fail or waste
    // time, and a failed write during the fatal clean-up must not re-enter it.
    texture->Discard();
    delete texture;
  }
  // The file has no name: closing this process's descriptor is all, and
  // leaves the file to any other process that holds it (a forked child's
  // parent).
  if (fd >= 0)
    close(fd);
}

bool KVTtoKVT::SetFormat(unsigned short w, unsigned short h, unsigned char c, unsigned char a,
                         unsigned char z, unsigned char nI, char **in, unsigned char nF,
                         char **fn) {
  if (!formatted)
    texture->SetFormat(w, h, c, a, z, nI, in, nF, fn);
  formatted = true;
  return true;
}

void KVTtoKVT::SetCPixel(long x, long y, KvVector3 c) { texture->SetCPixel(x, y, c); }
void KVTtoKVT::SetAPixel(long x, long y, double a) { texture->SetAPixel(x, y, a); }
void KVTtoKVT::SetZPixel(long x, long y, double z) { texture->SetZPixel(x, y, z); }

unsigned char TGAtoKVT::SetFormat(unsigned short w, unsigned short h, unsigned char c,
                                  unsigned char a) {
  texture->SetFormat(w, h, c, a, 0);
  return 1;
}

void TGAtoKVT::SetCPixel(long x, long y, unsigned char r, unsigned char g, unsigned char b) {
  texture->SetCPixel(x, y, KvVector3(r * 0.00390625, g * 0.00390625, b * 0.00390625));
}

void TGAtoKVT::SetAPixel(long x, long y, unsigned char a) {
  texture->SetAPixel(x, y, a * 0.00390625);
}

namespace {

const char *kLocation = "KvScene::NewTexture()";

bool Readable(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return false;
  std::fclose(f);
  return true;
}

// The name as given, else the first "<entry>/<name>" of the search path
// that opens; empty when none does.
std::string FindFile(const char *name) {
  if (Readable(name))
    return name;
  const char *path = std::getenv("ZADERIZAZEZUD");
  if (!path)
    return std::string();
  std::string entries(path);
  size_t start = 0;
  while (start <= entries.size()) {
    size_t end = entries.find(';', start);
    if (end == std::string::npos)
      end = entries.size();
    if (end > start) {
      std::string candidate = entries.substr(start, end - start) + "/" + name;
      if (Readable(candidate))
        return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

// The copy under way: its handler, which closes the file.  It is work under
// way (foundation/resource.h): deleted should a fault cut the copy short in a
// process that goes on past it, before the scene whose texture server the
// copy uses.
struct TextureCopy : KvCutShortWork {
  explicit TextureCopy(KvTextureRH *rh_) : rh(rh_) {}
  ~TextureCopy() override { delete rh; }
  KvTextureRH *rh;
};

}  // namespace

long KvScene::NewTexture(const char *fileName) {
  KvProcessLock hold;
  const char *name = fileName ? fileName : "";
  KvInternalScene *s = GetInternal();
  long count = s->textures.GetSize();
  // A confined scene reads only below its data root, without the search path.
  std::string confined;
  if (!KvResolveScenePath(this, name, confined, kLocation))
    return -1;
  // The copy has no name from the start: no other process can remove or
  // change it, and no ending of this one can leave it behind.
  std::string temp;
  int fd = KvOpenNamelessFile("tmp_" + std::to_string(count) + "_", temp);
  if (fd < 0) {
    KvImageReport("unable to create a temporary file for \"%s\"", name, kLocation, 1);
    return -1;
  }
  // The handler exists from the start, so a fault during the copy closes the file.
  KvTexture *w = new KvTexture(s->textureServer, temp.c_str(), "w");
  TextureCopy *copy = new TextureCopy(new KvTextureRH(w, fd));
  KvTextureRH *rh = copy->rh;

  std::string found = !KvGetSceneDataRoot(this) ? FindFile(name)
                      : Readable(confined)      ? confined
                                                : std::string();
  if (found.empty()) {
    KvImageReport("unable to open \"%s\"", name, kLocation, 1);
    delete copy;
    return -1;
  }
  const char *dot = std::strrchr(name, '.');
  std::string ext = dot ? dot + 1 : name;
  bool loaded;
  if (ext == "tga" || ext == "TGA") {
    TGAtoKVT loader(w);
    loaded = KvLoadTGA(found.c_str(), &loader) != 0;
  } else {
    KVTtoKVT loader(w);
    try {
      loaded = KvLoadTexture(found.c_str(), &loader);
    } catch (const KvNotTextureFormat &) {
      KvImageReport("unknown texture format \"%s\"", found.c_str(), kLocation, 1);
      delete copy;
      return -1;
    }
  }
  if (!loaded) {
    KvImageReport("unable to open \"%s\"", found.c_str(), kLocation, 1);
    delete copy;
    return -1;
  }
  // Write the copy out; the handler only removes the file meanwhile.
  rh->texture = nullptr;
  delete w;
  KvTexture *r = new KvTexture(s->textureServer, temp.c_str(), "r");
  rh->texture = r;
  s->textures.Add(r);
  s->textureHandlers.Add(rh);
  copy->rh = nullptr;
  delete copy;
  return s->textures.GetSize() - 1;
}
