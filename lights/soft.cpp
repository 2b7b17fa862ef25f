// Soft light: the six cube faces of its depth maps, the sample read from
// them, the point light's photons, and the factory of "soft".
#include "lights/soft.h"

#include <cmath>
#include <string>

#include "foundation/arg_list.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// The cube around the light's position, aligned with the world axes; the
// depth of a hit is its distance from the position.
class SLCubeGeometry : public KvDepthFaceGeometry {
 public:
  explicit SLCubeGeometry(const KvVector3 &p) : position(p) {}
  long FaceCount() const override { return 6; }
  void TexelRay(long face, double a, double b, KvRay &ray) const override {
    KvVector3 d;
    KvCubeFaceDirection(face, a, b, d);
    double length = d.Length();
    if (length != 0.0)
      d = d * (1.0 / length);
    ray.origin = position;
    ray.direction = d;
  }
  double HitDepth(const KvRay &, const KvNode &hit) const override {
    return (hit.geometricPoint - position).Length();
  }
  bool Locate(const KvVector3 &point, long &face, double &a, double &b,
              double &depth) const override {
    KvVector3 d = point - position;
    face = KvCubeFace(d);
    KvCubeFaceCoordinates(face, d, a, b);
    depth = d.Length();
    return true;
  }

 private:
  KvVector3 position;
};

}  // namespace

KvSoftLight::KvSoftLight(KvScene *scene_) : KvPointLight(scene_), samples(6), maps("KvSoftLight") {}

void KvSoftLight::Init() {
  SLCubeGeometry cube(GetPositionValue());
  SLHilbertSequence walker;
  maps.Init(scene, cube, walker);
}

void KvSoftLight::Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
                       long channel) {
  KvLight::Mesh(elements, integrator, channel);
}

void KvSoftLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                       unsigned char flag, long) {
  KvVector3 d = point - GetPositionValue();
  if (KvAtLight(d.SqLength())) {
    out = out * 0.0;
    return;
  }
  double lit = 1.0;
  if (flag && scene->PathDepth(channel) < KvGetLightingDepth(scene))
    lit = maps.LitFraction(scene, SLCubeGeometry(GetPositionValue()), point, channel);
  out = GetColor() * lit * KV_INV_PI;
}

double KvSoftLight::Integrate(long face, double dist, double ulo, double vlo, double uhi,
                              double vhi, long) {
  if (face < 0 || face >= static_cast<long>(maps.Maps().size()) ||
      maps.Maps()[size_t(face)].size == 0)
    return 1.0;
  return maps.Integrate(face, dist, ulo, vlo, uhi, vhi);
}

void KvSoftLight::Spawn() {
  SLHilbertSequence probeWalker, walker;
  KvEmitSpherePhotons(scene, "KvSoftLight::Spawn()", GetPositionValue(), GetColor(), GetDecay(),
                      probeWalker, walker);
}

KvLight *KvSoftLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvSoftLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvSoftLight *light = new KvSoftLight(scene);
  while (walk.Next())
    if (!KvReadPointParameter(walk, light) && !KvReadDepthMapParameter(walk, light))
      walk.Unknown();
  if (!walk.WithinReach(&light->GetPositionValue(), 1))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvSoftLightFactory, KvLightFactory)
