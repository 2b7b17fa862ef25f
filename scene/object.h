// KvObject: the base of every piece of geometry (ray intersection, bounds,
// containment, parametrisation, tessellation counts, projection for the
// z-buffer path) with harmless defaults, and its per-side photon data;
// KvObjectFactory, the base of the object factories.
#ifndef VADODURIV_SCENE_OBJECT_H
#define VADODURIV_SCENE_OBJECT_H

#include <cmath>
#include <type_traits>

#include "foundation/nesting.h"
#include "foundation/transform.h"
#include "foundation/vector.h"
#include "scene/ray.h"

class KvArgList;
class KvScene;
class KvRay;
class KvNode;
class KvNodeStack;
class KvMaterial;
class KvCamera;
struct KvPhoton;
struct KvInternalObject;

// Fields of a hit record (KvNode), as bits: what an object's hit writes.
struct KvHitFields {
  static constexpr unsigned kDistance = 1u << 0, kOrigin = 1u << 1, kPoint = 1u << 2,
                            kGeometricPoint = 1u << 3, kNormal = 1u << 4,
                            kGeometricNormal = 1u << 5, kUV = 1u << 6, kObject = 1u << 7,
                            kMaterial = 1u << 8, kPrimitive = 1u << 9, kUVPending = 1u << 10;
  static constexpr unsigned kAll = (1u << 11) - 1;
};

class KvObject {
 public:
  explicit KvObject(KvScene *scene);
  virtual ~KvObject();

