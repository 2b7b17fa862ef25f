// KvSoftDirectionalLight, type "soft-directional": the directional light's
// parallel beam over the scene whose shadows come from one orthographic
// depth map, traced along the light's direction from its start plane when
// the scene is prepared (or read from a depth-map file) and read back with
// a filter instead of shadow rays.  Parameters: "color" (vector3, (1, 1,
// 1)), "direction" (vector3 in the light's frame, its +y), "zbuffer" (int,
// 256 texels across the map, at least 3), "mid-distance-maps" (int switch,
// on), "samples" (int, 7, kept only), "radius" (float, 0.01 of the map's
// width), "bias" (float, 0.2) and "file" (a name and "save", "load" or an
// int mode).  The map's inner texels span -3r to +r of the beam square's
// half side r along each axis, so the beam takes its upper quarter (saved
// files are laid out so).  The light always casts shadows: it has no
// "shadows" parameter.
#ifndef VADODURIV_LIGHTS_SOFT_DIRECTIONAL_H
#define VADODURIV_LIGHTS_SOFT_DIRECTIONAL_H

#include "lights/depth_maps.h"
#include "lights/directional.h"

class KvSoftDirectionalLight : public KvDirectionalLight {
 public:
  explicit KvSoftDirectionalLight(KvScene *scene);

  unsigned char HasShadows() const override { return 1; }
  // Measures the beam and builds, loads or saves the map.
  void Init() override;
  using KvDirectionalLight::Emit;
  // colour x lit fraction at `point`; the map is read when `flag` is set
  // and the path is not deeper than the lighting depth.
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;

  // Beam coordinates of a point: the inverse of Interpolate across the
  // beam, (0.5, 0.5) on its axis.
  void Project(const KvVector3 &point, double &a, double &b) const;
  // Lit fraction of the window [ulo, uhi] x [vlo, vhi] (texels) of the map
  // for a point at distance `dist` from the start plane; the channel is not
  // read.
  double Integrate(double dist, double ulo, double vlo, double uhi, double vhi, long channel);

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

class KvSoftDirectionalLightFactory : public KvLightFactory {
 public:
  explicit KvSoftDirectionalLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
