// Scene database: construction, handles and type names, registration of
// attributes, interface replacement, range checks, ownership at teardown.
#include <cstring>

#include "scene_fixture.h"
#include "scene/scene_proxy.h"
#include "scene/text_entries.h"

using namespace kvtest;

TEST(Scene, ConstructionWritesOneBannerAndBuildsTheBuiltIns) {
  testing::internal::CaptureStderr();
  KvScene *scene = new KvScene(1024);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ('\n', err[0]);
  EXPECT_EQ(err.find("libVadoduriv"), err.rfind("libVadoduriv"));

  EXPECT_EQ(3, scene->GetInterfaceCount());
  EXPECT_STREQ("default", scene->GetInterface(0L)->GetName());
  EXPECT_STREQ("surface-engine", scene->GetInterface(1L)->GetName());
  EXPECT_STREQ("volumetric-engine", scene->GetInterface(2L)->GetName());
  EXPECT_EQ(scene->GetInterface(1L), scene->GetInterface("surface-engine"));
  EXPECT_EQ(0, scene->GetLightCount());
  EXPECT_EQ(0, scene->GetSceneObjectCount());
  EXPECT_NE(nullptr, scene->GetTextureServer());

  KvInternalScene *s = scene->GetInternal();
  EXPECT_EQ(1, scene->IsChanged());
  EXPECT_EQ(0.0078125, scene->GetADCThreshold());
  EXPECT_EQ(3, s->accelResolution);
  EXPECT_EQ(5, s->accelObjectsPerCell);
  EXPECT_EQ(2, s->accelMaxDepth);
  // Channel 0 is open with depth -1 and a white weight; the root transform
  // is the identity.
  EXPECT_EQ(1, s->channels.GetSize());
  EXPECT_EQ(-1, scene->PathDepth(0));
  EXPECT_EQ(1.0, scene->GetADCValue(0));
  EXPECT_EQ(1, scene->GetTransformDepth());
  KvTransform identity;
  identity.Identity();
  EXPECT_TRUE(Near(identity, *scene->GetTransform()));
  EXPECT_TRUE(Near(identity, *scene->GetITransform()));
  delete scene;
}

TEST(Scene, HandlesCountPerKindAndTypeNamesAreShared) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  EXPECT_EQ(0, scene.NewObject("sphere", args));
  EXPECT_EQ(1, scene.NewObject("sphere", args));
  EXPECT_EQ(0, scene.NewCamera("pinhole", args));
  EXPECT_EQ(0, scene.NewMaterial("diffuse", args));
  EXPECT_STREQ("sphere", scene.GetObjectType(0));
  EXPECT_EQ(scene.GetObjectType(0), scene.GetObjectType(1));
  EXPECT_STREQ("pinhole", scene.GetCameraType(0));
  EXPECT_NE(scene.GetObject(0), scene.GetObject(1));
  // Creating elements does not mark the scene.
  scene.GetInternal()->changed = 0;
  scene.NewObject("sphere", args);
  EXPECT_EQ(0, scene.IsChanged());
  KvDeleteCameras(&scene);
}

TEST(Scene, ElementsPickUpTheCurrentAttributes) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  long bare = scene.NewObject("sphere", args);
  EXPECT_EQ(nullptr, scene.GetObject(bare)->GetMaterial());

  long fog = scene.NewInterior("fog", args);
  scene.InteriorBegin(fog);
  long m = scene.NewMaterial("diffuse", args);
  scene.InteriorEnd();
  EXPECT_EQ(scene.GetInterior(fog), scene.GetMaterial(m)->GetInterior());

  KvTransform t;
  t.Translation(KvVector3(1, 2, 3));
  scene.TransformBegin(t);
  scene.MaterialBegin(m);
  long a = scene.NewObject("sphere", args);
  long b = scene.NewObject("sphere", args);
  scene.MaterialEnd();
  scene.TransformEnd();
  KvObject *oa = scene.GetObject(a);
  EXPECT_EQ(scene.GetMaterial(m), oa->GetMaterial());
  EXPECT_EQ(oa->GetLCS(), scene.GetObject(b)->GetLCS());
  EXPECT_EQ(oa->GetILCS(), scene.GetObject(b)->GetILCS());
  EXPECT_TRUE(Near(t, *oa->GetLCS()));
  EXPECT_NE(oa->GetLCS(), scene.GetObject(bare)->GetLCS());
  oa->SetMaterial(nullptr);
  EXPECT_EQ(nullptr, oa->GetMaterial());

  long saver = scene.NewImager("saver", args);
  scene.ImagerBegin(saver);
  long cam = scene.NewCamera("pinhole", args);
  scene.ImagerEnd();
  EXPECT_EQ(scene.GetImager(saver), scene.GetCamera(cam)->GetImager());
  EXPECT_EQ(scene.GetLightSet(), scene.GetCamera(cam)->lightSet);
  KvDeleteCameras(&scene);
}

