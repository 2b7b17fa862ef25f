// KvSoftLight, type "soft": a point light whose shadows come from six depth
// maps on the faces of a cube around it, traced when the scene is prepared
// (or read from a depth-map file) and read back with a filter, instead of
// shadow rays.  Parameters: "color" (vector3, (1, 1, 1)), "position"
// (vector3 in the light's frame, its origin), "decay" (float, 2),
// "zbuffer" (int, 256 texels across a face, at least 3), "mid-distance-maps"
// (int switch, on), "samples" (int, 6, kept only), "radius" (float, 0.01 of
// a face: the filter's half-width), "bias" (float, 0.2) and "file" (a name
// and "save", "load" or an int mode: 1 loads, 2 saves).  Sample, properties
// and photons are the point light's; the maps play no part in the photons.
#ifndef VADODURIV_LIGHTS_SOFT_H
#define VADODURIV_LIGHTS_SOFT_H

#include "lights/depth_maps.h"
#include "lights/point.h"

class KvSoftLight : public KvPointLight {
 public:
  explicit KvSoftLight(KvScene *scene);

  unsigned char HasShadows() const override { return 1; }
  // Builds, loads or saves the depth maps.
  void Init() override;
  // The light has no pieces to hand out.
  void Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
            long channel) override;
  using KvPointLight::Emit;
  // colour x lit fraction / pi at `point`; the maps are read when `flag` is
  // set and the path is not deeper than the lighting depth.  Black at the
  // light (KvAtLight).
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;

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

 private:
  long samples;
  KvDepthMapSet maps;
};

class KvSoftLightFactory : public KvLightFactory {
 public:
  explicit KvSoftLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
