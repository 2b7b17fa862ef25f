// Ambient light: the constant or patterned colour, and the factory of
// "ambient".
#include "lights/ambient.h"

#include "foundation/arg_list.h"
#include "lights/light_params.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/registry.h"

KvAmbientLight::KvAmbientLight(KvScene *scene_)
    : KvLight(scene_), color(1.0, 1.0, 1.0), pattern(nullptr) {}

KvAmbientLight::~KvAmbientLight() {}

void KvAmbientLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long, unsigned char,
                          long) {
  if (!pattern) {
    out = color;
    return;
  }
  // A blank hit record at the shading point.
  KvNode node;
  node.point = point;
  node.geometricPoint = point;
  pattern->Evaluate(node, color, out);
}

KvLight *KvAmbientLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvAmbientLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvAmbientLight *light = new KvAmbientLight(scene);
  while (walk.Next()) {
    if (walk.Is("color")) {
      KvVector3 c = light->GetColor();
      KvPattern *p = light->GetPattern();
      if (walk.ColorOrPattern(c, p)) {
        light->SetColor(c);
        light->SetColor(p);
      }
    } else {
      walk.Unknown();
    }
  }
  return light;
}

KV_FACTORY_MAKER(KvAmbientLightFactory, KvLightFactory)