  virtual void Init();
  virtual unsigned char IsSurface() const;
  virtual unsigned char IsSolid() const;
  virtual void Xform(const KvTransform &transform);
  // Nearest hit between tmin and tmax, filled into the node.
  virtual unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax);
  // Not 0 when that Intersect reports the first distance in [tmin, tmax] of
  // a set of distances fixed by the ray alone, fills the record from that
  // distance alone, writes the record only on a hit and changes nothing
  // else: on any narrower interval that still holds the hit it reports the
  // same record, and on any narrower interval it reports no earlier hit.
  // The value then tells which fields of the record a hit writes
  // (KvHitFields).  The ray accelerator may ask such an object once for a
  // whole ray.
  virtual unsigned FirstHitFields() const;
  // Every hit along the ray, appended to the stack.
  virtual unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes);
  virtual unsigned char IntersectBox(KvVector3 lower, KvVector3 upper);
  virtual unsigned char IntersectSphere(KvVector3 center, double radius);
  virtual void BoundingBox(KvVector3 &lower, KvVector3 &upper);
  virtual void BoundingSphere(KvVector3 &center, double &radius);
  virtual unsigned char IsContaining(const KvVector3 &point) const;
  // Parameter domain: u minimum, v minimum, u maximum, v maximum.
  virtual void BoundingBox(double &u0, double &v0, double &u1, double &v1);
  virtual unsigned char IsContaining(double u, double v) const;
  virtual void Parametrize(double u, double v, KvNode &node) const;
  virtual void PParametrize(double u, double v, KvVector3 &point) const;
  // True where PParametrize gives the very point Parametrize puts in its
  // record, so that a caller wanting the point alone (the z-buffer's
  // dicing) may ask for it alone; the base promises nothing.
  virtual bool PointsAlone() const;
  virtual void NParametrize(double u, double v, KvVector3 &normal) const;
  virtual void dUParametrize(double u, double v, KvVector3 &du) const;
  virtual void dVParametrize(double u, double v, KvVector3 &dv) const;
  virtual void tUVParametrize(double u, double v, double &s, double &t) const;
  virtual void GParametrize(double u, double v, char *name, double &value) const;
  virtual void GParametrize(double u, double v, char *name, KvVector3 &value) const;
  // Makes u and v of a hit of this object that left them pending (see
  // KvDeferUV) its surface parameters; objects that never defer them leave
  // the record as it is.
  virtual void ResolveUV(KvNode &node) const;
  // True only where NParametrize, at the record's surface parameters (once
  // resolved, where they are pending), gives a normal whose components are
  // all finite; the base promises nothing.
  virtual bool ParametricNormalIsFinite(const KvNode &node) const;
  // Pieces along u and v into which the domain is first split for dicing.
  virtual void Tessellation(long &nu, long &nv) const;
  // Hands the object's primitives to the camera's projection callbacks.
  virtual void Project(KvCamera &camera, KvObject *owner) const;

  const KvTransform *GetLCS() const { return lcs; }
  const KvTransform *GetILCS() const { return ilcs; }
  KvMaterial *GetMaterial() const { return material; }
  void SetMaterial(KvMaterial *material_) { material = material_; }
  unsigned char IsSingleSided() const { return singleSided; }
  void SetSingleSided(unsigned char flag) { singleSided = flag; }

  // Photon operations (stored per side; irradiance from the per-side grids).
  void Register(const KvPhoton &photon);
  void FwdIrradiance(long mode, double u, double v, long channel, KvVector3 &irradiance);
  void BwdIrradiance(long mode, double u, double v, long channel, KvVector3 &irradiance);

  // Registration fields, filled by KvScene::CreateObject.
  KvScene *scene;
  const KvTransform *lcs;
  const KvTransform *ilcs;
  KvMaterial *material;
  KvInternalObject *photons;
  unsigned char singleSided;
  // The square of FarBalls() radii of the object's bounding ball, about
  // farCentre: a ray that starts farther away starts far (see KvMeet).
  // Infinite, so that no start is far, until the scene takes the sphere of
  // an object it holds (TakeFarBall).
  float farReach2;
  // Its operands' nesting, recorded by KvScene::NewObject.
  KvNesting nesting;
  double farCentre[3] = {0.0, 0.0, 0.0};
  // The radius of that ball.
  double farRadius = 0.0;

  // How many radii of its bounding ball from the ball's centre a ray may
  // start and still be solved from its own start: kKvFarBalls, or fewer
  // for a kind whose solve rounds more with the start's distance.
  virtual double FarBalls() const;
  // Takes the bounding sphere as it is now for the far starts (or the ball
  // round the bounding box, where that is the smaller); a ball that is not
  // finite, or too large to tell, leaves every start near.
  void TakeFarBall();
  bool StartsFar(const KvVector3 &o) const {
    const double x = o.x - farCentre[0], y = o.y - farCentre[1], z = o.z - farCentre[2];
    return x * x + y * y + z * z > farReach2;
  }
  // Intersect for a ray that starts far (KvMeet).
  [[gnu::noinline, gnu::cold]] unsigned char IntersectFromFar(const KvRay &ray, KvNode &node,
                                                              double tmin, double tmax);
  [[gnu::noinline, gnu::cold]] unsigned char IntersectFromFar(const KvRay &ray, KvNodeStack &nodes);

 private:
  KvObject(const KvObject &) = delete;
  KvObject &operator=(const KvObject &) = delete;
};

// Rays from far away.  An object's hits come from differences and squares
// of its start's coordinates, which cancel to little but their rounding
// once the start lies far from the object compared with its size: from
// 1e8 away nothing is left of a unit torus's or cone's roots, and a
// tessellated surface loses pieces.  A ray that starts more than
// FarBalls() radii of the object's bounding sphere from its centre
// (kKvFarBalls, fewer for a kind whose solve rounds sooner, the torus's
// quartic) is asked from a start on its line near the object instead (two radii short
// of the line's point nearest the centre, on the side of the true start,
// so every hit keeps its side of the start), with the interval and the
// hits' distances moved by the parameter of that start and their origin
// the ray's own: the hits round as from near, plus a few units of 1e-16 of
// the start distance.  The scene asks its objects through KvMeet, so every
// kind is met where it is; an ordinary ray pays one comparison.
constexpr double kKvFarBalls = 1024.0;

