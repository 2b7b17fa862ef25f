// KvAreaLight, type "patch": a four-corner emitter spanned bilinearly over
// (u, v) in [0, 1]^2, c0 at (0, 0), c1 at (1, 0), c2 at (0, 1), c3 at
// (1, 1).  Parameters: "color" (vector3, (1, 1, 1)), "position" (four
// vector3 corners, or one vector3 that collapses the patch onto a point, in
// the light's frame; all corners at the origin), "type" ("one-sided",
// "two-sided" or an int whose low byte is kept; two-sided), "decay" (float,
// 2), "shadows" (int, low 8 bits, 1).  The light loop hands it its whole
// domain; the light cuts the domain into pieces small enough as seen from
// the shading point and asks the integrator for each.  Photons leave from
// quasi-random points of the patch in cosine-distributed directions, one
// budget per side.  A patch that encloses no area has no normal: it lights
// and shoots photons in every direction, as a point light does.
#ifndef VADODURIV_LIGHTS_PATCH_H
#define VADODURIV_LIGHTS_PATCH_H

#include "lights/cell_subdivision.h"
#include "lights/light.h"
#include "scene/material_stack.h"

class KvAreaLight : public KvLight, public KvLightSurface {
 public:
  explicit KvAreaLight(KvScene *scene);
  ~KvAreaLight() override;

  long GetDimensions() const override { return 2; }
  // Always true: the shadows flag is looked at inside the sample.
  unsigned char HasShadows() const override { return 1; }
  unsigned char HasPosition() const override { return 1; }
  // The point of the patch at the centre of the sample rectangle, where
  // every term of the rectangle's light is taken.
  void GetPosition(double *cell, KvVector3 &p) const override;
  unsigned char HasDirection() const override { return 1; }
  void GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const override;
  void Xform(const KvTransform &t) override;
  void Init() override;
  void Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
            long channel) override;
  // The light loop's entry: adaptive subdivision of the domain, or one
  // evaluation of the whole of it on deep and irradiance-gathering paths.
  void Emit(double *domain, KvLightIntegrator *integrator, KvVector3 &out, long channel,
            unsigned char flag) override;
  // The light of the rectangle (ua, va, ub, vb) = cell at `point`: its
  // area share x the cosine at the emitter x colour / pi, shadow-tested
  // when `flag` is 1 (media only for other nonzero flags), all from the
  // rectangle's centre (GetPosition).
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;
  void GetProperty(char *name, double &value) override;
  using KvLight::GetProperty;

  // Adaptive subdivision of the rectangle [ua, ub] x [va, vb].
  void Emit(double ua, double va, double ub, double vb, KvLightIntegrator *integrator,
            KvVector3 &out, long channel, unsigned char flag);
  // The shadow trace from `start` towards `point` on `channel`.
  void Emit(KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out, long channel,
            long calling, long tag);
  // Photons from the rectangle [ua, ub] x [va, vb] on `channel`.
  void Spawn(double ua, double va, double ub, double vb, long channel);
  // Appends the pieces of the rectangle to `elements`.
  void Mesh(double ua, double va, double ub, double vb, KvInstanceArray<KvLightElement> &elements,
            KvLightIntegrator *integrator, long channel);

  // The point of the patch at (u, v); parameters outside [0, 1] wrap.
  void Interpolate(double u, double v, KvVector3 &out) const override;
  // Share of the patch's area held by the rectangle; the parametric share
  // when the patch encloses no area.
  double AreaShare(double ua, double va, double ub, double vb) const;

  void SetColor(const KvVector3 &c) { color = c; }
  void SetType(unsigned char t) { type = t; }
  void SetDecay(double d) { decay = d; }
  void SetShadows(unsigned char s) { shadows = s; }
  void SetShadowsOn() { shadows = 1; }
  void SetShadowsOff() { shadows = 0; }
  // All four corners at the transformed point; no normal.
  void SetPosition(const KvVector3 &p);
  // The four transformed corners and the normal of the first corner
  // triangle that is not degenerate.
  void SetPosition(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                   const KvVector3 &p3);

  unsigned char GetType() const { return type; }
  const KvVector3 &GetColor() const { return color; }
  const KvVector3 &GetCorner(int k) const { return corners[k]; }
  const KvVector3 &GetNormal() const { return normal; }
  unsigned char IsNormalValid() const { return normalValid; }
  double GetDecay() const { return decay; }
  unsigned char GetShadows() const { return shadows; }
  const KvMaterialStack &GetOuterMaterials() const { return outer; }

 private:
  void Pieces(double ua, double va, double ub, double vb, KvInstanceArray<KvLightElement> &elements,
              KvLightIntegrator *integrator, long channel, int du, int dv);
  // Whether the light loop may subdivide on this channel.
  bool Adaptive(long channel) const;
  // Extents along u and v of the rectangle: angles at the integrator's
  // position, or edge lengths; the bounds that go with them.
  void Measures(double ua, double va, double ub, double vb, KvLightIntegrator *integrator, double a,
                double &mu, double &mv, double &amax, double &amin) const;
  // Probe and photons of one side: directions about `axis`, cosine-
  // distributed when the patch has a normal, uniform otherwise.  `shot`
  // holds the photons the light shot before (0 for the first side) and
  // gains this side's; the progress line counts them all.
  void SpawnSide(double ua, double va, double ub, double vb, long channel, double ratio,
                 double total, const KvVector3 &axis, long &shot);

  unsigned char type;
  KvVector3 color;
  KvVector3 corners[4];
  KvVector3 normal;
  unsigned char normalValid;
  double decay;
  unsigned char shadows;
  KvMaterialStack outer;
};

class KvPatchLightFactory : public KvLightFactory {
 public:
  explicit KvPatchLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
