// kvttotga: writes the colour (and alpha) of a KVT image as a TGA file.
#include <cstdlib>

#include "image/texture.h"
#include "image/tga.h"
#include "tools/frontend.h"

// A value scaled to 0..255 plus a random term in [-0.5, 0.5], truncated and
// kept within 0..254.
static unsigned char Dither(double scaled) {
  double u = scaled + (std::rand() / 2147483647.0 - 0.5);
  if (!(u >= 0.0)) return 0;
  if (u > 254.0) return 254;
  return static_cast<unsigned char>(u);
}

// The TGA saver over a KVT texture.  KVT alpha is a transparency, TGA alpha
// an opacity: the alpha byte is 255 - 255 alpha.
class KvKVTtoTGA : public KvTGASaver {
public:
  explicit KvKVTtoTGA(KvTexture *t) : texture(t) {}
  unsigned char HasCChannel() const override { return 1; }
  unsigned char HasAChannel() const override { return texture->alphaFlag; }
  unsigned short GetWidth() const override { return texture->width; }
  unsigned short GetHeight() const override { return texture->height; }
  void GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                 unsigned char &b) const override {
    KvVector3 c;
    texture->GetCPixel(x, y, c);
    r = Dither(c.x * 255.0);
    g = Dither(c.y * 255.0);
    b = Dither(c.z * 255.0);
  }
  void GetAPixel(long x, long y, unsigned char &a) const override {
    double alpha = 0.0;
    texture->GetAPixel(x, y, alpha);
    a = Dither(255.0 - alpha * 255.0);
  }

  KvTexture *texture;
};

static bool convert_kvt(const char *input, const char *output) {
  KvTextureServer server(10240);
  KvTexture texture(&server, input, "r");
  KvKVTtoTGA saver(&texture);
  bool ok = true;
  if (!texture.colorFlag) {
    KvToolFail("\"%s\" has not a color channel\n", input);
    ok = false;
  } else if (!KvSaveTGA(output, &saver)) {
    KvToolFail("unable to save \"%s\"\n", output);
    ok = false;
  }
  return ok;
}

static bool Run(const KvToolOptions &o) {
  return convert_kvt(o.Text('i').c_str(), o.Text('o').c_str());
}

int main(int argc, char **argv) {
  static const char *usage = "kvttotga -i<input> -o<output>\n\n";
  const KvToolSpec spec = {"\nVadoduriv Rendering Tools: KVT to TGA Converter\n",
                           "\nVadoduriv Rendering Tools: KVT to TGA Converter\n",
                           usage,
                           {usage},
                           "io",
                           "io"};
  return KvToolMain(spec, argc, argv, Run);
}