// The point a store of single-precision places within the box lo..hi
// keeps them relative to: the box's middle when it lies more than
// kKvFarBalls times `finest` from the origin, `finest` the size the places
// must be told apart at (the radius of the smallest thing they lie on; the
// box's own ball radius when that is smaller), since a float there would
// be coarser than that size; else the origin, so that a store near the
// origin keeps the world places as they are.  The origin too for a box
// that is not finite.
KvVector3 KvFarAnchor(const KvVector3 &lo, const KvVector3 &hi, double finest = HUGE_VAL);

// The bounds a store of parts built over an accelerator reports: its
// accelerator's box (lo..hi, rounded outward to single precision) as it
// stands near the origin, replaced by the box round its parts' own boxes
// (exactLo..exactHi, in double) where KvFarAnchor finds that box far, since
// a float's step there outgrows the store's own sizes.  So a store near the
// origin keeps its bounds, and one far away keeps its size.
void KvKeepFarBox(const KvVector3 &exactLo, const KvVector3 &exactHi, KvVector3 &lo,
                  KvVector3 &hi);

// Grows lo..hi (the `first` box being taken when `first` is set, which is
// then cleared) to take in a..b.
inline void KvGrowBox(const KvVector3 &a, const KvVector3 &b, KvVector3 &lo, KvVector3 &hi,
                      bool &first) {
  if (first) {
    lo = a;
    hi = b;
    first = false;
    return;
  }
  for (int k = 0; k < 3; k++) {
    lo[k] = std::fmin(lo[k], a[k]);
    hi[k] = std::fmax(hi[k], b[k]);
  }
}

// The radius of the smallest ball round a scene object's bounds that is
// finite and not 0, HUGE_VAL when there is none: the finest size the
// scene-wide stores (photon map, beam cache) place points at.
double KvFinestObjectRadius(KvScene *scene);

// The box round the bounding boxes of the scene's objects (those `keep`
// accepts, every one when it is null).  False, with lo and hi left as they
// were given, when no object is taken.
bool KvSceneObjectBounds(KvScene *scene, KvVector3 &lo, KvVector3 &hi,
                         bool (*keep)(KvObject *) = nullptr);

// The nearest hit of an object in [tmin, tmax], or every hit along the
// ray, as the object's Intersect gives them, from a start near it for a
// ray that starts far from it.
inline unsigned char KvMeet(KvObject *object, const KvRay &ray, KvNode &node, double tmin,
                            double tmax) {
  if (__builtin_expect(object->StartsFar(ray.origin), 0))
    return object->IntersectFromFar(ray, node, tmin, tmax);
  return object->Intersect(ray, node, tmin, tmax);
}
inline unsigned char KvMeet(KvObject *object, const KvRay &ray, KvNodeStack &nodes) {
  if (__builtin_expect(object->StartsFar(ray.origin), 0))
    return object->IntersectFromFar(ray, nodes);
  return object->Intersect(ray, nodes);
}
// Elements of other kinds (an accelerator's clusters) are asked as they are.
template <class Element, std::enable_if_t<!std::is_base_of_v<KvObject, Element>, int> = 0>
inline auto KvMeet(Element *e, const KvRay &ray, KvNode &node, double tmin, double tmax) {
  return e->Intersect(ray, node, tmin, tmax);
}
template <class Element, std::enable_if_t<!std::is_base_of_v<KvObject, Element>, int> = 0>
inline auto KvMeet(Element *e, const KvRay &ray, KvNodeStack &nodes) {
  return e->Intersect(ray, nodes);
}

class KvObjectFactory {
 public:
  explicit KvObjectFactory(KvScene *scene_) : scene(scene_) {}
  virtual ~KvObjectFactory();
  virtual KvObject *Create(const KvArgList &args) = 0;

  KvScene *scene;
};

#endif
