// Small scene elements for the material tests: a sphere with (u, v), a
// material that shows a fixed colour and records the photons it receives,
// a point light and an ambient light that answer fixed colours, a handler
// that records reports, and a scene set up with them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "gi/default_interface.h"
#include "lights/light.h"
#include "lights/point.h"
#include "lights/photon.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/support/sphere_hit.h"

namespace mattest {

// Sphere of radius r around c, its (u, v) the azimuth and height fractions.
class Sphere : public KvObject {
 public:
  Sphere(KvScene *scene, KvVector3 c, double r, KvMaterial *m)
      : KvObject(scene), center(c), radius(r) {
    material = m;
  }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t;
    if (!HitSphere(ray, center, radius, tmin, tmax, t))
      return 0;
    FillSphereNode(this, ray, node, t, center, radius);
    node.u = (std::atan2(node.normal.y, node.normal.x) + M_PI) / (2 * M_PI);
    node.v = (node.normal.z + 1) / 2;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = center - KvVector3(radius, radius, radius);
    hi = center + KvVector3(radius, radius, radius);
  }
  KvVector3 center;
  double radius;
};

// Square of half-width h in the plane z = z0, facing -z; a parametric
// surface over [0, 1]^2, so that photons are stored on it.
class Square : public KvObject {
 public:
  Square(KvScene *scene, double z, double h, KvMaterial *m) : KvObject(scene), z0(z), half(h) {
    material = m;
  }
  unsigned char IsSurface() const override { return 1; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    if (ray.direction.z == 0)
      return 0;
    double t = (z0 - ray.origin.z) / ray.direction.z;
    KvVector3 p = ray.origin + ray.direction * t;
    if (t < tmin || t > tmax || std::fabs(p.x) > half || std::fabs(p.y) > half)
      return 0;
    node.object = this;
    node.material = material;
    node.distance = t;
    node.origin = ray.origin;
    node.point = node.geometricPoint = p;
    node.normal = node.geometricNormal = KvVector3(0, 0, -1);
    node.u = (p.x + half) / (2 * half);
    node.v = (p.y + half) / (2 * half);
    return 1;
  }
  void PParametrize(double u, double v, KvVector3 &p) const override {
    p = KvVector3((2 * u - 1) * half, (2 * v - 1) * half, z0);
  }
  void NParametrize(double, double, KvVector3 &n) const override { n = KvVector3(0, 0, -1); }
  void Parametrize(double u, double v, KvNode &node) const override {
    PParametrize(u, v, node.point);
    node.geometricPoint = node.point;
    NParametrize(u, v, node.normal);
    node.u = u;
    node.v = v;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-half, -half, z0 - 1e-3);
    hi = KvVector3(half, half, z0 + 1e-3);
  }
  double z0, half;
};

// Shows a fixed colour to every kind of ray; records photons.
class Target : public KvMaterial {
 public:
  Target(KvScene *scene, KvVector3 c) : KvMaterial(scene), color(c) {}
  KvVector3 &Light(const KvNode &, KvVector3 &out, double &alpha, long) override {
    ++lights;
    alpha = 0.0;
    return out = color;
  }
  KvVector3 &Diffuse(const KvNode &, KvVector3 &out, long) override {
    ++diffuses;
    return out = color;
  }
  void React(const KvNode &node, KvPhoton photon, long channel) override {
    photons.push_back(photon);
    depths.push_back(scene->PathDepth(channel));
    (void)node;
  }
  void GetProperty(char *name, double &value) override {
    if (std::string(name) == "IOR" && ior > 0)
      value = ior;
  }
  KvVector3 color;
  double ior = 0;
  int lights = 0, diffuses = 0;
  std::vector<KvPhoton> photons;
  std::vector<long> depths;
};

// Light at a position with a fixed colour; counts its sample requests.
class PointLight : public KvLight {
 public:
  PointLight(KvScene *scene, KvVector3 p, KvVector3 c) : KvLight(scene), position(p), color(c) {}
  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return 0; }
  unsigned char HasPosition() const override { return positioned; }
  unsigned char HasDirection() const override { return directed; }
  void GetPosition(double *, KvVector3 &p) const override { p = position; }
  void GetDirection(double *, const KvVector3 &point, KvVector3 &d) const override {
    d = point - position;
  }
  void Emit(double *, const KvVector3 &, KvVector3 &c, long, unsigned char, long) override {
    ++emits;
    c = color;
  }
  void GetProperty(char *name, double &value) override {
    if (std::string(name) == "decay" && decay >= 0)
      value = decay;
  }
  KvVector3 position, color;
  double decay = -1;  // below 0: does not answer
  unsigned char positioned = 1, directed = 1;
  int emits = 0;
};

