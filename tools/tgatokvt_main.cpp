// tgatokvt: writes the colour (and alpha) of a TGA file as a KVT image.
#include <cstdio>

#include "image/kvt.h"
#include "image/texture.h"
#include "image/tga.h"
#include "tools/frontend.h"

// True when `name` is a TGA file of 32 bits per pixel, which carries alpha.
// The library's TGA header reader announces every image without alpha.
static bool HasAlphaBytes(const char *name) {
  FILE *f = std::fopen(name, "rb");
  if (!f)
    return false;
  unsigned char header[18];
  bool alpha = std::fread(header, 1, sizeof header, f) == sizeof header && header[16] == 32;
  std::fclose(f);
  return alpha;
}

// The TGA loader into a KVT texture.  A byte k of colour becomes k / 256;
// the TGA alpha byte (an opacity) becomes the KVT transparency
// (255 - k) / 255, so that kvttotga writes the same byte back.
class KvTGAtoKVT : public KvTGALoader {
 public:
  KvTGAtoKVT(KvTexture *t, bool alpha) : texture(t), alphaBytes(alpha) {}
  unsigned char SetFormat(unsigned short w, unsigned short h, unsigned char c,
                          unsigned char a) override {
    texture->SetFormat(w, h, c, a || alphaBytes ? 1 : 0, 0);
    return 1;
  }
  void SetCPixel(long x, long y, unsigned char r, unsigned char g, unsigned char b) override {
    texture->SetCPixel(x, y, KvVector3(r / 256.0, g / 256.0, b / 256.0));
  }
  void SetAPixel(long x, long y, unsigned char a) override {
    texture->SetAPixel(x, y, (255 - a) / 255.0);
  }

  KvTexture *texture;
  bool alphaBytes;
};

static bool convert_tga(const char *input, const char *output) {
  // The TGA reader would refuse it as colour-mapped (its second byte).
  if (KvIsTextureFile(input)) {
    KvToolFail("\"%s\" is a KVT image, not a TGA file\n", input);
    return false;
  }
  KvTextureServer server(10240);
  KvTexture texture(&server, output, "w");
  KvTGAtoKVT loader(&texture, HasAlphaBytes(input));
  bool ok = KvLoadTGA(input, &loader) != 0;
  if (!ok) {
    // A half-read image leaves no output file.
    texture.Abandon();
    KvToolFail("unable to load \"%s\"\n", input);
  }
  // Releasing the texture, then the server, writes the KVT file.
  return ok;
}

static bool Run(const KvToolOptions &o) {
  return convert_tga(o.Text('i').c_str(), o.Text('o').c_str());
}

int main(int argc, char **argv) {
  static const char *usage = "tgatokvt -i<input> -o<output>\n\n";
  const KvToolDefinition tool = {"\nVadoduriv Rendering Tools: TGA to KVT Converter\n",
                                 "\nVadoduriv Rendering Tools: TGA to KVT Converter\n",
                                 usage,
                                 {usage},
                                 "io",
                                 "io"};
  return KvToolMain(tool, argc, argv, Run);
}
