// KvDirectionalLight, type "directional": parallel light of one colour
// travelling along one direction through the whole scene, without position
// or fall-off.  Parameters: "color" (vector3, (1, 1, 1)), "direction"
// (vector3 in the light's frame, its +y), "shadows" (int, low 8 bits, 1).
// Shadow tests walk back from the shaded point to a start plane outside the
// scene, measured from the scene's middle, not the world's origin.  Photons
// start on that plane, on a square that covers the cross-section of the
// objects that may stop the light, centred on them: a clear sky round
// the scene passes them whole and shows none, so the beam leaves it out
// and a faint sun does not take the photons of the lights inside.
// The shadow step and the photon loop below serve the directional patch
// light as well.
#ifndef VADODURIV_LIGHTS_DIRECTIONAL_H
#define VADODURIV_LIGHTS_DIRECTIONAL_H

#include <functional>

#include "lights/light.h"

class KvObject;

// The shadow step of the parallel lights: from `start` along `direction`
// towards `point`, filtering `color` by every surface that lies between
// (recursing from each one with the path one deeper) and by the medium of
// the free segment in front of a surface behind the point; surfaces nearer
// the start than KvShadowStart, or within the gap before the point, do not
// filter.  The gap is KvShadowGap of the ray's length among the objects
// that may stop the light, `reach` (KvParallelStart::Reach; of the segment
// left, once the walk is past a surface), not of the whole way from the
// start plane, which a wide ground puts far up: a small scene keeps its
// contact shadows.  It stays above the rounding of the point's place.
// Black at the start (KvAtLight); unfiltered when `shadows` is 0, past the
// trace depth or at a full transmission stack.
void KvParallelShadowStep(KvScene *scene, unsigned char shadows, const KvVector3 &direction,
                          KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out,
                          long channel, long tag, double reach);

// Whether a parallel light's light or photons may be stopped or turned by
// the object: false only for an object without operands whose material is
// clear (KvMaterial::IsClear) and has no interior, as a sky of "shadowing"
// 0.0 is.
bool KvStopsParallelLight(KvObject *object);

// The box round every object of the rendered scene ((-1, -1, -1) to
// (1, 1, 1) without objects), enlarged by 1.5 about its centre; with
// `stoppingOnly`, round the objects that may stop a parallel light (all of
// them when none may).
void KvEnlargedSceneBox(KvScene *scene, KvVector3 &lo, KvVector3 &hi, bool stoppingOnly = false);

// The plane a parallel light's shadow walks start on (and the directional
// lights' photons and depth map): the plane across the light `distance` up
// it from `centre`.  Taken over a box, the centre is the box's and the
// distance half its diagonal, so that the whole box lies downstream
// whatever the light's direction, and the plane stays as near the scene,
// and measured as finely, wherever the scene sits in the world.
struct KvParallelStart {
  KvVector3 centre;
  double distance = 0.0;

  // The plane over the box from lo to hi.
  static KvParallelStart Over(const KvVector3 &lo, const KvVector3 &hi) {
    KvParallelStart s;
    s.centre = (lo + hi) * 0.5;
    s.distance = (hi - s.centre).Length();
    return s;
  }
  // How far p lies downstream of the plane along the unit `direction`.
  double Depth(const KvVector3 &direction, const KvVector3 &p) const {
    return Dot(direction, p - centre) + distance;
  }
  // The foot of p on the plane along the unit `direction`.
  KvVector3 Foot(const KvVector3 &direction, const KvVector3 &p) const {
    return p - direction * Depth(direction, p);
  }

  // The box round the objects that may stop the light (KvEnlargedSceneBox
  // with stoppingOnly).
  KvVector3 stopLo, stopHi;
  // How far the ray from p up the unit `direction` runs before it leaves
  // that box (0 where p lies beyond its upstream side).
  double Reach(const KvVector3 &direction, const KvVector3 &p) const;
};

// The start plane over the enlarged box round the whole rendered scene,
// with the box round the objects that may stop the light.
KvParallelStart KvParallelStartPlane(KvScene *scene);

// The scene object that encloses every other one, if any: a solid (one
// whose IsContaining tells inside from outside) that holds inside it the
// corners and the centre of the box round all the other objects, whose
// centre `inside` receives.  Null with fewer than two objects.  A parallel
// light's shadow rays start beyond every object's bounds, so every one of
// them that reaches the rest of the scene crosses such an object.
KvObject *KvEnclosingObject(KvScene *scene, KvVector3 &inside);