TEST(Scene, LightsThroughNewLightCountOthersOnlyBelongToTheScene) {
  long before = destroyed;
  KvCamera *camera = nullptr;
  {
    KvScene scene(1024);
    UseTestFactories(scene);
    KvArgList args;
    EXPECT_EQ(0, scene.NewLight("point", args));
    new TestLight(&scene);  // registered and owned, but without a handle
    EXPECT_EQ(1, scene.GetLightCount());
    new TestObject(&scene);
    new TestPattern(&scene);
    new TestTrimmer(&scene);
    new TestInterior(&scene);
    new TestImager(&scene);
    new TestMaterial(&scene);
    scene.NewObject("sphere", args);
    camera = scene.GetCamera(scene.NewCamera("pinhole", args));
    // Not registered: owned by the caller.
    TestObject unregistered(nullptr);
    EXPECT_EQ(nullptr, unregistered.GetLCS());
    EXPECT_EQ(nullptr, unregistered.GetMaterial());
    destroyed = before;
  }
  // Nine registered elements and the local object; the camera stays, for
  // its maker to delete.
  EXPECT_EQ(before + 10, destroyed);
  delete camera;
}

TEST(Scene, NewInterfaceReplacesTheInterfaceOfItsType) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  long before = destroyed;
  KvInterface *first = scene.GetInterface(0L);
  EXPECT_EQ(0, scene.NewInterface("default", args));
  EXPECT_NE(first, scene.GetInterface(0L));
  EXPECT_EQ(0, scene.NewInterface("default", args));
  EXPECT_EQ(before + 1, destroyed);  // the first test interface
  EXPECT_EQ(3, scene.GetInterfaceCount());
  EXPECT_EQ(scene.GetInterface(0L), scene.GetInterface("default"));
}

TEST(SceneDeathTest, HandlesAndNamesAreRangeChecked) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  scene.NewObject("sphere", args);
  EXPECT_EXIT(scene.GetObject(1), testing::ExitedWithCode(1),
              "KvScene::GetObject\\(\\)\nbad handle 1");
  EXPECT_EXIT(scene.AddObject(-1), testing::ExitedWithCode(1), "KvScene::AddObject");
  EXPECT_EXIT(scene.MaterialBegin(0), testing::ExitedWithCode(1), "KvScene::MaterialBegin");
  EXPECT_EXIT(scene.ImagerBegin(0), testing::ExitedWithCode(1), "KvScene::ImagerBegin");
  EXPECT_EXIT(scene.InteriorBegin(7), testing::ExitedWithCode(1), "KvScene::InteriorBegin");
  EXPECT_EXIT(scene.LightOn(0), testing::ExitedWithCode(1), "KvScene::LightOn");
  EXPECT_EXIT(scene.LightOff(0), testing::ExitedWithCode(1), "KvScene::LightOff");
  EXPECT_EXIT(scene.GetInterface(3L), testing::ExitedWithCode(1), "KvScene::GetInterface");
  EXPECT_EXIT(scene.GetInterface("nothing"), testing::ExitedWithCode(1),
              "unknown interface \"nothing\"");
  EXPECT_EXIT(scene.Render(0, 10, 10, 0, 0, 1, 1), testing::ExitedWithCode(1),
              "KvScene::GetCamera");
  EXPECT_EXIT(scene.NewInterface("Default", args), testing::ExitedWithCode(1),
              "KvScene::NewInterface\\(\\)\nunknown type \"Default\"");
  std::string longName(300, 'x');
  EXPECT_EXIT(scene.NewLight(longName.c_str(), args), testing::ExitedWithCode(1),
              "unknown type \"" + longName + "\"");
}

TEST(Scene, PathEntriesAreTakenInPlace) {
  char text[] = "first;;second";
  long cursor = 0;
  EXPECT_STREQ("first", KvNextEntry(text, ';', cursor));
  EXPECT_STREQ("second", KvNextEntry(text, ';', cursor));
  EXPECT_EQ(-1, cursor);
  EXPECT_EQ(nullptr, KvNextEntry(text, ';', cursor));
  char trailing[] = "a;";
  cursor = 0;
  EXPECT_STREQ("a", KvNextEntry(trailing, ';', cursor));
  EXPECT_EQ(nullptr, KvNextEntry(trailing, ';', cursor));
  EXPECT_EQ(-1, cursor);
}
