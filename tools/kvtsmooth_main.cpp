// kvtsmooth: smooths each channel of a KVT image with a 5 x 5 kernel whose
// weights exp(-(i^2 + j^2) / a^2) come from the channel's amount a.  Taps
// outside the image are left out and the kernel renormalised over the rest.
#include "tools/filters.h"
#include "tools/frontend.h"

static bool Run(const KvToolOptions &o) {
  return KvSmoothKvt(o.Text('i').c_str(), o.Text('o').c_str(), o.Real('c', 0.75), o.Real('a', 0.75),
                    o.Real('z', 0.75));
}

int main(int argc, char **argv) {
  static const char *usage =
      "kvtsmooth -i<input> -o<output>\n          [-a<alpha=0.75>] [-c<color=0.75>] "
      "[-z<depth=0.75>]\n\n";
  const KvToolDefinition tool = {
      "\nVadoduriv Rendering Tools: KVT Smoothing Filter\n",
      "\nVadoduriv Rendering Tools: KVT Smoothing Filter\n",
      usage,
      {"Usage:\n", usage, "Description:\n", "Smooths each channel of an image separately.\n",
       "The amount of effect can be supplied by the user.\n",
       "The default value is 0.75 for each channel.\n\n"},
      "ioacz",
      "io",
      "",
      "acz"};
  return KvToolMain(tool, argc, argv, Run);
}