// The check of a parallel light against a shadow-casting object that
// encloses the rest of the scene (a sky sphere whose "shadowing" was left
// at 1), made at the light's first shadowed sample after each preparation
// and reported once as a warning naming the light: in such a scene the
// object shades everything the light could reach.
class KvParallelEnclosure {
 public:
  // Finds the enclosing object, if any (none: nothing to check).
  void Init(KvScene *scene) { object = KvEnclosingObject(scene, inside); }
  bool Pending() const { return object != nullptr; }
  // A point inside the object, behind it for every shadow ray.
  const KvVector3 &Inside() const { return inside; }
  // Ends the check: the shadow ray from `start` along `direction` towards
  // Inside() meets the object first; when the object's material stops any
  // of the light there, `light` is named in the warning at `location`.
  // `depth` is the caller's path depth.
  void Check(KvScene *scene, const KvLight *light, const char *location, const KvVector3 &start,
             const KvVector3 &direction, long depth);

 private:
  KvObject *object = nullptr;
  KvVector3 inside;
};

// The photon emission of the parallel lights: a g x g grid of jittered
// start points over the unit square mapped by `origin`, rays along
// `direction`.  The light's share is `energy` among the scene's lights,
// corrected by a 100 x 100 visibility probe; g = floor(sqrt(N)) for the
// budget N, and each photon carries `power` / g^2.
// `header` names the emission on stderr and in the budget's warning.
void KvParallelPhotons(KvScene *scene, const KvVector3 &direction, double energy,
                       const KvVector3 &power,
                       const std::function<void(double, double, KvVector3 &)> &origin,
                       const char *header = "KvDirectionalPatchLight::Spawn()");

class KvDirectionalLight : public KvLight {
 public:
  explicit KvDirectionalLight(KvScene *scene);
  ~KvDirectionalLight() override;

  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return shadows; }
  unsigned char HasPosition() const override { return 0; }
  unsigned char HasDirection() const override { return 1; }
  void GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const override;
  void Xform(const KvTransform &t) override;
  // Measures the scene: the start plane, the beam's square and the
  // photons' square, each centred on the objects it spans.
  void Init() override;
  using KvLight::Emit;
  // The colour, shadow-tested from the start plane when `flag` is set.
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;
  void GetProperty(char *name, double &value) override;
  using KvLight::GetProperty;

  // The shadow step from `start` towards `point`.
  void Emit(KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out, long channel,
            long tag);
  // Point (u, v) of the beam's square, u and v in [0, 1].
  void Interpolate(double u, double v, KvVector3 &out) const;
  // The same on the start plane's square of half-side `radius` about the
  // line along the light through `centre`.
  void Interpolate(const KvVector3 &centre, double radius, double u, double v,
                   KvVector3 &out) const;

  void SetColor(const KvVector3 &c) { color = c; }
  void SetDirection(const KvVector3 &d);
  void SetShadows(unsigned char s) { shadows = s; }
  void SetShadowsOn() { shadows = 1; }
  void SetShadowsOff() { shadows = 0; }

  const KvVector3 &GetColor() const { return color; }
  const KvVector3 &GetDirectionValue() const { return direction; }
  double GetSourceDistance() const { return start.distance; }
  const KvParallelStart &GetStart() const { return start; }
  double GetBeamRadius() const { return beamRadius; }
  double GetPhotonRadius() const { return photonRadius; }
  // The points the beam's and the photons' squares are centred on: the
  // middles of the boxes they span.
  const KvVector3 &GetBeamCentre() const { return start.centre; }
  const KvVector3 &GetPhotonCentre() const { return photonCentre; }

 protected:
  // The photon emission over the photons' square, announced as `header`.
  void SpawnBeam(const char *header);
  // The foot of p on the start plane of the shadow walk.
  KvVector3 ShadowStart(const KvVector3 &p) const;
  // The largest distance across the beam of a corner of the box from the
  // line along the light through its centre.
  double RadiusAcross(const KvVector3 &lo, const KvVector3 &hi) const;

  KvVector3 color;
  KvVector3 direction;
  unsigned char shadows;
  // The start plane, centred on the whole scene; the beam's square about
  // its centre.
  KvParallelStart start;
  double beamRadius;
  // The photons' square, about the middle of the objects that may stop
  // the light.
  KvVector3 photonCentre;
  double photonRadius;
  KvTransform beamFrame;
  KvTransform inverseBeamFrame;
  KvParallelEnclosure enclosure;
};

class KvLightParameterWalk;

// Reads the current name of a light factory's walk when it is one of the
// directional light's own parameters ("color", "direction"); false, with
// nothing read, for any other name.
bool KvReadDirectionalParameter(KvLightParameterWalk &walk, KvDirectionalLight *light);

class KvDirectionalLightFactory : public KvLightFactory {
 public:
  explicit KvDirectionalLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
