// Confinement of the files a scene's elements open by name.  A scene built
// for a network peer carries a data root: every file name it receives
// (textures, mesh, radiosity and depth-map files, the savers' outputs) must
// be relative, without "..", and is opened below that directory.  A scene
// without a root opens names as given.
#pragma once

#include <string>

class KvScene;

// Sets the scene's data root (an existing directory, made absolute); null or
// empty lifts the confinement.  False when the directory cannot be resolved.
bool KvSetSceneDataRoot(KvScene *scene, const char *root);
// The scene's data root, or null when its names are not confined.
const char *KvGetSceneDataRoot(const KvScene *scene);

// The path under which an element of the scene opens the file `name`: the
// name itself for an unconfined (or null) scene, else "<root>/<name>".  A
// name that would leave the root (empty, absolute, or with a ".." part) is
// reported at level 1 through the scene's error handler at the location, and
// the result is false: the caller opens nothing.
bool KvResolveScenePath(const KvScene *scene, const char *name, std::string &path,
                        const char *location);
