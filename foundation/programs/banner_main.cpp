// Prints the library's version banner.
#include <cstdio>

extern "C" const char *KvLibraryVersionString();

int main() {
  std::printf("libVadoduriv %s\n", KvLibraryVersionString());
  return 0;
}
