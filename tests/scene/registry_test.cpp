// The factory registry: counts per kind, fixed order, the names shared by
// two kinds, unknown names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "scene/internal_scene.h"
#include "scene/registry.h"
#include "scene/scene.h"

TEST(Registry, CountsPerKindFollowTheFixedOrder) {
  KvScene scene(1024);
  KvInternalScene *s = scene.GetInternal();
  EXPECT_EQ(1, s->cameraFactories.GetSize());
  EXPECT_EQ(8, s->imagerFactories.GetSize());
  EXPECT_EQ(3, s->interfaceFactories.GetSize());
  EXPECT_EQ(8, s->interiorFactories.GetSize());
  EXPECT_EQ(10, s->lightFactories.GetSize());
  EXPECT_EQ(10, s->materialFactories.GetSize());
  EXPECT_EQ(17, s->objectFactories.GetSize());
  EXPECT_EQ(56, s->patternFactories.GetSize());
  EXPECT_EQ(2, s->trimmerFactories.GetSize());
  EXPECT_EQ(115, KvCameraRegistryCount + KvImagerRegistryCount + KvInterfaceRegistryCount +
                     KvInteriorRegistryCount + KvLightRegistryCount + KvMaterialRegistryCount +
                     KvPatternRegistryCount + KvObjectRegistryCount + KvTrimmerRegistryCount);

  // Each name table maps a type name to its position in the table.
  for (long i = 0; i < KvPatternRegistryCount; i++)
    EXPECT_EQ(i, s->patternNames.GetSymbol(KvPatternRegistry[i].type)->GetValue());
  EXPECT_STREQ("multifractal-RGB", KvPatternRegistry[41].type);
  EXPECT_STREQ("wood", KvPatternRegistry[55].type);
  EXPECT_STREQ("sphere", KvObjectRegistry[13].type);
  EXPECT_STREQ("KvGeneralMaterialFactory", KvMaterialRegistry[5].factoryClass);
  EXPECT_STREQ("tga-saver", KvImagerRegistry[7].type);
}

TEST(Registry, NamesSharedByTwoKindsResolveWithinTheirOwnKind) {
  KvScene scene(1024);
  KvInternalScene *s = scene.GetInternal();
  const struct {
    KvHashTable *table;
    const char *name;
    long index;
  } cases[] = {
      {&s->objectNames, "patch", 11},
      {&s->lightNames, "patch", 4},
      {&s->materialNames, "standard", 7},
      {&s->interiorNames, "standard", 7},
      {&s->imagerNames, "halo", 3},
      {&s->interiorNames, "halo", 5},
      {&s->objectNames, "blob", 0},
      {&s->patternNames, "blob", 14},
      {&s->materialNames, "blend", 0},
      {&s->patternNames, "blend", 13},
      {&s->objectNames, "surface-engine", 14},
      {&s->interfaceNames, "surface-engine", 1},
  };
  for (const auto &c : cases) {
    KvHashSymbol *symbol = c.table->GetSymbol(c.name);
    ASSERT_NE(nullptr, symbol) << c.name;
    EXPECT_EQ(c.index, symbol->GetValue()) << c.name;
  }
  EXPECT_EQ(nullptr, s->objectNames.GetSymbol("Sphere"));
}

TEST(RegistryDeathTest, UnknownTypeEndsTheProcess) {
  KvScene scene(1024);
  KvArgList args;
  EXPECT_EXIT(scene.NewObject("Sphere", args), ::testing::ExitedWithCode(1),
              "KvScene::NewObject\\(\\)\nunknown type \"Sphere\"");
  EXPECT_EXIT(scene.NewPattern("no-such-pattern", args), ::testing::ExitedWithCode(1),
              "unknown type \"no-such-pattern\"");
}
