// KvImager: one stage of image post-processing fed by a camera (image start,
// every sample, every finished bucket, the finished image); KvImagerFactory,
// the base of the imager factories; KvImagerData, the per-image values a
// camera offers to its imagers by name.
#ifndef VADODURIV_IMAGE_IMAGER_H
#define VADODURIV_IMAGE_IMAGER_H

#include <ctime>

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/nesting.h"
#include "foundation/vector.h"

class KvArgList;
class KvScene;
class KvNode;
class KvLight;
class KvTexture;

class KvImagerData {
 public:
  virtual ~KvImagerData();
  // Each form leaves the output untouched for a name it does not answer.
  virtual void GetValue(char *name, long &value);
  virtual void GetValue(char *name, double &value);
  virtual void GetValue(char *name, KvVector3 &value);
  virtual void GetValue(char *name, long x, long y, long &value);
  virtual void GetValue(char *name, long x, long y, double &value);
  virtual void GetValue(char *name, long x, long y, KvVector3 &value);
};

class KvImager {
 public:
  explicit KvImager(KvScene *scene);
  virtual ~KvImager();

  virtual void ImageBegin(long width, long height, KvImagerData *data);
  virtual void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                        double &alpha, double &depth);
  virtual void Block(KvTexture *image, long x, long y, long w, long h);
  virtual void ImageEnd(KvTexture *image, KvImagerData *data);

  // Registration fields, filled by KvScene::CreateImager.
  KvScene *scene;
  // Its inner imagers' nesting, recorded by KvScene::NewImager.
  KvNesting nesting;
  const KvPointerArray<KvLight *> *lightSet;

 private:
  KvImager(const KvImager &) = delete;
  KvImager &operator=(const KvImager &) = delete;
};

// A stage with an inner imager (not owned): each call goes to the inner
// imager first, when there is one; a stage does its own work after calling
// these.  The lock is the stage's own.
class KvChainImager : public KvImager {
 public:
  explicit KvChainImager(KvScene *scene) : KvImager(scene), imager(nullptr) {}

  void ImageBegin(long width, long height, KvImagerData *data) override;
  void SubPixel(long x, long y, double u, double v, const KvNode &node, KvVector3 &color,
                double &alpha, double &depth) override;
  void Block(KvTexture *image, long x, long y, long w, long h) override;
  void ImageEnd(KvTexture *image, KvImagerData *data) override;

  void SetImager(KvImager *inner) { imager = inner; }

  KvImager *imager;
  KvMutex mutex;
};

// Marks an ImageBegin under way on this thread while it lives: a stage that
// finds none under way was called by the camera, so it is the outermost
// stage of its chain.  Every stage that forwards ImageBegin holds one.
class KvImageBeginMark {
 public:
  KvImageBeginMark();
  ~KvImageBeginMark();
  bool Outermost() const { return outermost; }

 private:
  bool outermost;
};

// Given the outermost stage of a chain: when a "dof", "glitter" or "smooth"
// stage lies outside every file stage of the chain while a file stage lies
// inside it, the files are written before that stage works and never show
// its work.  Says so once, as a warning naming the outermost such stage.
void KvWarnWorkAfterFiles(const KvImager *outermost);

class KvImagerFactory {
 public:
  explicit KvImagerFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvImagerFactory();
  virtual KvImager *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

// Row progress of a whole-image pass (the "dof", "glitter" and "smooth"
// stages, the filtering image tools) on stderr: the pass's header first, if
// any, then "\rrow %ld / %ld" after a row when at least a second has passed
// since the last report.
class KvRowProgress {
 public:
  KvRowProgress();
  explicit KvRowProgress(const char *header);
  void Row(long y, long height);
  // The closing "\rrow %ld / %ld\n" of "dof", "glitter" and kvtdof.
  void Finish(long height);

 private:
  time_t reference;
};

#endif
