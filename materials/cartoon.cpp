// The "cartoon" material, its light integrator and its factory.
#include "materials/cartoon.h"

#include <cmath>
#include <cstring>

#include "lights/light.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "materials/standard_integrator.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/registry.h"
#include "scene/tables.h"

double KvSmoothStep(double lo, double hi, double x) {
  if (x <= lo)
    return 0.0;
  if (x >= hi)
    return 1.0;
  double u = (x - lo) / (hi - lo);
  return u * u * (3.0 - 2.0 * u);
}

void KvCartoonIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                                       unsigned char shadow) const {
  long tag = reinterpret_cast<long>(primitive);
  KvVector3 c;
  // Ambient light lifts the whole surface, without bands or fall-off.
  if (!light->HasDirection()) {
    light->Emit(sample, position, c, channel, shadow, tag);
    out = KvMul(c, diffuseColor - penumbraColor);
    return;
  }
  KvVector3 l;
  light->GetDirection(sample, position, l);
  l.Normalize();
  double cosine = Dot(l, normal);
  if (!(cosine < 0.0)) {
    out = KvVector3();
    return;
  }
  light->Emit(sample, position, c, channel, shadow, tag);
  double fd, fs;
  KvLightFallOffs(light, sample, position, shineFactor, fd, fs);
  double x = std::fabs(cosine);
  double lit = KvSmoothStep(penumbraSize - 0.02, penumbraSize + 0.02, x);
  out = KvMul(c, diffuseColor - penumbraColor) * (lit * fd);
  double s = -Dot(l, reflected);
  if (s > 0.0) {
    double v = std::pow(s, specularExponent) * x;
    out += KvMul(c, specularColor) * (KvSmoothStep(0.48, 0.52, v) * fs);
  }
}

KvVector3 KvCartoonMaterial::Shade(const KvNode &node, long channel, KvVector3 &view,
                                   KvVector3 &normal) const {
  KvCartoonIntegrator integrator;
  integrator.scene = scene;
  integrator.position = node.geometricPoint;
  integrator.primitive = node.primitive;
  integrator.penumbraSize = KvScalarAt(node, penumbraSize, penumbraSizePattern);
  integrator.penumbraColor = KvColorAt(node, penumbraColor, penumbraColorPattern);
  integrator.diffuseColor = KvColorAt(node, diffuseColor, diffuseColorPattern);
  integrator.specularColor = KvColorAt(node, specularColor, specularColorPattern);
  double z = KvScalarAt(node, specularSize, specularSizePattern);
  integrator.specularExponent = 1.0 / z;
  integrator.shineFactor = shininess == 0.0 ? 1.0 : (1.0 - shininess) + shininess * z / (z + 1.0);

  normal = node.normal;
  normal.Normalize();
  view = node.geometricPoint - node.origin;
  view.Normalize();
  KvVector3 r = view - normal * (2.0 * Dot(view, normal));
  if (Dot(r, normal) < 0.0)
    normal = -normal;
  integrator.normal = normal;
  integrator.reflected = r;

  KvVector3 sum;
  KvIntegrateLight(scene, lightSet, integrator, sum, channel);
  return integrator.penumbraColor + sum;
}

KvVector3 &KvCartoonMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                    long channel) {
  KvVector3 v, n;
  color = Shade(node, channel, v, n);
  alpha = 0.0;

  // The outline: a band of the line colour where the view grazes the surface.
  double c = std::fabs(Dot(v, n));
  double w = KvScalarAt(node, lineWidth, lineWidthPattern);
  // The arc-cosine table covers [-1, 1]: a wider line is the full band.
  if (w != w)
    w = 0.0;
  else if (w > 1.0)
    w = 1.0;
  if (!(w > c))
    return color;
  double band = M_PI / 2.0 - KvTableAcos(w);
  double q = KvScalarAt(node, lineSharpness, lineSharpnessPattern);
  // t: 0 on the silhouette, 1 at the inner edge of the band.
  double t = (M_PI / 2.0 - KvTableAcos(c)) / band;
  double f = q <= 1.0 ? KvSmoothStep(q, 1.0, t) : 1.0 - KvSmoothStep(1.0, q, t);
  KvVector3 line = KvColorAt(node, lineColor, lineColorPattern);
  color = line * (1.0 - f) + color * f;
  return color;
}

KvVector3 &KvCartoonMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  KvVector3 v, n;
  color = Shade(node, channel, v, n);
  return color;
}

KvMaterial *KvCartoonMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvCartoonMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvCartoonMaterial *m = new KvCartoonMaterial(scene);
  while (walk.Next()) {
    double value;
    if (walk.Is("penumbra-color")) {
      walk.ColorOrPattern([m](auto v) { m->SetPenumbraColor(v); });
    } else if (walk.Is("penumbra-size")) {
      walk.ScalarOrPattern([m](auto v) { m->SetPenumbraSize(v); });
    } else if (walk.Is("diffuse-color")) {
      walk.ColorOrPattern([m](auto v) { m->SetDiffuseColor(v); });
    } else if (walk.Is("specular-color")) {
      walk.ColorOrPattern([m](auto v) { m->SetSpecularColor(v); });
    } else if (walk.Is("specular-size")) {
      // A highlight size is a width: never negative.
      walk.ScalarOrPatternIn(0.0, HUGE_VAL, [m](auto v) { m->SetSpecularSize(v); });
    } else if (walk.Is("line-color")) {
      walk.ColorOrPattern([m](auto v) { m->SetLineColor(v); });
    } else if (walk.Is("line-width")) {
      walk.ScalarOrPattern([m](auto v) { m->SetLineWidth(v); });
    } else if (walk.Is("line-sharpness")) {
      walk.ScalarOrPattern([m](auto v) { m->SetLineSharpness(v); });
    } else if (walk.Is("shininess")) {
      if (walk.Float(value))
        m->SetShininess(value);
    } else if (walk.Is("shadowing")) {
      // An opaqueness is a fraction of the light stopped.
      if (walk.Float(value))
        m->SetShadow(walk.Clamp(value, 0.0, 1.0));
    } else if (!KvReadSurfaceShapeParameter(walk, m)) {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvCartoonMaterialFactory, KvMaterialFactory)
