// Point light: light sample with its shadow trace, photon emission over
// both hemispheres, and the factory of "point".
#include "lights/point.h"

#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "gi/default_interface.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "lights/shadow_trace.h"
#include "materials/sampling.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

KvPointLight::KvPointLight(KvScene *scene_)
    : KvLight(scene_),
      color(1.0, 1.0, 1.0),
      radiance(color * KV_INV_PI),
      position(0.0, 0.0, 0.0),
      decay(2.0),
      shadows(1) {
  SetColor(color);
  if (lcs)
    position = lcs->Point(KvVector3(0.0, 0.0, 0.0));
}

KvPointLight::~KvPointLight() {}

void KvPointLight::GetPosition(double *, KvVector3 &p) const { p = position; }

void KvPointLight::GetDirection(double *, const KvVector3 &point, KvVector3 &d) const {
  d = point - position;
}

void KvPointLight::Xform(const KvTransform &t) { position = t.Point(position); }

void KvPointLight::Init() {
  outer.SetSize(0);
  KvGetOuterMaterialStack(scene, position, outer);
}

void KvPointLight::Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *, long) {
  long n = elements.GetSize();
  elements.SetSize(n + 1);
  KvLightElement &e = elements[n];
  e.light = this;
  // A point has no domain; the values are cleared.
  for (double &v : e.domain)
    v = 0.0;
}

void KvPointLight::SetColor(const KvVector3 &c) {
  color = c;
  radiance = c * KV_INV_PI;
  const double most = 1.0 / 1e-8;
  radianceBounded = std::isfinite(radiance.x * most) && std::isfinite(radiance.y * most) &&
                    std::isfinite(radiance.z * most);
  radianceMeanNonZero = KvMeanComponent(radiance) != 0.0;
}

void KvPointLight::SetPosition(const KvVector3 &p) { position = lcs ? lcs->Point(p) : p; }

void KvPointLight::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "decay") == 0)
    value = decay;
  else if (std::strcmp(name, "energy") == 0)
    value = 4.0 * color.Length();
}

void KvPointLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                        unsigned char flag, long tag) {
  EmitAt(point, out, channel, flag, tag);
}

KvPointLight::Emitted KvPointLight::EmitShadowed(const KvVector3 &point, KvVector3 &out,
                                                 long channel, long tag,
                                                 const KvShadowRayAhead *ahead) {
  // The scene's shadow switch read in place, as KvAreShadowsOn reads it.
  if (!static_cast<const KvDefaultInterface *>(scene->GetDefaultSlot())->shadowsOn) {
    out = radiance;
    return Emitted::kRadiance;
  }
  KvShadowSample(scene, outer, position, radiance, point, out, channel, tag, true, ahead);
  return Emitted::kTested;
}

void KvPointLight::Emit(KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out, long channel,
                        long tag) {
  KvShadowTrace(scene, start, c, point, out, channel, tag);
}

void KvPointLight::Spawn() {
  PLHilbertSequence probeWalker, walker;
  KvEmitSpherePhotons(scene, "KvPointLight::Spawn()", position, color, decay, probeWalker, walker);
}

bool KvReadPointParameter(KvLightParameterWalk &walk, KvPointLight *light) {
  if (walk.Is("color")) {
    KvVector3 c;
    if (walk.Color(c))
      light->SetColor(c);
  } else if (walk.Is("position")) {
    KvVector3 p;
    if (walk.Vector(p))
      light->SetPosition(p);
  } else {
    return KvReadDecayParameter(walk, light);
  }
  return true;
}

KvLight *KvPointLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvPointLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvPointLight *light = new KvPointLight(scene);
  while (walk.Next())
    if (!KvReadPointParameter(walk, light) && !KvReadShadowsParameter(walk, light))
      walk.Unknown();
  // Refused, it stays in the scene's creation list with no handle.
  if (!walk.WithinReach(&light->GetPositionValue(), 1))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvPointLightFactory, KvLightFactory)
