// The "transparent" material and its factory.
#include "materials/transparent.h"

#include <cstring>

#include "foundation/random.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "materials/surface_material.h"
#include "scene/node.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

KvVector3 &KvTransparentMaterial::Light(const KvNode &node, KvVector3 &color, double &alphaOut,
                                        long channel) {
  color = KvVector3();
  // The ray goes on inside this material.
  scene->TransmissionBegin(channel, this);
  if (scene->PathDepth(channel) < KvGetTraceDepth(scene))
    KvSurfaceMaterial::Behind(scene, node, node.primitive).Light(scene, color, alphaOut, channel);
  scene->TransmissionEnd(channel);
  if (!backAlpha)
    alphaOut = KvScalarAt(node, alpha, alphaPattern);
  return color;
}

KvVector3 &KvTransparentMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  color = KvVector3();
  scene->TransmissionBegin(channel, this);
  if (scene->PathDepth(channel) < KvGetTraceDepth(scene))
    KvSurfaceMaterial::Behind(scene, node, node.primitive).Diffuse(scene, color, channel);
  scene->TransmissionEnd(channel);
  return color;
}

KvVector3 &KvTransparentMaterial::Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) {
  out = in * (1.0 - shadowing);
  return out;
}

void KvTransparentMaterial::React(const KvNode &node, KvPhoton photon, long channel) {
  KvVector3 c;
  KvFromRPixel(photon.color, c);
  if (c.SqLength() == 0.0 || shadowing == 1.0)
    return;
  // Every crossing pushes this material; KvNode::React ends a photon path
  // whose transmission stack is full, so a pile of surfaces cannot overflow
  // it.
  scene->TransmissionBegin(channel, this);
  KvSendPhoton(scene, node.geometricPoint, KvDecodeDirection(photon.azimuth, photon.elevation),
               node.primitive, 0, c * (1.0 - shadowing), channel);
  scene->TransmissionEnd(channel);
}

void KvTransparentMaterial::GetProperty(char *name, const KvNode &, double &value) {
  if (std::strcmp(name, "opaqueness") == 0)
    value = 0.0;
}

KvMaterial *KvTransparentMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvTransparentMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvTransparentMaterial *m = new KvTransparentMaterial(scene);
  while (walk.Next()) {
    if (walk.Is("alpha")) {
      // The alpha a pixel keeps, a float like its colour.
      walk.ScalarOrPatternIn(-kKvLargestFactor, kKvLargestFactor, [m](auto v) { m->SetAlpha(v); });
    } else if (walk.Is("back-alpha")) {
      long v;
      if (walk.Int(v))
        m->SetBackAlpha(v != 0 ? 1 : 0);
    } else if (walk.Is("shadowing")) {
      // An opaqueness is a fraction of the light stopped.
      double v;
      if (walk.Float(v))
        m->SetShadow(walk.Clamp(v, 0.0, 1.0));
    } else if (walk.Is("empty")) {
      walk.Flag();
      m->SetEmpty();
    } else {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvTransparentMaterialFactory, KvMaterialFactory)
