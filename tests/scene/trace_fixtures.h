// Small scene elements for the tracing and shading tests: a sphere, a
// material and a medium that record what reaches them, and lights that
// answer fixed colours.
#pragma once

#include <cmath>
#include <vector>

#include "interiors/interior.h"
#include "lights/light.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/light_integrator.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/support/sphere_hit.h"

// Sphere of radius r around c; counts its preparations.
class TestSphere : public KvObject {
 public:
  TestSphere(KvScene *scene, KvVector3 c, double r) : KvObject(scene), center(c), radius(r) {}
  void Init() override { ++inits; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t;
    if (!HitSphere(ray, center, radius, tmin, tmax, t))
      return 0;
    FillSphereNode(this, ray, node, t, center, radius);
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = center - KvVector3(radius, radius, radius);
    hi = center + KvVector3(radius, radius, radius);
  }
  KvVector3 center;
  double radius;
  int inits = 0;
};

// Adds a directly built object to the rendered scene, as AddObject does.
inline void AddToScene(KvScene &scene, KvObject *object) {
  scene.GetInternal()->sceneObjects.Add(object);
  scene.GetInternal()->changed = 1;
}

// Answers a fixed colour; records the channel, point and normal it saw.
class TestMaterial : public KvMaterial {
 public:
  explicit TestMaterial(KvScene *scene, KvVector3 c = KvVector3(0.5, 0.25, 1.0))
      : KvMaterial(scene), color(c) {}
  KvVector3 &Light(const KvNode &node, KvVector3 &out, double &alpha, long channel) override {
    seenChannel = channel;
    seenPoint = node.point;
    seenNormal = node.normal;
    ++lights;
    if (onLight)
      onLight(node, channel);
    out = color;
    alpha = 0.75;
    return out;
  }
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &out, long channel) override {
    out = color * 0.5;
    return out;
  }
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override {
    seenPoint = node.point;
    out = in * 0.5;
    return out;
  }
  void React(const KvNode &node, KvPhoton, long channel) override {
    seenPoint = node.point;
    ++reactions;
  }
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override {
    p = node.point + lift;
    return p;
  }
  unsigned char IsDisplaced(const KvNode &) override { return lift.SqLength() > 0; }
  KvVector3 color;
  KvVector3 lift;
  KvVector3 seenPoint, seenNormal;
  long seenChannel = -1;
  int lights = 0, reactions = 0;
  void (*onLight)(const KvNode &, long) = nullptr;
};

// Medium that scales what passes it.
class TestInterior : public KvInterior {
 public:
  TestInterior(KvScene *scene, double f) : KvInterior(scene), factor(f) {}
  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out, long) override {
    out = in * factor + KvVector3(0.125, 0.125, 0.125);
    segment = (to - from).Length();
    return out;
  }
  KvVector3 &Shadow(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) override {
    out = in * factor;
    return out;
  }
  double factor;
  double segment = 0;
};

// A light whose contributions the integrator decides; counts photon passes.
class TestLight : public KvLight {
 public:
  TestLight(KvScene *scene, bool shadows, long dims = 0)
      : KvLight(scene), shadows_(shadows), dims_(dims) {}
  long GetDimensions() const override { return dims_; }
  unsigned char HasShadows() const override { return shadows_; }
  unsigned char HasPosition() const override { return 1; }
  unsigned char HasDirection() const override { return 0; }
  void Emit(double *domain, KvLightIntegrator *integrator, KvVector3 &color, long channel,
            unsigned char shadows) override {
    emitDomain.assign(domain, domain + 2 * dims_);
    integrator->Illumination(this, domain, color, channel, shadows);
  }
  void Spawn() override { ++spawns; }
  std::vector<double> emitDomain;
  int spawns = 0;

 private:
  bool shadows_;
  long dims_;
};

// A surface whose parametric normal is +y everywhere.
class TestSurface : public KvObject {
 public:
  TestSurface() : KvObject(nullptr) {}
  unsigned char IsSurface() const override { return 1; }
  void NParametrize(double, double, KvVector3 &n) const override { n = KvVector3(0, 1, 0); }
};
