// The "geom-view" material and its factory; its light integrator lives
// beside the diffuse one.
#include "materials/geom_view.h"

#include <cmath>
#include <cstring>

#include "materials/diffuse.h"
#include "materials/material_params.h"
#include "patterns/framework/pattern.h"
#include "scene/light_integrator.h"
#include "scene/node.h"
#include "scene/registry.h"

KvVector3 KvGeomViewMaterial::Shade(const KvNode &node, long channel) const {
  KvVector3 n = node.normal;
  n.Normalize();
  KvGeomViewIntegrator integrator;
  // The colour is taken from the normal before it is turned to the viewer.
  integrator.base =
      KvVector3(0.3 + 0.6 * std::fabs(n.x), 0.3 + 0.6 * std::fabs(n.y), 0.3 + 0.6 * std::fabs(n.z));
  KvVector3 v = node.geometricPoint - node.origin;
  v.Normalize();
  KvVector3 r = v - n * (2.0 * Dot(v, n));
  if (Dot(r, n) < 0.0)
    n = -n;
  integrator.scene = scene;
  integrator.position = node.geometricPoint;
  integrator.normal = n;
  integrator.reflected = r;
  integrator.primitive = node.primitive;
  KvVector3 sum;
  KvIntegrateLight(scene, lightSet, integrator, sum, channel);
  return sum;
}

KvVector3 &KvGeomViewMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                     long channel) {
  color = Shade(node, channel);
  alpha = 0.0;
  return color;
}

KvVector3 &KvGeomViewMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  color = Shade(node, channel);
  return color;
}

KvMaterial *KvGeomViewMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvGeomViewMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvGeomViewMaterial *m = new KvGeomViewMaterial(scene);
  while (walk.Next())
    if (!KvReadSurfaceShapeParameter(walk, m))
      walk.Unknown();
  return m;
}

KV_FACTORY_MAKER(KvGeomViewMaterialFactory, KvMaterialFactory)
