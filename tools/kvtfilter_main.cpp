// kvtfilter: a 2 x 2 box filter over every channel of a KVT image.  The
// output's last column and row stay zero.
#include "tools/filters.h"
#include "tools/frontend.h"

static bool Run(const KvToolOptions &o) {
  return KvFilterKvt(o.Text('i').c_str(), o.Text('o').c_str());
}

int main(int argc, char **argv) {
  static const char *usage = "kvtfilter -i<input> -o<output>\n\n";
  const KvToolDefinition tool = {"\nVadoduriv Rendering Tools: KVT Filter\n",
                                 "\nVadoduriv Rendering Tools: KVT Filter\n",
                                 usage,
                                 {usage},
                                 "io",
                                 "io"};
  return KvToolMain(tool, argc, argv, Run);
}
