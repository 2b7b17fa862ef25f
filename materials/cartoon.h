// "cartoon": toon shading.  The surface shows its penumbra colour where no
// light reaches it and its diffuse colour once the light's incidence cosine
// passes the penumbra size, across a narrow smoothly stepped band; the
// highlight is a second such band; an outline in the line colour is drawn
// where the surface turns away from the viewer.  No indirect light, no
// traced rays; photons are absorbed.
// Parameters: "penumbra-color", "diffuse-color", "specular-color",
// "line-color" (vector3 or pattern), "penumbra-size", "specular-size",
// "line-width", "line-sharpness" (float or pattern), "shininess",
// "shadowing" (float), "displacement", "bump" (pattern), "empty".
#ifndef VADODURIV_MATERIALS_CARTOON_H
#define VADODURIV_MATERIALS_CARTOON_H

#include "materials/stylised_material.h"
#include "scene/light_integrator.h"

class KvPattern;

// 0 up to lo, 1 from hi, u^2 (3 - 2u) of u = (x - lo) / (hi - lo) between.
double KvSmoothStep(double lo, double hi, double x);

// The cartoon material's per-light term: the lit band lifts the colour from
// the penumbra colour to the diffuse colour, the highlight band adds the
// specular colour; the viewer's side only.
class KvCartoonIntegrator : public KvLightIntegrator {
 public:
  KvVector3 position;   // P, the shading point
  KvVector3 normal;     // N, unit, facing the viewer
  KvVector3 reflected;  // R, mirror direction of the view
  double penumbraSize = 0.5;
  KvVector3 penumbraColor;
  KvVector3 diffuseColor;
  KvVector3 specularColor;
  double specularExponent = 10.0;  // 1 / specular size
  double shineFactor = 1.0;        // factor of the decay exponent for the highlight
  void *primitive = nullptr;

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char shadow) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }
};

class KvCartoonMaterial : public KvStylisedMaterial {
 public:
  explicit KvCartoonMaterial(KvScene *scene) : KvStylisedMaterial(scene) {}

  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;

  void SetPenumbraSize(double v) { penumbraSize = v; }
  void SetPenumbraSize(KvPattern *p) { penumbraSizePattern = p; }
  void SetPenumbraColor(KvVector3 c) { penumbraColor = c; }
  void SetPenumbraColor(KvPattern *p) { penumbraColorPattern = p; }
  void SetDiffuseColor(KvVector3 c) { diffuseColor = c; }
  void SetDiffuseColor(KvPattern *p) { diffuseColorPattern = p; }
  void SetSpecularColor(KvVector3 c) { specularColor = c; }
  void SetSpecularColor(KvPattern *p) { specularColorPattern = p; }
  void SetSpecularSize(double v) { specularSize = v; }
  void SetSpecularSize(KvPattern *p) { specularSizePattern = p; }
  void SetLineColor(KvVector3 c) { lineColor = c; }
  void SetLineColor(KvPattern *p) { lineColorPattern = p; }
  void SetLineWidth(double v) { lineWidth = v; }
  void SetLineWidth(KvPattern *p) { lineWidthPattern = p; }
  void SetLineSharpness(double v) { lineSharpness = v; }
  void SetLineSharpness(KvPattern *p) { lineSharpnessPattern = p; }
  void SetShininess(double v) { shininess = v; }

  double penumbraSize = 0.5;
  KvVector3 penumbraColor{0.1, 0.5, 0.0};
  KvVector3 diffuseColor{0.2, 0.8, 0.1};
  KvVector3 specularColor{0.4, 0.4, 0.4};
  double specularSize = 0.1;
  KvVector3 lineColor;
  double lineWidth = 0.25;
  double lineSharpness = 0.75;
  double shininess = 0.0;
  KvPattern *penumbraSizePattern = nullptr;
  KvPattern *penumbraColorPattern = nullptr;
  KvPattern *diffuseColorPattern = nullptr;
  KvPattern *specularColorPattern = nullptr;
  KvPattern *specularSizePattern = nullptr;
  KvPattern *lineColorPattern = nullptr;
  KvPattern *lineWidthPattern = nullptr;
  KvPattern *lineSharpnessPattern = nullptr;

 private:
  // Penumbra colour plus the light of the material's lights at the node;
  // `view` receives the unit view direction and `normal` the unit normal
  // facing the viewer.
  KvVector3 Shade(const KvNode &node, long channel, KvVector3 &view, KvVector3 &normal) const;
};

class KvCartoonMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvCartoonMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  KvMaterial *Create(const KvArgList &args) override;
};

#endif
