// kvtpick: prints the colour, alpha and depth of one pixel of a KVT file.
// The answer goes to stdout, so that a pipe gets it; the banner and every
// message go to stderr like the other tools'.
#include "image/kvt.h"
#include "tools/frontend.h"

// Prints each plane's value of the one pixel that the reader delivers.
class Loader : public KvTextureLoader {
 public:
  bool SetFormat(unsigned short, unsigned short, unsigned char, unsigned char, unsigned char,
                 unsigned char, char **, unsigned char, char **) override {
    return true;
  }
  void SetCPixel(long, long, KvVector3 c) override {
    KvToolAnswer("color = (%g, %g, %g)\n", c.x, c.y, c.z);
  }
  void SetAPixel(long, long, double a) override { KvToolAnswer("alpha = %g\n", a); }
  void SetZPixel(long, long, double z) override { KvToolAnswer("depth = %g\n", z); }
  void OnError() override {}
};

static bool pick_kvt(const char *input, long x, long y) {
  // A point outside the image is the caller's mistake, not the file's: say
  // so with the image's size before the block reader would call the file
  // unreadable.  A file that cannot be opened is reported by the reader.
  unsigned short width = 0, height = 0;
  if (!KvLoadTextureHeader(input, &width, &height, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr)) {
    KvToolFail("unable to load \"%s\"\n", input);
    return false;
  }
  if (x < 0 || y < 0 || x >= width || y >= height) {
    KvToolFail("unable to load \"%s\" at point (%ld, %ld): outside the image of %u x %u pixels\n",
               input, x, y, width, height);
    return false;
  }
  Loader loader;
  if (!KvLoadTextureBlock(input, &loader, x, y, 1, 1)) {
    KvToolFail("unable to load \"%s\" at point (%ld, %ld)\n", input, x, y);
    return false;
  }
  return true;
}

static bool Run(const KvToolOptions &o) {
  return pick_kvt(o.Text('i').c_str(), o.Integer('x', 0), o.Integer('y', 0));
}

int main(int argc, char **argv) {
  static const char *usage = "kvtpick -i<input> -x<xcomp> -y<ycomp>\n\n";
  const KvToolDefinition tool = {
      "\nVadoduriv Rendering Tools: KVT Picker\n",
      "\nVadoduriv Rendering Tools: KVT Picker\n",
      usage,
      {"Usage:\n", usage, "Description:\n",
       "Picks a point on the input image and returns all the information\nassociated with it.\n\n"},
      "ixy",
      "i",
      "xy",
      ""};
  return KvToolMain(tool, argc, argv, Run);
}
