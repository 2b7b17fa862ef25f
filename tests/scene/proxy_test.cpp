// Scene-building interface: the do-nothing base and the local proxy.
#include "scene_fixture.h"
#include "scene/scene_proxy.h"

using namespace kvtest;

TEST(Proxy, BaseOperationsDoNothing) {
  struct Plain : KvSceneProxy {
  } proxy;
  KvArgList args;
  char type[] = "sphere";
  EXPECT_EQ(0, proxy.NewObject(type, args));
  EXPECT_EQ(0, proxy.NewCamera(type, args));
  EXPECT_EQ(0, proxy.NewTexture(type));
  proxy.TransformEnd();
  proxy.MaterialEnd();
  proxy.Render(5, 1, 1, 0, 0, 1, 1);
}

TEST(Proxy, LocalProxyForwardsToItsScene) {
  testing::internal::CaptureStderr();
  KvLocalSceneProxy *proxy = new KvLocalSceneProxy(1024);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("libVadoduriv"), err.rfind("libVadoduriv"));
  EXPECT_NE(std::string::npos, err.find("libVadoduriv"));

  KvScene *scene = proxy->GetScene();
  UseTestFactories(*scene);
  KvArgList args;
  char diffuse[] = "diffuse", sphere[] = "sphere", def[] = "default";
  EXPECT_EQ(0, proxy->NewMaterial(diffuse, args));
  EXPECT_EQ(1, proxy->NewMaterial(diffuse, args));
  EXPECT_EQ(0, proxy->NewObject(sphere, args));
  EXPECT_EQ(0, proxy->NewInterface(def, args));

  KvTransform t;
  t.Translation(KvVector3(0, 0, 4));
  proxy->TransformBegin(t);
  proxy->MaterialBegin(1);
  long o = proxy->NewObject(sphere, args);
  proxy->MaterialEnd();
  proxy->TransformEnd();
  proxy->AddObject(o);
  EXPECT_TRUE(Near(t, *scene->GetObject(o)->GetLCS()));
  EXPECT_EQ(scene->GetMaterial(1), scene->GetObject(o)->GetMaterial());
  EXPECT_EQ(1, scene->GetSceneObjectCount());
  EXPECT_EQ(1, scene->GetTransformDepth());

  long before = destroyed;
  delete proxy;
  // Two materials, two objects and the test "default" interface.
  EXPECT_EQ(before + 5, destroyed);
}
