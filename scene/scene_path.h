// Confinement of the files a scene's elements open by name.  A scene built
// for a network peer carries a data root: every file name it receives
// (textures, mesh, radiosity and depth-map files, the savers' outputs) must
// be relative, without "..", and is opened below that directory.  The name
// is walked from the root's descriptor one directory at a time without
// following links out of the root: a link inside is followed while it
// stays inside, and the element opens the file through the descriptor of
// the directory that holds it.  A scene without a root opens names as given.
#pragma once

#include <map>
#include <string>

class KvScene;

// Descriptors of a confined scene's data root ("") and of the directories
// below it (by their path from the root) that names were resolved in;
// closed with the scene.
struct KvSceneDirectories {
  std::map<std::string, int> fds;
  KvSceneDirectories() = default;
  KvSceneDirectories(const KvSceneDirectories &) = delete;
  KvSceneDirectories &operator=(const KvSceneDirectories &) = delete;
  ~KvSceneDirectories() { Close(); }
  void Close();
};

// Sets the scene's data root (an existing directory, made absolute); null or
// empty lifts the confinement.  False when the directory cannot be resolved.
bool KvSetSceneDataRoot(KvScene *scene, const char *root);
// The scene's data root, or null when its names are not confined.
const char *KvGetSceneDataRoot(const KvScene *scene);

// The path under which an element of the scene opens the file `name`: the
// name itself for an unconfined (or null) scene, else a path through the
// descriptor of the directory below the root that holds the file
// ("/proc/self/fd/<n>/<file>").  A name that would leave the root (empty,
// absolute, with a ".." part, or through a link that leads out of it) is
// reported at level 1 through the scene's error handler at the location,
// and the result is false: the caller opens nothing.  An output (a file the
// element creates) whose name is an existing link is refused the same way.
bool KvResolveScenePath(const KvScene *scene, const char *name, std::string &path,
                        const char *location, bool output = false);

// Extra flags for opening the output file `path`: O_NOFOLLOW when the path
// is one a confined scene resolved ("/proc/self/fd/<n>/<file>"), so that a
// link planted at the name after it was checked is not followed; 0 for a
// name used as given (a local script may write through a link, such as
// /dev/stdout).
int KvOutputOpenFlags(const char *path);
