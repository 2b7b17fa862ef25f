// Attribute state: transform stack and inverses, view moves, handle stacks,
// light sets and added objects.
#include <sstream>
#include <string>
#include <vector>

#include "scene_fixture.h"

using namespace kvtest;

TEST(Attributes, TransformsComposeInTheLocalFrame) {
  KvScene scene(1024);
  KvTransform a, b;
  a.Translation(KvVector3(1, 0, 0));
  b.Scaling(KvVector3(2, 2, 2));
  scene.TransformBegin(a);
  EXPECT_TRUE(Near(a, *scene.GetTransform()));
  scene.TransformBegin(b);
  EXPECT_TRUE(Near(a * b, *scene.GetTransform()));
  KvTransform product = *scene.GetTransform() * *scene.GetITransform();
  KvTransform identity;
  identity.Identity();
  EXPECT_TRUE(Near(identity, product));
  scene.TransformEnd();
  EXPECT_TRUE(Near(a, *scene.GetTransform()));
  // The caller's transform is passed by value and left alone.
  KvTransform copy = b;
  scene.TransformBegin(b);
  EXPECT_EQ(copy, b);
}

TEST(Attributes, ASmallScaleKeepsARealInverse) {
  KvScene scene(1024);
  // A uniform scale of 0.009 has determinant 7.29e-7 and a real inverse.
  KvTransform small;
  small.Scaling(KvVector3(0.009, 0.009, 0.009));
  scene.TransformBegin(small);
  KvTransform expected;
  expected.Scaling(KvVector3(1 / 0.009, 1 / 0.009, 1 / 0.009));
  EXPECT_TRUE(Near(expected, *scene.GetITransform(), 1e-9));
  // Two nested scalings whose product is still finite and invertible.
  KvTransform far;
  far.Scaling(KvVector3(1e150, 1e150, 1e150));
  scene.TransformBegin(far);
  scene.TransformBegin(far);
  EXPECT_DOUBLE_EQ(1e300 * 0.009, scene.GetTransform()->m[0]);
  EXPECT_DOUBLE_EQ(1 / (1e300 * 0.009), scene.GetITransform()->m[0]);
}

