// kvttotga: writes the colour (and alpha) of a KVT image as a TGA file.
#include "image/texture.h"
#include "image/tga_saver.h"
#include "tools/frontend.h"

// The TGA saver over a KVT texture: the "tga-saver" imager's adapter with
// alpha whenever the texture has it.  KVT alpha is a transparency, TGA alpha
// an opacity: the alpha byte is 255 - 255 alpha, dithered like the colour.
class KvKVTtoTGA : public KVTtoTGA {
 public:
  explicit KvKVTtoTGA(KvTexture *t) : KVTtoTGA(t, 1) {}
  unsigned char HasCChannel() const override { return 1; }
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
  const KvToolDefinition tool = {"\nVadoduriv Rendering Tools: KVT to TGA Converter\n",
                                 "\nVadoduriv Rendering Tools: KVT to TGA Converter\n",
                                 usage,
                                 {usage},
                                 "io",
                                 "io"};
  return KvToolMain(tool, argc, argv, Run);
}
