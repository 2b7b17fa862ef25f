// KvMaterial: the base of every surface material (colour and alpha along a
// ray, shadow filtering, diffuse colour for irradiance gathering,
// displacement and bump, photon reaction, named properties) and the
// finite-difference displacement every material inherits; KvMaterialFactory,
// the base of the material factories.
#ifndef VADODURIV_MATERIALS_MATERIAL_H
#define VADODURIV_MATERIALS_MATERIAL_H

#include "foundation/arrays.h"
#include "foundation/nesting.h"
#include "foundation/transform.h"
#include "foundation/vector.h"
#include "lights/photon.h"

class KvArgList;
class KvScene;
class KvNode;
class KvLight;
class KvInterior;

class KvMaterial {
 public:
  explicit KvMaterial(KvScene *scene);
  virtual ~KvMaterial();

  virtual void Init();
  virtual void Spawn(const KvNode &node);
  // A photon that reached the hit; the base absorbs it.
  virtual void React(const KvNode &node, KvPhoton photon, long channel);
  // Colour and alpha seen along the ray; the base leaves both untouched.
  virtual KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel);
  // Light let through towards a shading point; the base lets all through.
  virtual KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel);
  // Whether a shadow query at a hit of the material may read the record
  // beyond its object and material (point, normal, surface parameters,
  // patterns): in Shadow, or in Displace and Bump, which the query runs
  // first.  False spares the record the parametric normal and surface
  // parameters for the query.
  virtual bool ShadowReadsHit() const { return true; }
  // Whether a shading call's Light, on this hit and channel, may need the
  // record finished: its surface parameters resolved and the surface's
  // parametric normal (displaced and bumped) as its shading normal.  False
  // promises that the hit is on a surface whose parametric normal has
  // finite components (KvObject::ParametricNormalIsFinite), that
  // displacement and bump give the point and normal back as they are, and
  // that Light, run on a record whose normalPending is set (the normal as
  // hit, the surface parameters perhaps pending), reads neither and gives
  // what it gives on the finished record; Light need then not repeat what
  // this answer established.
  virtual bool LightReadsSurface(const KvNode &, long) const { return true; }
  // Whether LightReadsSurface can answer false at all (a camera asks once
  // per image whether a trace that leaves surface parameters pending can
  // pay off).
  virtual bool MayLeaveSurfacePending() const { return false; }
  // Whether Displace and Bump may move the hit's point or turn its normal.
  // False promises that both give the record's point and normal back as
  // they are, so that a shading call need not run them.
  virtual bool MovesHit() const { return true; }
  // Whether Shadow, for any hit and any light whose components are finite,
  // gives components that are each at most the light's own in magnitude
  // (so never an infinity or a NaN), evaluating no pattern.
  virtual bool ShadowAttenuates() const { return false; }
  // Whether the surface is clear: Shadow gives any light back whole, React
  // hands every photon on whole and sends no other, and the photons it
  // stores never show in its colour.  Light from outside the scene crosses
  // such a surface as if it were not there (its interior aside).  False
  // promises nothing.
  virtual bool IsClear() const { return false; }
  virtual KvVector3 &Radiosity(const KvNode &node, KvVector3 &a, KvVector3 &b);
  virtual KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel);
  virtual KvVector3 &Displace(const KvNode &node, KvVector3 &point);
  virtual KvVector3 &Bump(const KvNode &node, KvVector3 &normal);
  virtual unsigned char IsDisplaced(const KvNode &node);
  virtual unsigned char IsDisplaced();
  virtual void GetProperty(char *name, const KvNode &node, double &value);
  virtual void GetProperty(char *name, const KvNode &node, KvVector3 &value);
  virtual void GetProperty(char *name, double &value);
  virtual void GetProperty(char *name, KvVector3 &value);

  // Displaced point and the normal of the displaced surface at the hit,
  // by finite differences over the material's own Displace.
  void Displace(const KvNode &node, KvVector3 &point, KvVector3 &normal);

  unsigned char IsEmpty() const { return empty; }
  void SetEmpty() { empty = 1; }
  KvInterior *GetInterior() const { return interior; }
  void SetInterior(KvInterior *interior_) { interior = interior_; }
  const KvTransform *GetLCS() const { return lcs; }
  const KvTransform *GetILCS() const { return ilcs; }

  // Registration fields, filled by KvScene::CreateMaterial.
  KvScene *scene;
  const KvTransform *lcs;
  const KvTransform *ilcs;
  // Its operands' nesting, recorded by KvScene::NewMaterial.
  KvNesting nesting;
  const KvPointerArray<KvLight *> *lightSet;
  KvInterior *interior;
  unsigned char empty;

 private:
  KvMaterial(const KvMaterial &) = delete;
  KvMaterial &operator=(const KvMaterial &) = delete;
};

class KvMaterialFactory {
 public:
  explicit KvMaterialFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvMaterialFactory();
  virtual KvMaterial *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
