// Test elements and factories for the scene tests: they count their
// destructions and Xform calls, and are put in place of a registered factory
// so that New<Kind> builds them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "gi/interface.h"
#include "image/imager.h"
#include "interiors/interior.h"
#include "lights/light.h"
#include "materials/material.h"
#include "objects/parametric/trimmer.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/scene.h"

namespace kvtest {

inline long destroyed = 0;
inline long xforms = 0;

struct TestObject : KvObject {
  using KvObject::KvObject;
  ~TestObject() override { destroyed++; }
  void Xform(const KvTransform &) override { xforms++; }
};
struct TestLight : KvLight {
  using KvLight::KvLight;
  ~TestLight() override { destroyed++; }
  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return 0; }
  unsigned char HasPosition() const override { return 0; }
  unsigned char HasDirection() const override { return 0; }
  void Xform(const KvTransform &) override { xforms++; }
};
struct TestMaterial : KvMaterial {
  using KvMaterial::KvMaterial;
  ~TestMaterial() override { destroyed++; }
};
struct TestImager : KvImager {
  using KvImager::KvImager;
  ~TestImager() override { destroyed++; }
};
struct TestInterior : KvInterior {
  using KvInterior::KvInterior;
  ~TestInterior() override { destroyed++; }
};
struct TestPattern : KvPattern {
  using KvPattern::KvPattern;
  ~TestPattern() override { destroyed++; }
};
struct TestTrimmer : KvTrimmer {
  using KvTrimmer::KvTrimmer;
  ~TestTrimmer() override { destroyed++; }
};
struct TestCamera : KvCamera {
  using KvCamera::KvCamera;
  ~TestCamera() override { destroyed++; }
  void ProjectTriangle(const KvNode *, KvObject *) override {}
  void ProjectPatch(const KvNode *, KvObject *) override {}
  void ProjectSurfaceTriangle(const KvVector2 *, KvObject *, KvObject *) override {}
  void ProjectSurfacePatch(const KvVector2 *, KvObject *, KvObject *) override {}
  void Render(long, long, double, double, double, double) override {}
};
struct TestInterface : KvInterface {
  explicit TestInterface(const char *name_) : name(name_) {}
  ~TestInterface() override { destroyed++; }
  const char *GetName() const override { return name; }
  void Init() override {}
  const char *name;
};

template <class Base, class Element>
struct TestFactory : Base {
  using Base::Base;
  Element *Create(const KvArgList &) override { return new Element(this->scene); }
};
struct TestInterfaceFactory : KvInterfaceFactory {
  TestInterfaceFactory(KvScene *scene, const char *name_)
      : KvInterfaceFactory(scene), name(name_) {}
  KvInterface *Create(const KvArgList &) override { return new TestInterface(name); }
  const char *name;
};

// Puts a test factory in place of the registered one at `index`.
template <class Base>
void Replace(KvPointerArray<Base *> &table, long index, Base *factory) {
  delete table[index];
  table[index] = factory;
}

// Scene whose "sphere", "point", "diffuse", "pinhole", "saver", "fog",
// "marble" and "nurbs-loop" types build test elements.
inline void UseTestFactories(KvScene &scene) {
  KvInternalScene *s = scene.GetInternal();
  Replace<KvObjectFactory>(s->objectFactories, 13,
                           new TestFactory<KvObjectFactory, TestObject>(&scene));
  Replace<KvLightFactory>(s->lightFactories, 5, new TestFactory<KvLightFactory, TestLight>(&scene));
  Replace<KvMaterialFactory>(s->materialFactories, 2,
                             new TestFactory<KvMaterialFactory, TestMaterial>(&scene));
  Replace<KvCameraFactory>(s->cameraFactories, 0,
                           new TestFactory<KvCameraFactory, TestCamera>(&scene));
  Replace<KvImagerFactory>(s->imagerFactories, 5,
                           new TestFactory<KvImagerFactory, TestImager>(&scene));
  Replace<KvInteriorFactory>(s->interiorFactories, 3,
                             new TestFactory<KvInteriorFactory, TestInterior>(&scene));
  Replace<KvPatternFactory>(s->patternFactories, 38,
                            new TestFactory<KvPatternFactory, TestPattern>(&scene));
  Replace<KvTrimmerFactory>(s->trimmerFactories, 0,
                            new TestFactory<KvTrimmerFactory, TestTrimmer>(&scene));
  Replace<KvInterfaceFactory>(s->interfaceFactories, 0,
                              new TestInterfaceFactory(&scene, "default"));
}

inline bool Near(const KvTransform &a, const KvTransform &b, double eps = 1e-9) {
  for (int i = 0; i < 16; i++)
    if (std::fabs(a.m[i] - b.m[i]) > eps)
      return false;
  return true;
}

}  // namespace kvtest
