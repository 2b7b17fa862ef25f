// The "matte" material and its factory.
#include "materials/matte.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "foundation/random.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

KvVector3 &KvMatteMaterial::SeeThrough(const KvNode &node, void *skip, KvVector3 &color,
                                       long channel) {
  const KvVector3 &p = node.geometricPoint;
  scene->TransmissionBegin(channel, this);
  if (scene->PathDepth(channel) < KvGetTraceDepth(scene)) {
    KvRay ray(p, p - node.origin, skip);
    KvTrace(scene, ray, color, channel);
  } else {
    color = KvVector3();
  }
  scene->TransmissionEnd(channel);
  return color;
}

KvVector3 &KvMatteMaterial::Light(const KvNode &node, KvVector3 &color, double &alphaOut,
                                  long channel) {
  if (scene->PathDepth(channel) < visibility) {
    // Hidden from this ray: what lies behind, with the matte's own alpha.
    SeeThrough(node, node.primitive, color, channel);
    alphaOut = KvScalarAt(node, alpha, alphaPattern);
    return color;
  }
  color = KvColorAt(node, kc, kcPattern);
  alphaOut = KvScalarAt(node, alpha, alphaPattern);
  if (glitter)
    KvGlitter(scene, channel, color);
  return color;
}

KvVector3 &KvMatteMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  if (scene->PathDepth(channel) < visibility)
    return SeeThrough(node, nullptr, color, channel);
  color = KvColorAt(node, kc, kcPattern);
  return color;
}

KvVector3 &KvMatteMaterial::Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) {
  out = in * (1.0 - shadowing);
  return out;
}

void KvMatteMaterial::React(const KvNode &node, KvPhoton photon, long channel) {
  KvVector3 c;
  KvFromRPixel(photon.color, c);
  if (c.SqLength() == 0.0 || shadowing == 1.0)
    return;
  // The share that is not stopped passes straight on; the rest is absorbed.
  KvSendPhoton(scene, node.geometricPoint, KvDecodeDirection(photon.azimuth, photon.elevation),
               node.primitive, 0, c * (1.0 - shadowing), channel);
}

void KvMatteMaterial::GetProperty(char *name, const KvNode &, double &value) {
  if (std::strcmp(name, "opaqueness") == 0)
    value = shadowing;
}

KvMaterial *KvMatteMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvMatteMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvMatteMaterial *m = new KvMatteMaterial(scene);
  while (walk.Next()) {
    if (walk.Is("kc")) {
      walk.ColorOrPattern([m](auto v) { m->SetKc(v); });
    } else if (walk.Is("alpha")) {
      // The image stores the alpha as it is: a constant is kept within the
      // largest factor, as the colour is.
      walk.ScalarOrPattern([m, &walk](auto v) {
        if constexpr (std::is_same_v<decltype(v), double>)
          m->SetAlpha(walk.ClampFactor(v));
        else
          m->SetAlpha(v);
      });
    } else if (walk.Is("shadowing")) {
      // An opaqueness is a fraction of the light stopped.
      double v;
      if (walk.Float(v))
        m->SetShadow(walk.Clamp(v, 0.0, 1.0));
    } else if (walk.Is("visibility")) {
      long v;
      if (walk.Int(v))
        m->SetVisibility(v);
    } else if (walk.Is("glitter")) {
      long v;
      if (walk.Int(v))
        m->SetGlitter(v != 0 ? 1.0 : 0.0);
    } else if (walk.Is("empty")) {
      walk.Flag();
      m->SetEmpty();
    } else {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvMatteMaterialFactory, KvMaterialFactory)
