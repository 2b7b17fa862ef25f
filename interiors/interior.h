// KvInterior: the participating medium behind a material's surface (colour
// seen through a segment, light let through a segment); KvInteriorFactory,
// the base of the interior factories.
#ifndef VADODURIV_INTERIORS_INTERIOR_H
#define VADODURIV_INTERIORS_INTERIOR_H

#include "foundation/arrays.h"
#include "foundation/nesting.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

class KvArgList;
class KvScene;
class KvNode;
class KvLight;

class KvInterior {
 public:
  explicit KvInterior(KvScene *scene);
  virtual ~KvInterior();

  virtual void Init();
  virtual void Spawn(const KvNode &node);
  // Segment from, to (world space), colour arriving at `to`, result at
  // `from`, channel.  The base lets the colour through unchanged.
  virtual KvVector3 &React(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                           long channel);
  virtual KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                            long channel);
  virtual KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                            long channel);
  virtual void GetProperty(char *name, KvVector3 point, double &value);
  virtual void GetProperty(char *name, KvVector3 point, KvVector3 &value);
  virtual void GetProperty(char *name, double &value);
  virtual void GetProperty(char *name, KvVector3 &value);

  const KvTransform *GetLCS() const { return lcs; }
  const KvTransform *GetILCS() const { return ilcs; }

  // Registration fields, filled by KvScene::CreateInterior.
  KvScene *scene;
  const KvTransform *lcs;
  const KvTransform *ilcs;
  const KvPointerArray<KvLight *> *lightSet;
  // Its operands' nesting, recorded by KvScene::NewInterior.
  KvNesting nesting;

 private:
  KvInterior(const KvInterior &) = delete;
  KvInterior &operator=(const KvInterior &) = delete;
};

class KvInteriorFactory {
 public:
  explicit KvInteriorFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvInteriorFactory();
  virtual KvInterior *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
