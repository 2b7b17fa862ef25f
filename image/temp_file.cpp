// Temporary files made by mkstemp, named or nameless.
#include "image/temp_file.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "image/texture.h"

int KvMakeTemporaryFile(const std::string &stem, std::string &path) {
  // An unset or empty directory means the working directory.
  const char *dir = std::getenv("DUZOZARUVIDEV");
  path = (dir && *dir ? std::string(dir) + "/" : std::string()) + stem + "XXXXXX";
  // Not handed to programs this process runs.
  return mkostemp(&path[0], O_CLOEXEC);
}

int KvOpenNamelessFile(const std::string &stem, std::string &file) {
  int fd = KvMakeTemporaryFile(stem, file);
  if (fd < 0)
    return -1;
  unlink(file.c_str());
  file = "/proc/self/fd/" + std::to_string(fd);
  return fd;
}

KvTemporaryTexture::~KvTemporaryTexture() {
  if (image) {
    // The file goes away: nothing needs writing back first.
    image->Discard();
    delete image;
    image = nullptr;
  }
  if (fd >= 0)
    close(fd);
  fd = -1;
}
