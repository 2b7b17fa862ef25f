// Helpers of the object tests: a scene whose error handler collects the
// reports, objects created by type name, a camera that records what it is
// handed, regex escaping for death tests, and a private temporary file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/support/reports.h"

namespace kvobj {

inline std::vector<std::string> messages;
inline std::vector<std::string> locations;

inline void Collect(const KvError &error) {
  messages.push_back(error.GetString());
  locations.push_back(error.GetLocation());
}

using kvtest::List;

// A scene that collects the factories' reports.
struct CollectingScene {
  KvScene scene{1024};
  CollectingScene() {
    scene.SetErrorHandler(Collect);
    messages.clear();
    locations.clear();
  }
  template <class T>
  T *New(const char *type, const KvArgList &args) {
    long handle = scene.NewObject(type, args);
    EXPECT_GE(handle, 0);
    return handle < 0 ? nullptr : dynamic_cast<T *>(scene.GetObject(handle));
  }
};

struct RecordingCamera : KvCamera {
  RecordingCamera() : KvCamera(nullptr) {}
  std::vector<std::vector<KvVector2>> patches;
  std::vector<std::vector<KvNode>> triangles;
  std::vector<KvObject *> surfaces, owners;
  void ProjectTriangle(const KvNode *c, KvObject *owner) override {
    triangles.push_back({c[0], c[1], c[2]});
    owners.push_back(owner);
  }
  void ProjectPatch(const KvNode *, KvObject *) override {}
  void ProjectSurfaceTriangle(const KvVector2 *, KvObject *, KvObject *) override {}
  void ProjectSurfacePatch(const KvVector2 *c, KvObject *surface, KvObject *owner) override {
    patches.push_back({c[0], c[1], c[2], c[3]});
    surfaces.push_back(surface);
    owners.push_back(owner);
  }
  void Render(long, long, double, double, double, double) override {}
};

// A regular expression that matches the text literally.
inline std::string Literal(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
      out += '\\';
    out += c;
  }
  return out;
}

inline void ExpectNear(const KvVector3 &expected, const KvVector3 &actual, double eps = 1e-9) {
  EXPECT_NEAR(expected.x, actual.x, eps);
  EXPECT_NEAR(expected.y, actual.y, eps);
  EXPECT_NEAR(expected.z, actual.z, eps);
}

// A file of the given bytes in the test's temporary directory, removed with it.
struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<unsigned char> &bytes) {
    const char *dir = std::getenv("DUZOZARUVIDEV");
    path = std::string(dir ? dir : "/tmp") + "/kvobj_XXXXXX";
    int fd = mkstemp(&path[0]);
    if (fd >= 0) {
      if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) < 0)
        path.clear();
      close(fd);
    }
  }
  ~TempFile() {
    if (!path.empty())
      unlink(path.c_str());
  }
};

}  // namespace kvobj
