// KvCamera: the abstract camera the scene renders through, and the base of
// the camera factories.  Objects call the projection operations back while
// they are projected for the z-buffer path.
#ifndef VADODURIV_CAMERA_CAMERA_H
#define VADODURIV_CAMERA_CAMERA_H

#include "foundation/arrays.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

class KvArgList;
class KvScene;
class KvNode;
class KvObject;
class KvImager;
class KvLight;

class KvCamera {
 public:
  explicit KvCamera(KvScene *scene);
  virtual ~KvCamera();

  virtual void ProjectTriangle(const KvNode *corners, KvObject *object) = 0;
  virtual void ProjectPatch(const KvNode *corners, KvObject *object) = 0;
  virtual void ProjectSurfaceTriangle(const KvVector2 *corners, KvObject *surface,
                                      KvObject *object) = 0;
  virtual void ProjectSurfacePatch(const KvVector2 *corners, KvObject *surface,
                                   KvObject *object) = 0;
  // Renders an image of width x height pixels through the crop window.
  virtual void Render(long width, long height, double x0, double y0, double x1, double y1) = 0;

  const KvTransform *GetLCS() const { return lcs; }
  const KvTransform *GetILCS() const { return ilcs; }
  KvImager *GetImager() const { return imager; }

  // Registration fields, filled by KvScene::CreateCamera.
  KvScene *scene;
  const KvTransform *lcs;
  const KvTransform *ilcs;
  const KvPointerArray<KvLight *> *lightSet;
  KvImager *imager;

 private:
  KvCamera(const KvCamera &) = delete;
  KvCamera &operator=(const KvCamera &) = delete;
};

class KvCameraFactory {
 public:
  explicit KvCameraFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvCameraFactory();
  virtual KvCamera *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
