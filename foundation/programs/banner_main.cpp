// Prints the library's banner, version, author and contact texts.
#include <cstdio>

#include "scene/scene_functions.h"

int main() {
  std::printf("%s", KvGetCopyright());
  std::printf("version %s, %s\n%s\n", KvGetVersion(), KvGetAuthor(), KvGetInfo());
  return 0;
}
