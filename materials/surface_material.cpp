// The shared part of the "standard" and "diffuse" materials.
#include "materials/surface_material.h"

#include <cstring>

#include "foundation/random.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"

KvSurfaceMaterial::KvSurfaceMaterial(KvScene *scene, long visibilityLimit)
    : KvMaterial(scene), visibilityMax(visibilityLimit), visibilityDefaultMax(visibilityLimit) {}

KvVector3 &KvSurfaceMaterial::Displace(const KvNode &node, KvVector3 &point) {
  point = node.point;
  if (displacement)
    displacement->Displace(node, point);
  return point;
}

KvVector3 &KvSurfaceMaterial::Bump(const KvNode &node, KvVector3 &normal) {
  normal = node.normal;
  if (bump)
    bump->Bump(node, normal);
  return normal;
}

unsigned char KvSurfaceMaterial::IsDisplaced(const KvNode &) { return displacement != nullptr; }
unsigned char KvSurfaceMaterial::IsDisplaced() { return displacement != nullptr; }

void KvSurfaceMaterial::GetProperty(char *name, const KvNode &, double &value) {
  if (std::strcmp(name, "opaqueness") == 0)
    value = shadowing;
}

KvNode KvSurfaceMaterial::Behind(KvScene *scene, const KvNode &node, void *skip) {
  const KvVector3 &p = node.geometricPoint;
  KvRay ray(p, p - node.origin, skip);
  KvNode behind;
  scene->Trace(ray, behind, 1e-6, 1e10);
  return behind;
}

bool KvSurfaceMaterial::ReactBegin(const KvNode &node, const KvPhoton &photon, long channel,
                                   void *skip, KvVector3 &color, KvVector3 &direction) {
  KvFromRPixel(photon.color, color);
  if (color.SqLength() == 0.0)
    return false;
  direction = KvDecodeDirection(photon.azimuth, photon.elevation);
  if (radiosity != 0 && node.object)
    node.object->Register(photon);
  // A share 1 - shadowing passes straight through.
  if (shadowing != 1.0)
    KvSendPhoton(scene, node.geometricPoint, direction, skip, 0, color * (1.0 - shadowing),
                 channel);
  return true;
}

bool KvReadSurfaceParameter(KvMaterialParameterWalk &walk, KvSurfaceMaterial *m) {
  if (walk.Is("ka")) {
    walk.ColorOrPattern([m](auto value) { m->SetKa(value); });
  } else if (walk.Is("kr")) {
    walk.ColorOrPattern([m](auto value) { m->SetKr(value); });
  } else if (walk.Is("radiosity")) {
    long value;
    if (walk.Int(value))
      m->SetRadiosity(value);
  } else if (walk.Is("shadowing")) {
    // An opaqueness is a fraction of the light stopped.
    double value;
    if (walk.Float(value))
      m->SetShadow(walk.Clamp(value, 0.0, 1.0));
  } else if (walk.Is("visibility")) {
    long lo, hi = m->visibilityDefaultMax;
    if (walk.Int(lo, hi))
      m->SetVisibility(lo, hi);
  } else {
    return KvReadSurfaceShapeParameter(walk, m);
  }
  return true;
}
