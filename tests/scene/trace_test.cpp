// Scene preparation, the nearest-hit query and the photon pass.
#include <gtest/gtest.h>

#include "gi/default_interface.h"
#include "trace_fixtures.h"

TEST(SceneTraceTest, EmptySceneGivesTheMissRecord) {
  KvScene scene(1024);
  KvRay ray(KvVector3(1, 2, 3), KvVector3(0, 0, 1));
  KvNode node;
  node.object = (KvObject *)&scene;
  node.material = (KvMaterial *)&scene;
  EXPECT_FALSE(scene.Trace(ray, node, 1e-6, 1e10));
  EXPECT_EQ(node.object, nullptr);
  EXPECT_EQ(node.material, nullptr);
  EXPECT_EQ(node.distance, 1e10);
  EXPECT_EQ(node.origin, KvVector3(1, 2, 3));
  EXPECT_EQ(node.point, KvVector3(1, 2, 3 + 1e10));
  EXPECT_EQ(node.geometricPoint, node.point);
  EXPECT_EQ(node.normal, KvVector3(0, 0, -1));
  EXPECT_EQ(node.geometricNormal, KvVector3(0, 0, -1));
}

TEST(SceneTraceTest, HitsTheSphereWithNormalisedRay) {
  KvScene scene(1024);
  KvMaterial *m = new TestMaterial(&scene);
  TestSphere *sphere = new TestSphere(&scene, KvVector3(0, 0, 6), 1);
  sphere->material = m;
  AddToScene(scene, sphere);
  KvRay ray(KvVector3(0, 0, 0), KvVector3(0, 0, 2));
  KvNode node;
  // Bounds 1 and 5 along (0, 0, 2) are distances 2 and 10.
  ASSERT_TRUE(scene.Trace(ray, node, 1, 5));
  EXPECT_EQ(ray.direction, KvVector3(0, 0, 1));
  EXPECT_EQ(node.object, sphere);
  EXPECT_EQ(node.material, m);
  EXPECT_DOUBLE_EQ(node.distance, 5);
  EXPECT_EQ(node.point, KvVector3(0, 0, 5));
  // The near side lies beyond the scaled maximum of a shorter ray.
  KvRay shorter(KvVector3(0, 0, 0), KvVector3(0, 0, 2));
  EXPECT_FALSE(scene.Trace(shorter, node, 1, 2.4));
  EXPECT_EQ(node.distance, 1e10);
  // A ray beside the sphere misses.
  KvRay beside(KvVector3(3, 0, 0), KvVector3(0, 0, 1));
  EXPECT_FALSE(scene.Trace(beside, node, 1e-6, 1e10));
}

TEST(SceneTraceTest, PreparesOncePerChange) {
  KvScene scene(1024);
  TestSphere *a = new TestSphere(&scene, KvVector3(0, 0, 6), 1);
  AddToScene(scene, a);
  KvRay ray(KvVector3(0, 0, 0), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  scene.Trace(ray, node, 1e-6, 1e10);
  scene.Initialize();
  EXPECT_EQ(a->inits, 1);
  // Adding an object prepares again and the new one is traced.
  TestSphere *b = new TestSphere(&scene, KvVector3(0, 0, 3), 1);
  long handle = -1;
  for (long i = 0; i < scene.GetObjectCount(); ++i)
    if (scene.GetObject(i) == b) handle = i;
  if (handle >= 0)
    scene.AddObject(handle);
  else
    AddToScene(scene, b);
  ASSERT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
  EXPECT_EQ(node.object, b);
  EXPECT_EQ(a->inits, 2);
  EXPECT_EQ(b->inits, 1);
}

TEST(SceneTraceTest, RadiosityReportsAndSpawnsEveryLight) {
  KvScene scene(1024);
  TestLight *l1 = new TestLight(&scene, false);
  TestLight *l2 = new TestLight(&scene, true);
  KvInternalScene *s = scene.GetInternal();
  // Lights and objects counted from the tables, added or not.
  if (s->lights.GetSize() == 0) {
    s->lights.Add(l1);
    s->lights.Add(l2);
  }
  for (int i = 0; i < 5; ++i) {
    TestSphere *o = new TestSphere(&scene, KvVector3(i * 3.0, 0, 0), 1);
    if (s->objects.GetSize() < i + 1) s->objects.Add(o);
    if (i < 3) AddToScene(scene, o);
  }
  testing::internal::CaptureStderr();
  scene.Radiosity();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\nRadiosity On\nLights  : 2\nObjects : 5\n\n"), std::string::npos) << err;
  EXPECT_EQ(l1->spawns, 1);
  EXPECT_EQ(l2->spawns, 1);
}
