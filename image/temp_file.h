// Temporary files of the renderer: the camera's images, the scene's image
// textures and the smoothing stage's work texture.  Each is a new file made
// by mkstemp in the directory named by DUZOZARUVIDEV, or in the working
// directory when it is unset, so no existing file is ever taken over.
#ifndef VADODURIV_IMAGE_TEMP_FILE_H
#define VADODURIV_IMAGE_TEMP_FILE_H

#include <string>

#include "foundation/resource.h"

class KvTexture;

// Makes the new, empty file "<dir>/<stem>XXXXXX" (dir empty or unset: the
// working directory) and returns its open descriptor, closed on exec, path
// holding its name; -1 when it cannot be made (path then holds the name
// tried).
int KvMakeTemporaryFile(const std::string &stem, std::string &path);

// The same file with its name removed at once: nothing can reach it but the
// descriptor returned, through the name left in file ("/proc/self/fd/<n>"),
// and it vanishes when the descriptor is closed, also when the process ends
// abnormally.  It belongs to this process: a child made by fork reaches the
// file through its own copy of the descriptor (each opening of the name is
// a file position of its own) and closing that copy leaves the file to the
// parent; no process can remove it by name.  -1 when it cannot be made
// (file then holds the name tried).
int KvOpenNamelessFile(const std::string &stem, std::string &file);

// Owns a texture on a nameless file and the file's descriptor: deleting it
// (when the texture is done with, or from KvFreeResources on a fatal error)
// drops the texture's unsaved blocks, deletes it and closes the file.
class KvTemporaryTexture : public KvResourceHandler {
 public:
  KvTemporaryTexture(KvTexture *image_, int fd_) : image(image_), fd(fd_) {}
  ~KvTemporaryTexture() override;

  KvTexture *image;
  int fd;
};

#endif