// A "point" light reached through the light interface: a type derived from
// KvPointLight that changes nothing, so integrators do not read it in place.
class DerivedPointLight : public KvPointLight {
 public:
  using KvPointLight::KvPointLight;
};

// The same point light as an exact KvPointLight and as a DerivedPointLight.
struct PointLightPair {
  KvPointLight *exact;
  KvPointLight *derived;
  PointLightPair(KvScene *scene, KvVector3 position, KvVector3 color, double decay)
      : exact(new KvPointLight(scene)), derived(new DerivedPointLight(scene)) {
    for (KvPointLight *l : {exact, derived}) {
      l->SetPosition(position);
      l->SetColor(color);
      l->SetDecay(decay);
    }
  }
};

// Reports handed to the scene's handler, which returns.
inline std::vector<std::string> reports;
inline void Record(const KvError &e) {
  reports.push_back(std::string(e.GetLocation()) + ": " + e.GetString());
}

// A scene with its default interface, a channel and a light set of its own.
class MaterialScene : public ::testing::Test {
 protected:
  MaterialScene() : scene(1024) {
    di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L));
    reports.clear();
    scene.SetErrorHandler(Record);
  }
  // Adds a sphere to the rendered scene.
  Sphere *AddSphere(KvVector3 c, double r, KvMaterial *m) {
    Sphere *s = new Sphere(&scene, c, r, m);
    scene.GetInternal()->sceneObjects.Add(s);
    scene.GetInternal()->changed = 1;
    return s;
  }
  Square *AddSquare(double z, double h, KvMaterial *m) {
    Square *s = new Square(&scene, z, h, m);
    scene.GetInternal()->sceneObjects.Add(s);
    scene.GetInternal()->changed = 1;
    return s;
  }
  PointLight *AddLight(KvVector3 p, KvVector3 c) {
    PointLight *l = new PointLight(&scene, p, c);
    scene.GetInternal()->lights.Add(l);
    lights.Add(l);
    return l;
  }
  // Colour a camera ray sees, shaded on a fresh channel.
  KvVector3 See(KvVector3 from, KvVector3 dir, double *alpha = nullptr) {
    KvRay ray(from, dir);
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
    long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    KvVector3 c;
    double a = -1;
    node.Light(&scene, c, a, ch);
    scene.ChannelClose(ch);
    if (alpha)
      *alpha = a;
    return c;
  }
  // Shoots a photon of colour c from `from` along dir at depth -1.
  void Shoot(KvVector3 from, KvVector3 dir, KvVector3 c, long flag = 0) {
    KvRay ray(from, dir);
    KvNode node;
    if (!scene.Trace(ray, node, 1e-6, 1e10))
      return;
    KvPhoton photon{};
    photon.object = node.object;
    photon.flag = flag;
    photon.SetPosition(node.u, node.v);
    photon.SetDirection(ray.direction);
    photon.SetColor(c);
    long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    node.React(&scene, photon, ch);
    scene.ChannelClose(ch);
  }
  // Caustic photons (flag 1) arriving from -z all over [-1, 1]^2.
  void SprinkleCaustics() {
    for (int i = 0; i < 10; i++)
      for (int j = 0; j < 10; j++)
        Shoot(KvVector3(-0.95 + 0.2 * i, -0.95 + 0.2 * j, -5), KvVector3(0, 0, 1),
              KvVector3(1, 1, 1), 1);
  }
  long Create(const char *type, std::initializer_list<KvArgType> entries) {
    KvArgList args;
    for (const KvArgType &e : entries)
      args.Add(e);
    return scene.NewMaterial(type, args);
  }

  KvScene scene;
  KvDefaultInterface *di;
  KvPointerArray<KvLight *> lights;
};

inline KvVector3 Decoded(const KvPhoton &p) {
  KvVector3 c;
  KvFromRPixel(p.color, c);
  return c;
}

inline void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// What an integrator adds for one light, from an output that starts at
// (9, 9, 9) so that a term left unwritten shows.
template <class Integrator>
KvVector3 Illuminate(const Integrator &in, KvLight *light) {
  KvVector3 out(9, 9, 9);
  in.Illumination(light, nullptr, out, 0, 1);
  return out;
}

}  // namespace mattest