// A transform the elements under it could not be carried by, alone or as
// the product with the current one, is refused at once with a fault.
TEST(AttributesDeathTest, TransformsWithoutAFiniteInverseAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto scaling = [](double x, double y, double z) {
    KvTransform t;
    t.Scaling(KvVector3(x, y, z));
    return t;
  };
  KvTransform identity, withNaN, withInf, zero;
  identity.Identity();
  withNaN = identity;
  withNaN.m[3] = nan;
  withInf = identity;
  withInf.m[5] = -inf;
  const char *notFinite = "KvScene::TransformBegin\\(\\)\ntransform is not finite";
  const char *singular = "KvScene::TransformBegin\\(\\)\ntransform is singular and has no inverse";
  struct Case {
    const char *what;
    KvTransform outer, inner;
    const char *message;
  } cases[] = {
      {"a NaN entry", identity, withNaN, notFinite},
      {"an infinite entry", identity, withInf, notFinite},
      {"an infinite scaling", identity, scaling(1, inf, 1), notFinite},
      {"a zero scaling on one axis", identity, scaling(1, 0, 1), singular},
      {"the zero matrix", identity, zero, singular},
      {"a scaling whose inverse overflows", identity, scaling(1e300, 1e300, 1e-300), singular},
      {"nested scalings of 1e300", scaling(1e300, 1e300, 1e300), scaling(1e300, 1e300, 1e300),
       notFinite},
      {"nested scalings of 1e-200", scaling(1e-200, 1e-200, 1e-200),
       scaling(1e-200, 1e-200, 1e-200), singular},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          KvScene scene(1024);
          scene.TransformBegin(c.outer);
          scene.TransformBegin(c.inner);
          std::exit(0);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

TEST(AttributesDeathTest, StacksReportWhenExceeded) {
  KvScene scene(1024);
  EXPECT_EXIT(scene.TransformEnd(), testing::ExitedWithCode(1),
              "KvScene::TransformEnd\\(\\)\nstack exceeded");
  EXPECT_EXIT(scene.ImagerEnd(), testing::ExitedWithCode(1),
              "KvScene::ImagerEnd\\(\\)\nstack exceeded");
  EXPECT_EXIT(scene.InteriorEnd(), testing::ExitedWithCode(1), "KvScene::InteriorEnd");
  EXPECT_EXIT(scene.MaterialEnd(), testing::ExitedWithCode(1), "KvScene::MaterialEnd");
  EXPECT_EXIT(
      {
        scene.LightEnd();
        scene.LightEnd();
      },
      testing::ExitedWithCode(1), "KvScene::LightEnd");
  KvTransform t;
  t.Identity();
  EXPECT_EXIT(
      {
        for (int i = 0; i < 256; i++)
          scene.TransformBegin(t);
      },
      testing::ExitedWithCode(1), "KvScene::TransformBegin\\(\\)\nstack exceeded");
  // 255 pushes on top of the root still fit.
  for (int i = 0; i < 255; i++)
    scene.TransformBegin(t);
  EXPECT_EQ(256, scene.GetTransformDepth());
}

TEST(Attributes, LightSetsAreNewRecordsEachTime) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  long l0 = scene.NewLight("point", args);
  long l1 = scene.NewLight("point", args);
  const KvPointerArray<KvLight *> *root = scene.GetLightSet();
  EXPECT_EQ(0, root->GetSize());

  scene.GetInternal()->changed = 0;
  scene.LightOn(l0);
  EXPECT_EQ(1, scene.IsChanged());
  scene.LightOn(l0);
  scene.LightOn(l1);
  const KvPointerArray<KvLight *> *both = scene.GetLightSet();
  ASSERT_EQ(2, both->GetSize());
  EXPECT_EQ(scene.GetLight(l0), (*both)[0]);
  EXPECT_EQ(scene.GetLight(l1), (*both)[1]);

  scene.LightBegin();
  scene.LightOff(l0);
  long m = scene.NewMaterial("diffuse", args);
  scene.LightEnd();
  EXPECT_EQ(both, scene.GetLightSet());
  const KvPointerArray<KvLight *> *kept = scene.GetMaterial(m)->lightSet;
  ASSERT_EQ(1, kept->GetSize());
  EXPECT_EQ(scene.GetLight(l1), (*kept)[0]);
  EXPECT_EQ(2, both->GetSize());  // earlier sets never change

  scene.LightOff(l0);
  scene.LightOff(l1);
  scene.LightOff(l1);
  EXPECT_EQ(0, scene.GetLightSet()->GetSize());
}

// A run of switches written as "+k" (light k on), "-k" (off), "[" (push the
// set), "]" (pop it) and "M" (make a material); each material keeps the set
// current at its making, the lights in the order they were switched on,
// however the set is switched afterwards.
TEST(Attributes, EveryElementKeepsTheSetCurrentAtItsMaking) {
  struct Case {
    const char *run;
    std::vector<std::vector<int>> kept;  // each material's lights, in order
  };
  const Case cases[] = {
      {"+0 +1 +2 M", {{0, 1, 2}}},
      {"+0 M +1 M -0 M +0 M", {{0}, {0, 1}, {1}, {1, 0}}},
      {"+0 +0 M -1 M -0 -0 M", {{0}, {0}, {}}},
      {"+0 [ +1 M -0 M ] M +2 M", {{0, 1}, {1}, {0}, {0, 2}}},
      {"+0 +1 +2 +3 [ -0 -1 -2 M ] M +4 M", {{3}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}}},
      {"+0 +1 +2 +3 +4 +5 -0 -1 -2 -3 M +1 +0 M -5 M", {{4, 5}, {4, 5, 1, 0}, {4, 1, 0}}},
      {"[ +0 [ ] M ] M", {{0}, {}}},
      {"+0 ] M +1 M", {{}, {1}}},  // the root set is on the stack from the start
      {"+0 [ [ -0 +1 ] +2 M ] M", {{0, 2}, {0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.run);
    KvScene scene(1024);
    UseTestFactories(scene);
    KvArgList args;
    std::vector<long> lights, materials;
    for (int i = 0; i < 6; i++)
      lights.push_back(scene.NewLight("point", args));
    std::istringstream in(c.run);
    std::string op;
    while (in >> op) {
      if (op[0] == '+')
        scene.LightOn(lights[std::stoi(op.substr(1))]);
      else if (op[0] == '-')
        scene.LightOff(lights[std::stoi(op.substr(1))]);
      else if (op == "[")
        scene.LightBegin();
      else if (op == "]")
        scene.LightEnd();
      else
        materials.push_back(scene.NewMaterial("diffuse", args));
    }
    ASSERT_EQ(c.kept.size(), materials.size());
    for (size_t m = 0; m < materials.size(); m++) {
      const KvPointerArray<KvLight *> *set = scene.GetMaterial(materials[m])->lightSet;
      std::vector<int> got;
      for (long i = 0; i < set->GetSize(); i++)
        for (int k = 0; k < 6; k++)
          if ((*set)[i] == scene.GetLight(lights[k]))
            got.push_back(k);
      EXPECT_EQ(c.kept[m], got) << "material " << m;
    }
  }
}

// Switching n lights on and off holds records of a size linear in n, made
// only when something takes the set, not a new copy of the set at each switch.
TEST(Attributes, SwitchingLightsHoldsRecordsLinearInTheirNumber) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  const long n = 2000;
  std::vector<long> lights;
  for (long i = 0; i < n; i++)
    lights.push_back(scene.NewLight("point", args));
  for (long h : lights)
    scene.LightOn(h);
  long all = scene.NewMaterial("diffuse", args);
  for (long i = 0; i < n; i += 2)
    scene.LightOff(lights[i]);
  long odd = scene.NewMaterial("diffuse", args);
  EXPECT_EQ(n, scene.GetMaterial(all)->lightSet->GetSize());
  ASSERT_EQ(n / 2, scene.GetMaterial(odd)->lightSet->GetSize());
  EXPECT_EQ(scene.GetLight(lights[n - 1]), (*scene.GetMaterial(odd)->lightSet)[n / 2 - 1]);
  long records = 0, held = 0;
  for (KvLightSet *set = scene.GetInternal()->lightSets; set; set = set->next) {
    records++;
    held += set->lights.GetSize();
  }
  EXPECT_LE(records, 3);
  EXPECT_LE(held, 2 * n);
}

TEST(Attributes, ViewMovesEveryRecordAndBack) {
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  KvTransform t;
  t.RotationAroundZ(0.3);
  scene.TransformBegin(t);
  long o = scene.NewObject("sphere", args);
  scene.NewLight("point", args);
  scene.NewLight("point", args);
  scene.AddObject(o);
  scene.AddObject(o);
  EXPECT_EQ(2, scene.GetSceneObjectCount());
  EXPECT_EQ(scene.GetObject(o), scene.GetSceneObject(1));

  KvTransform before = *scene.GetObject(o)->GetLCS();
  KvTransform view;
  view.WorldToCamera(KvVector3(1, 2, 3), KvVector3(0, 1, 0), KvVector3(0, 0, 1));
  xforms = 0;
  scene.GetInternal()->changed = 0;
  scene.ViewBegin(view);
  EXPECT_EQ(1, scene.IsChanged());
  EXPECT_EQ(4, xforms);  // the object twice, each light once
  EXPECT_TRUE(Near(view * before, *scene.GetObject(o)->GetLCS()));
  KvTransform identity;
  identity.Identity();
  EXPECT_TRUE(Near(identity, *scene.GetObject(o)->GetLCS() * *scene.GetObject(o)->GetILCS()));
  scene.GetInternal()->changed = 0;
  scene.ViewEnd();
  EXPECT_EQ(1, scene.IsChanged());
  EXPECT_EQ(8, xforms);
  EXPECT_TRUE(Near(before, *scene.GetObject(o)->GetLCS()));
}
