// kvtdof: depth of field from a KVT image's depth channel.  Each pixel's
// colour and alpha are averaged with those of the pixels within its circle
// of confusion, whose radius grows with the distance from the focus depth.
#include "tools/filters.h"
#include "tools/frontend.h"

static bool Run(const KvToolOptions &o) {
  // The mask is held in 16 bits: a value outside them is refused, not wrapped.
  const long mask = o.Integer('m', 20);
  if (mask < 0 || mask > 65535) {
    KvToolFail("mask %ld is not valid: it must be from 0 to 65535\n", mask);
    return false;
  }
  return KvDofKvt(o.Text('i').c_str(), o.Text('o').c_str(), o.Real('d', 1.0), o.Real('r', 0.01),
                 static_cast<unsigned short>(mask));
}

int main(int argc, char **argv) {
  static const char *usage = "kvtdof -i<input> -o<output> -d<depth> -r<radius> [-m<mask=20>]\n\n";
  const KvToolDefinition tool = {
      "\nVadoduriv Rendering Tools: KVT Depth of Field Filter\n",
      "\nVadoduriv Rendering Tools: KVT Depth of Field Filter\n",
      usage,
      {"Usage:\n", usage, "Description:\nCreates a depth of field effect.\n\n",
       "input  = source kvt image (must have a depth channel)\n", "output = output kvt image\n",
       "depth  = depth in focus\n", "radius = aperture radius\n",
       "mask   = maximum radius of effect, in pixels\n\n"},
      "iodrm",
      "io",
      "m",
      "dr"};
  return KvToolMain(tool, argc, argv, Run);
}
