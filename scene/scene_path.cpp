// Data root of a scene and the one check that every file-opening element
// goes through.
#include "scene/scene_path.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/error.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

bool KvSetSceneDataRoot(KvScene *scene, const char *root) {
  if (!scene)
    return false;
  std::string &field = scene->GetInternal()->dataRoot;
  if (!root || !*root) {
    field.clear();
    return true;
  }
  char *resolved = realpath(root, nullptr);
  if (!resolved)
    return false;
  field = resolved;
  std::free(resolved);
  return true;
}

const char *KvGetSceneDataRoot(const KvScene *scene) {
  if (!scene || scene->GetInternal()->dataRoot.empty())
    return nullptr;
  return scene->GetInternal()->dataRoot.c_str();
}

namespace {

// True when the relative name has no ".." part.
bool StaysBelow(const char *name) {
  const char *p = name;
  while (*p) {
    const char *end = std::strchr(p, '/');
    size_t length = end ? size_t(end - p) : std::strlen(p);
    if (length == 2 && p[0] == '.' && p[1] == '.')
      return false;
    if (!end)
      break;
    p = end + 1;
  }
  return true;
}

}  // namespace

bool KvResolveScenePath(const KvScene *scene, const char *name, std::string &path,
                        const char *location) {
  const char *root = KvGetSceneDataRoot(scene);
  if (!root) {
    path = name ? name : "";
    return true;
  }
  if (name && *name && name[0] != '/' && StaysBelow(name)) {
    path = std::string(root) + "/" + name;
    return true;
  }
  std::string message =
      KvFormatMessage("file name \"%s\" is outside the data directory", name ? name : "");
  KvError error(message.c_str(), location, 1);
  scene->GetErrorHandler()(error);
  path.clear();
  return false;
}
