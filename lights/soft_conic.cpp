// Soft conic light: the five faces of its depth maps in the light frame,
// the spot sample read from them, the conic light's photons, and the
// factory of "soft-conic".
#include "lights/soft_conic.h"

#include <cmath>
#include <string>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// Largest cosine to the axis of a direction that no face covers: the
// corner direction (1, 1, -1) / sqrt(3) of the missing face.
const double kUncoveredCosine = -0.5773502691896258;

// Five faces around the position in the light frame; the depth of a hit is
// its distance from the position.
class SCLFaces : public KvDepthFaceGeometry {
 public:
  SCLFaces(const KvVector3 &p, const KvTransform &toLight, const KvTransform &toWorld)
      : position(p), alignment(toLight), inverse(toWorld) {}
  long FaceCount() const override { return 5; }
  void TexelRay(long face, double a, double b, KvRay &ray) const override {
    KvVector3 d;
    KvCubeFaceDirection(face, a, b, d);
    d = inverse.Direction(d);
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
    depth = d.Length();
    KvVector3 m = alignment.Direction(d * (1.0 / depth));
    // No face covers a dominant -z.
    face = KvCubeFace(m);
    if (face == 5)
      return false;
    KvCubeFaceCoordinates(face, m, a, b);
    return true;
  }

 private:
  const KvVector3 &position;
  const KvTransform &alignment;
  const KvTransform &inverse;
};

}  // namespace

KvSoftConicLight::KvSoftConicLight(KvScene *scene_)
    : KvConicLight(scene_), samples(6), maps("KvSoftConicLight") {}

void KvSoftConicLight::Init() {
  alignment = KvTransform();
  alignment.AlignmentToZ(direction);
  double det = KvTransformAdjugate(alignment, inverseAlignment);
  if (std::fabs(det) >= 1e-6)
    for (double &e : inverseAlignment.m)
      e /= det;
  // The faces end where the cone axis' opposite direction begins to
  // dominate; a wider cone lights those directions without a test.
  if (co < kUncoveredCosine)
    KvReportError(KvFormatMessage("outer angle %g reaches directions no depth map covers; "
                                  "they are lit without shadows",
                                  std::acos(co))
                      .c_str(),
                  "KvSoftConicLight", 0);
  SCLFaces faces(position, alignment, inverseAlignment);
  SCLHilbertSequence walker;
  maps.Init(scene, faces, walker);
}

void KvSoftConicLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                            unsigned char flag, long) {
  KvVector3 d = point - position;
  double s = Dot(d, d);
  if (s < 1e-6) {
    out = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  double c = Dot(d * (1.0 / std::sqrt(s)), direction);
  // No test of the apex plane: a cone wider than pi/2 reaches behind it.
  double f = c <= co ? 0.0 : KvConeFalloff(c, ci, co);
  if (!(f > 0.0)) {
    out = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  double w = std::pow(f, exponent);
  double lit = 1.0;
  if (flag && scene->PathDepth(channel) < KvGetLightingDepth(scene))
    lit = maps.LitFraction(scene, SCLFaces(position, alignment, inverseAlignment), point, channel);
  out = color * lit * w * KV_INV_PI;
}

unsigned char KvSoftConicLight::IntersectSphere(KvVector3 center, double radius) {
  if (co < 0.0)
    return 1;
  return KvConicLight::IntersectSphere(center, radius);
}

double KvSoftConicLight::Integrate(long face, double dist, double ulo, double vlo, double uhi,
                                   double vhi, long) {
  if (face < 0 || face >= static_cast<long>(maps.Maps().size()) ||
      maps.Maps()[size_t(face)].size == 0)
    return 1.0;
  return maps.Integrate(face, dist, ulo, vlo, uhi, vhi);
}

void KvSoftConicLight::Spawn() {
  SCLHilbertSequence walker;
  KvConePhotons(scene, Cone(), "KvSoftConicLight::Spawn()", walker);
}

KvLight *KvSoftConicLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvSoftConicLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvSoftConicLight *light = new KvSoftConicLight(scene);
  while (walk.Next())
    if (!KvReadConicParameter(walk, light) && !KvReadDepthMapParameter(walk, light))
      walk.Unknown();
  if (!walk.WithinReach(&light->GetPositionValue(), 1))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvSoftConicLightFactory, KvLightFactory)
