// Helpers of the light tests: parameter lists, a scene whose error handler
// records and returns, a sphere and a square that hold a material, and a
// material that records the photons and shadow queries reaching it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"
#include "gi/default_interface.h"
#include "lights/light.h"
#include "lights/photon.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/support/sphere_hit.h"
#include "tests/support/reports.h"

namespace lighttest {

using kvtest::List;
using kvtest::Messages;
using kvtest::Record;
using kvtest::Report;
using kvtest::reports;

// Filters shadows by a factor; records photons (decoded colour and count).
class Recorder : public KvMaterial {
 public:
  Recorder(KvScene *scene, double pass) : KvMaterial(scene), factor(pass) {}
  KvVector3 &Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) override {
    ++shadows;
    out = in * factor;
    return out;
  }
  void React(const KvNode &node, KvPhoton photon, long) override {
    KvVector3 c;
    KvFromRPixel(photon.color, c);
    colors.push_back(c);
    distances.push_back((node.point - node.origin).Length());
  }
  double factor;
  int shadows = 0;
  std::vector<KvVector3> colors;
  std::vector<double> distances;
};

// Sphere of radius r around c.
class Ball : public KvObject {
 public:
  Ball(KvScene *scene, KvVector3 c, double r, KvMaterial *m)
      : KvObject(scene), center(c), radius(r) {
    material = m;
  }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t;
    if (!HitSphere(ray, center, radius, tmin, tmax, t, true))
      return 0;
    Fill(ray, node, t, (ray.origin + ray.direction * t - center) * (1 / radius));
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = center - KvVector3(radius, radius, radius);
    hi = center + KvVector3(radius, radius, radius);
  }
  unsigned char IsSolid() const override { return 1; }
  unsigned char IsContaining(const KvVector3 &p) const override {
    return (p - center).SqLength() < radius * radius;
  }
  void Fill(const KvRay &ray, KvNode &node, double t, KvVector3 n) {
    node.object = this;
    node.material = material;
    node.distance = t;
    node.origin = ray.origin;
    node.point = ray.origin + ray.direction * t;
    node.geometricPoint = node.point;
    node.normal = n;
    node.geometricNormal = n;
  }
  KvVector3 center;
  double radius;
};

// Square of half-size h in the plane z = height.
class Floor : public Ball {
 public:
  Floor(KvScene *scene, double height, double h, KvMaterial *m)
      : Ball(scene, KvVector3(0, 0, height), h, m) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    if (ray.direction.z == 0)
      return 0;
    double t = (center.z - ray.origin.z) / ray.direction.z;
    if (t < tmin || t > tmax)
      return 0;
    KvVector3 p = ray.origin + ray.direction * t;
    if (std::fabs(p.x) > radius || std::fabs(p.y) > radius)
      return 0;
    Fill(ray, node, t, KvVector3(0, 0, 1));
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-radius, -radius, center.z);
    hi = KvVector3(radius, radius, center.z);
  }
  unsigned char IsSolid() const override { return 0; }
};

// The plane z = height without bounds, though its box is the unit square:
// every ray across it hits, while the scene's measured extent stays small.
class Sheet : public Ball {
 public:
  Sheet(KvScene *scene, double height, KvMaterial *m)
      : Ball(scene, KvVector3(0, 0, height), 1, m) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    if (ray.direction.z == 0)
      return 0;
    double t = (center.z - ray.origin.z) / ray.direction.z;
    if (t < tmin || t > tmax)
      return 0;
    Fill(ray, node, t, KvVector3(0, 0, 1));
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-1, -1, center.z);
    hi = KvVector3(1, 1, center.z);
  }
  unsigned char IsSolid() const override { return 0; }
};

// A scene whose handler records instead of ending the process; objects are
// added to the rendered scene as AddObject does.
struct LightScene {
  KvScene scene{1024};
  LightScene() {
    reports.clear();
    scene.SetErrorHandler(Record);
  }
  KvDefaultInterface *Default() { return KvGetDefaultInterface(&scene); }
  template <class T>
  T *Add(T *object) {
    scene.GetInternal()->sceneObjects.Add(object);
    scene.GetInternal()->changed = 1;
    return object;
  }
  long Light(const KvArgList &list) { return Light("point", list); }
  long Light(const char *type, const KvArgList &list) {
    long h = scene.NewLight(type, list);
    scene.LightOn(h);
    return h;
  }
  // The light of a handle as its own type.
  template <class T>
  T *Get(long handle) {
    return dynamic_cast<T *>(scene.GetLight(handle));
  }
};

// A scene with one light of type L made from a list, for the lights whose
// start writes progress lines.
template <class L>
struct OneLightScene : LightScene {
  L *light = nullptr;
  OneLightScene(const char *type, const KvArgList &list) { light = Get<L>(Light(type, list)); }
  // Prepares the scene, the light's start and progress lines captured.
  std::string Prepare() {
    scene.GetInternal()->changed = 1;
    testing::internal::CaptureStderr();
    scene.Initialize();
    return testing::internal::GetCapturedStderr();
  }
  KvVector3 Sample(KvVector3 p, unsigned char flag = 1, long channel = 0) {
    KvVector3 out(9, 9, 9);
    light->Emit(nullptr, p, out, channel, flag, 0);
    return out;
  }
};

// Runs a light's photon emission and returns what it wrote on stderr, the
// elapsed times replaced by "hh:mm:ss".
inline std::string Spawn(KvScene &scene, long handle) {
  testing::internal::CaptureStderr();
  scene.GetLight(handle)->Spawn();
  return std::regex_replace(testing::internal::GetCapturedStderr(),
                            std::regex("\r\\d\\d:\\d\\d:\\d\\d - "), "\rhh:mm:ss - ");
}

// The last progress line of an emission that shot `photons` photons.
inline std::string FinalLine(long photons) {
  std::string n = std::to_string(photons);
  return "\r                   \r\rhh:mm:ss - photon " + n + " / " + n + "\n";
}

}  // namespace lighttest
