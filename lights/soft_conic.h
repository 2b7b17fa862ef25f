// KvSoftConicLight, type "soft-conic": the conic light's spot (cone,
// fall-off, cone tests, photons) whose shadows come from five depth maps
// around its position, in a frame turned so that the cone axis is +z (no
// face looks backwards), traced when the scene is prepared (or read from a
// depth-map file) and read back with a filter instead of shadow rays.
// Parameters: "color" (vector3, (1, 1, 1)), "position" (vector3 in the
// light's frame, its origin), "direction" (vector3 in the light's frame, its
// +y), "angle" (two floats, inner and outer in radians, 0 and pi/2),
// "exponent" (float, 1), "decay" (float, 2), "zbuffer" (int, 256 texels
// across a face, at least 3), "mid-distance-maps" (int switch, on),
// "samples" (int, 6, kept only), "radius" (float, 0.01 of a face), "bias"
// (float, 0.2) and "file" (a name and "save", "load" or an int mode).
// Unlike the conic light, points behind the apex plane are lit when the
// outer angle is wider than pi/2; directions the five faces do not cover
// (outer angles above pi - atan(sqrt 2)) are lit without a shadow test.
#ifndef VADODURIV_LIGHTS_SOFT_CONIC_H
#define VADODURIV_LIGHTS_SOFT_CONIC_H

#include "lights/conic.h"
#include "lights/depth_maps.h"

class KvSoftConicLight : public KvConicLight {
 public:
  explicit KvSoftConicLight(KvScene *scene);

  unsigned char HasShadows() const override { return 1; }
  // Sets the alignment and builds, loads or saves the five maps.
  void Init() override;
  using KvConicLight::Emit;
  // colour x lit fraction x fall-off / pi at `point`; the maps are read
  // when `flag` is set and the path is not deeper than the lighting depth.
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;
  // The conic light's cone test, except that a cone wider than a half-space
  // keeps every sphere (it lights points behind its apex plane too).
  unsigned char IntersectSphere(KvVector3 center, double radius) override;

  // Lit fraction of the window [ulo, uhi] x [vlo, vhi] (texels) of a face's
  // map for a point at distance `dist`; the channel is not read.
  double Integrate(long face, double dist, double ulo, double vlo, double uhi, double vhi,
                   long channel);

  void SetZBuffer(long resolution) { maps.resolution = resolution; }
  void SetMidDistance(unsigned char on) { maps.midDistance = on; }
  void SetRadius(double radius) { maps.radius = radius; }
  void SetSamples(long n) { samples = n; }
  void SetBias(double bias) { maps.bias = bias; }
  void SetFile(const char *name, unsigned char mode) { maps.SetFile(name, mode); }

  long GetSamples() const { return samples; }
  const KvDepthMapSet &GetMaps() const { return maps; }
  const KvTransform &GetAlignment() const { return alignment; }
  const KvTransform &GetInverseAlignment() const { return inverseAlignment; }

 private:
  long samples;
  KvDepthMapSet maps;
  KvTransform alignment;
  KvTransform inverseAlignment;
};

class KvSoftConicLightFactory : public KvLightFactory {
 public:
  explicit KvSoftConicLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
