// KvSphericalLight, type "spherical": a sphere that emits one colour from
// its whole surface.  Parameters: "color" (vector3, (1, 1, 1)), "position"
// (vector3, the centre in the light's frame, its origin), "radius" (float,
// 1; 0 is refused), "samples" (int n, at most 31: a 2(n + 1) x (n + 1)
// grid of cells, none below 0, 4 x 2 without it), "decay" (float, 2: photon energies only) and
// "shadows" (int, low 8 bits, 1).  The surface is parametrised by (u, v):
// u the azimuth about the local z axis, v from the lower pole (0) to the
// upper one (1).  The light loop gets the grid's cells, each sending the
// light of its share of the sphere's area from the middle of the cell's
// area (PieceCentre) with a traced shadow ray; photons leave from the
// centre.
#ifndef VADODURIV_LIGHTS_SPHERICAL_H
#define VADODURIV_LIGHTS_SPHERICAL_H

#include "lights/cell_subdivision.h"
#include "lights/light.h"
#include "scene/material_stack.h"

// Most rows of the cell grid: each shading point sends up to 2 x 32 x 32
// shadow rays.
const long KV_MAX_SPHERE_ROWS = 32;

class KvSphericalLight : public KvLight, public KvLightSurface {
 public:
  explicit KvSphericalLight(KvScene *scene);
  ~KvSphericalLight() override;

  long GetDimensions() const override { return 2; }
  // Always true: the shadows flag is looked at inside the cell sample.
  unsigned char HasShadows() const override { return 1; }
  unsigned char HasPosition() const override { return 1; }
  // The cell's PieceCentre (the whole sphere's, its centre, without a
  // cell).
  void GetPosition(double *cell, KvVector3 &p) const override;
  unsigned char HasDirection() const override { return 1; }
  void GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const override;
  // Fills the materials that enclose the centre.
  void Init() override;
  // The light loop's entry: the grid's cells, or the whole domain as one
  // cell on deep, irradiance-gathering and cache-evaluation paths.
  void Emit(double *domain, KvLightIntegrator *integrator, KvVector3 &out, long channel,
            unsigned char flag) override;
  // The light of the cell (ua, va, ub, vb) at `point`: colour x the cell's
  // area share / pi from the cell's PieceCentre, shadow-tested when `flag`
  // is 1 (media only for other nonzero flags).
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;
  using KvLight::GetProperty;

  // The shadow trace from `start` towards `point` on `shadowChannel`.
  void Emit(KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out, long shadowChannel,
            long channel, long tag);
  // Adaptive subdivision of the cell [ua, ub] x [va, vb].
  void Emit(double ua, double va, double ub, double vb, KvLightIntegrator *integrator,
            KvVector3 &out, long channel, unsigned char flag);

  // The point of the sphere at (u, v) in scene space; parameters outside
  // [0, 1] wrap.
  void Interpolate(double u, double v, KvVector3 &out) const override;
  // The middle of the area of the cell [ua, ub] x [va, vb], in scene space:
  // for a small cell just under the surface, for the whole sphere its
  // centre.  Every term of the cell's light is taken there.
  void PieceCentre(double ua, double va, double ub, double vb, KvVector3 &out) const override;
  // Share of the sphere's area given to the cell: its two corner triangles
  // over 4 pi radius^2; a cell whose corners meet pairwise at the poles gets
  // its exact share (ub - ua)(vb - va).
  double Weight(double ua, double va, double ub, double vb) const;

  void SetColor(const KvVector3 &c) { color = c; }
  void SetPosition(const KvVector3 &p) { centre = p; }
  void SetRadius(double r) { radius = r; }
  void GetRadius(double &r) const { r = radius; }
  void SetDecay(double d) { decay = d; }
  void SetShadows(unsigned char s) { shadows = s; }
  void SetShadowsOn() { shadows = 1; }
  void SetShadowsOff() { shadows = 0; }
  // A grid of 2n x n cells, n at most KV_MAX_SPHERE_ROWS (no cells for n
  // below 1).
  void SetSamples(long n);

  const KvVector3 &GetColor() const { return color; }
  const KvVector3 &GetCentre() const { return centre; }
  double GetDecay() const { return decay; }
  unsigned char GetShadows() const { return shadows; }
  long GetUCells() const { return uCells; }
  long GetVCells() const { return vCells; }
  const KvMaterialStack &GetOuterMaterials() const { return outer; }
  // The centre in scene space.
  KvVector3 WorldCentre() const;

 private:
  KvVector3 color;
  KvVector3 centre;
  double radius;
  long uCells;
  long vCells;
  double uStep;
  double vStep;
  double decay;
  unsigned char shadows;
  KvMaterialStack outer;
};

class KvSphericalLightFactory : public KvLightFactory {
 public:
  explicit KvSphericalLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
