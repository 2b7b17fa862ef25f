// Walks every registry: each of the 115 types is created by name with an
// empty list and with an unknown parameter, under a handler that returns.
// A built type gives a handle and reports the unknown parameter; a type not
// built yet reports itself as not available and gives no handle.
#include <algorithm>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "scene/registry.h"
#include "scene/scene_proxy.h"

namespace {

std::vector<std::string> messages;
std::vector<std::string> locations;

void Collect(const KvError &error) {
  messages.push_back(error.GetString());
  locations.push_back(error.GetLocation());
}

template <class Base>
void WalkKind(const char *kind, const KvFactoryEntry<Base> *entries, long count,
              long (KvScene::*create)(const char *, const KvArgList &)) {
  KvScene scene(1024);
  scene.SetErrorHandler(Collect);
  KvArgList empty;
  KvArgList unknown;
  unknown.Add(KvArgType("no-such-parameter"));
  for (long i = 0; i < count; i++) {
    const KvFactoryEntry<Base> &entry = entries[i];
    SCOPED_TRACE(std::string(kind) + " \"" + entry.type + "\"");
    messages.clear();
    locations.clear();
    long first = (scene.*create)(entry.type, empty);
    if (!entry.make) {
      EXPECT_EQ(-1, first);
      ASSERT_EQ(1u, messages.size());
      EXPECT_EQ(std::string(entry.type) + ": not available", messages[0]);
      EXPECT_EQ(std::string(entry.factoryClass) + "::Create()", locations.back());
      continue;
    }
    EXPECT_GE(first, 0);
    messages.clear();
    long second = (scene.*create)(entry.type, unknown);
    EXPECT_GE(second, 0);
    // The pattern "identity" reads nothing of its list.
    if (std::string(kind) == "pattern" && std::string(entry.type) == "identity") {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    EXPECT_FALSE(messages.empty());
    if (messages.empty())
      continue;
    // Reports that check the whole list (a missing size) may follow it.
    EXPECT_NE(messages.end(),
              std::find(messages.begin(), messages.end(), "unknown parameter no-such-parameter\n"));
    EXPECT_EQ(std::string(entry.factoryClass) + "::Create()", locations.back());
  }
  // The scene leaves its cameras to their maker.
  KvDeleteCameras(&scene);
}

}  // namespace

TEST(EveryType, CreatesByNameOrReportsNotAvailable) {
  WalkKind("camera", KvCameraRegistry, KvCameraRegistryCount, &KvScene::NewCamera);
  WalkKind("imager", KvImagerRegistry, KvImagerRegistryCount, &KvScene::NewImager);
  WalkKind("interface", KvInterfaceRegistry, KvInterfaceRegistryCount, &KvScene::NewInterface);
  WalkKind("interior", KvInteriorRegistry, KvInteriorRegistryCount, &KvScene::NewInterior);
  WalkKind("light", KvLightRegistry, KvLightRegistryCount, &KvScene::NewLight);
  WalkKind("material", KvMaterialRegistry, KvMaterialRegistryCount, &KvScene::NewMaterial);
  WalkKind("pattern", KvPatternRegistry, KvPatternRegistryCount, &KvScene::NewPattern);
  WalkKind("object", KvObjectRegistry, KvObjectRegistryCount, &KvScene::NewObject);
  WalkKind("trimmer", KvTrimmerRegistry, KvTrimmerRegistryCount, &KvScene::NewTrimmer);
}
