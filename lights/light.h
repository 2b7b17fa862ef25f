// KvLight: the interface of every light source (dimension of its emitting
// domain, shadows, position and direction, samples through the integrators,
// photon emission, named properties "energy" and "decay"); KvLightFactory,
// the base of the light factories; KvLightComparator, ordering by address.
#ifndef VADODURIV_LIGHTS_LIGHT_H
#define VADODURIV_LIGHTS_LIGHT_H

#include "foundation/arrays.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

class KvArgList;
class KvScene;
class KvLightIntegrator;
class KvLight;

// One piece of a light's emitting domain: the light and the piece's lower
// then upper corner in the unit domain (as many values as the dimension
// needs, up to six).
struct KvLightElement {
  KvLight *light;
  double domain[6];
};

class KvLight {
 public:
  explicit KvLight(KvScene *scene);
  virtual ~KvLight();

  virtual long GetDimensions() const = 0;
  virtual unsigned char HasShadows() const = 0;
  virtual unsigned char HasPosition() const = 0;
  // Position in scene space of the light or of the given cell.
  virtual void GetPosition(double *cell, KvVector3 &position) const;
  virtual unsigned char HasDirection() const = 0;
  // Direction of travel of the light arriving at `point` from the cell.
  virtual void GetDirection(double *cell, const KvVector3 &point, KvVector3 &direction) const;
  virtual void Xform(const KvTransform &transform);
  virtual void Init();
  virtual void Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
                    long channel);
  // Whole-domain form: samples the domain through the integrator.
  virtual void Emit(double *domain, KvLightIntegrator *integrator, KvVector3 &color, long channel,
                    unsigned char shadows);
  // Cell form: light of one cell arriving at a point.
  virtual void Emit(double *cell, const KvVector3 &point, KvVector3 &color, long channel,
                    unsigned char shadows, long tag);
  virtual void Spawn();
  virtual void GetProperty(char *name, double &value);
  virtual void GetProperty(char *name, KvVector3 &value);
  virtual unsigned char IntersectBox(KvVector3 lower, KvVector3 upper);
  virtual unsigned char IntersectSphere(KvVector3 center, double radius);

  const KvTransform *GetLCS() const { return lcs; }
  const KvTransform *GetILCS() const { return ilcs; }

  // Registration fields, filled by KvScene::CreateLight.
  KvScene *scene;
  const KvTransform *lcs;
  const KvTransform *ilcs;

 private:
  KvLight(const KvLight &) = delete;
  KvLight &operator=(const KvLight &) = delete;
};

class KvLightFactory {
 public:
  explicit KvLightFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvLightFactory();
  virtual KvLight *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

// Orders lights by object address: -1, 0 or 1.
class KvLightComparator : public KvPointerComparator<KvLight *> {
 public:
  long Compare(KvLight *a, KvLight *b) override;
};

#endif
