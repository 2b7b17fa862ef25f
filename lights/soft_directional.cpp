// Soft directional light: the one orthographic face of its depth map over
// the beam, the sample read from it, the parallel lights' photons, and the
// factory of "soft-directional".
#include "lights/soft_directional.h"

#include <string>

#include "foundation/arg_list.h"
#include "lights/hilbert_sequence.h"
#include "lights/light_params.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// The map across the beam: texel rays start on the start plane and run
// along the light's direction; the depth of a hit is its distance along
// the ray, the depth of a shaded point its distance from the start plane.
class SDLFace : public KvDepthFaceGeometry {
 public:
  explicit SDLFace(const KvSoftDirectionalLight &l) : light(l) {}
  long FaceCount() const override { return 1; }
  // Face coordinates (a, b) in [-1, 1] go to beam coordinates (a, b), so
  // the inner texels cover -3r .. r across the beam.
  void TexelRay(long, double a, double b, KvRay &ray) const override {
    light.Interpolate(a, b, ray.origin);
    ray.direction = light.GetDirectionValue();
  }
  double HitDepth(const KvRay &, const KvNode &hit) const override { return hit.distance; }
  bool Locate(const KvVector3 &point, long &face, double &a, double &b,
              double &depth) const override {
    face = 0;
    light.Project(point, a, b);
    depth = light.GetStart().Depth(light.GetDirectionValue(), point);
    return true;
  }
  double BiasFactor() const override { return 4.0; }

 private:
  const KvSoftDirectionalLight &light;
};

}  // namespace

KvSoftDirectionalLight::KvSoftDirectionalLight(KvScene *scene_)
    : KvDirectionalLight(scene_), samples(7), maps("KvSoftDirectionalLight") {}

void KvSoftDirectionalLight::Init() {
  KvDirectionalLight::Init();
  SDLFace face(*this);
  SDLHilbertSequence walker;
  maps.Init(scene, face, walker);
}

void KvSoftDirectionalLight::Project(const KvVector3 &point, double &a, double &b) const {
  // Across the beam from its centre.
  KvVector3 r = point - start.centre;
  KvVector3 q = r - direction * Dot(direction, r);
  KvVector3 p = inverseBeamFrame.Point(q) - inverseBeamFrame.Point(KvVector3(0.0, 0.0, 0.0));
  a = (p.x / beamRadius + 1.0) * 0.5;
  b = (p.y / beamRadius + 1.0) * 0.5;
}

void KvSoftDirectionalLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                                  unsigned char flag, long) {
  double lit = 1.0;
  if (flag && scene->PathDepth(channel) < KvGetLightingDepth(scene))
    lit = maps.LitFraction(scene, SDLFace(*this), point, channel);
  out = color * lit;
}

double KvSoftDirectionalLight::Integrate(double dist, double ulo, double vlo, double uhi,
                                         double vhi, long) {
  if (maps.Maps().empty() || maps.Maps()[0].size == 0)
    return 1.0;
  return maps.Integrate(0, dist, ulo, vlo, uhi, vhi);
}

void KvSoftDirectionalLight::Spawn() { SpawnBeam("KvSoftDirectionalPatchLight::Spawn()"); }

KvLight *KvSoftDirectionalLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvSoftDirectionalLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvSoftDirectionalLight *light = new KvSoftDirectionalLight(scene);
  while (walk.Next())
    if (!KvReadDirectionalParameter(walk, light) && !KvReadDepthMapParameter(walk, light))
      walk.Unknown();
  return light;
}

KV_FACTORY_MAKER(KvSoftDirectionalLightFactory, KvLightFactory)
