// KvTrimmer: a region of a parametric surface's (u, v) domain that keeps (1)
// or cuts (0) each parameter point; KvTrimmerFactory, the base of the trimmer
// factories.
#ifndef VADODURIV_OBJECTS_PARAMETRIC_TRIMMER_H
#define VADODURIV_OBJECTS_PARAMETRIC_TRIMMER_H

class KvArgList;
class KvScene;

class KvTrimmer {
 public:
  explicit KvTrimmer(KvScene *scene);
  virtual ~KvTrimmer();

  virtual void Init();
  // Whether BoundingBox gives a rectangle outside of which nothing is kept.
  virtual unsigned char HasBoundingBox() const;
  // Lower u, lower v, upper u, upper v.
  virtual void BoundingBox(double &u0, double &v0, double &u1, double &v1) const;
  virtual long IsContaining(double u, double v) const;

  KvScene *scene;

 private:
  KvTrimmer(const KvTrimmer &) = delete;
  KvTrimmer &operator=(const KvTrimmer &) = delete;
};

class KvTrimmerFactory {
 public:
  explicit KvTrimmerFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvTrimmerFactory();
  virtual KvTrimmer *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
