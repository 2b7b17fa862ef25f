// kvtinfo: prints the size and the channels of a KVT file's header.
#include "image/kvt.h"
#include "tools/frontend.h"

static const char *YesNo(unsigned char flag) { return flag == 1 ? "yes" : "no"; }

static bool info_kvt(const char *input) {
  unsigned short width = 0, height = 0;
  unsigned char color = 0, alpha = 0, depth = 0;
  if (!KvLoadTextureHeader(input, &width, &height, &color, &alpha, &depth, nullptr, nullptr,
                           nullptr, nullptr)) {
    KvToolFail("unable to load \"%s\"\n", input);
    return false;
  }
  KvToolPrint("width  = %d\n", width);
  KvToolPrint("height = %d\n", height);
  KvToolPrint("channels:\n");
  KvToolPrint("color  = %s\n", YesNo(color));
  KvToolPrint("alpha  = %s\n", YesNo(alpha));
  KvToolPrint("depth  = %s\n", YesNo(depth));
  return true;
}

static bool Run(const KvToolOptions &o) { return info_kvt(o.Text('i').c_str()); }

int main(int argc, char **argv) {
  static const char *usage = "kvtinfo -i<input>\n\n";
  const KvToolDefinition tool = {"\nVadoduriv Rendering Tools: KVT Infoer\n",
                                 "\nVadoduriv Rendering Tools: KVT Info\n",
                                 usage,
                                 {usage},
                                 "i",
                                 "i"};
  return KvToolMain(tool, argc, argv, Run);
}
