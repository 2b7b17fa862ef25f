// Channels: id reuse, ADC, transmission stacks, TAGs, the material stack.
#include "scene_fixture.h"

using namespace kvtest;

TEST(Channels, IdsAreReusedLastClosedFirst) {
  KvScene scene(1024);
  KvVector3 white(1, 1, 1);
  EXPECT_EQ(1, scene.ChannelOpen(0, white));
  EXPECT_EQ(2, scene.ChannelOpen(0, white));
  EXPECT_EQ(3, scene.ChannelOpen(0, white));
  scene.PathBegin(2);
  scene.ADCBegin(2, KvVector3(0.5, 0.5, 0.5));
  scene.TransmissionBegin(2, reinterpret_cast<KvMaterial *>(&scene));
  scene.ChannelClose(2);
  scene.ChannelClose(1);
  EXPECT_EQ(1, scene.ChannelOpen(5, white));
  EXPECT_EQ(2, scene.ChannelOpen(7, KvVector3(0.25, -0.5, 0.1)));
  // A reopened id starts afresh.
  EXPECT_EQ(7, scene.PathDepth(2));
  EXPECT_EQ(0.5, scene.GetADCValue(2));
  EXPECT_EQ(nullptr, scene.GetTransmissionOut(2));
  // Ids outside the store resolve to channel 0.
  EXPECT_EQ(-1, scene.PathDepth(1000));
  EXPECT_EQ(-1, scene.PathDepth(-3));
}

TEST(Channels, ADCFollowsTheProductOfWeights) {
  KvScene scene(1024);
  long c = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  scene.ADCBegin(c, KvVector3(0.5, 0.25, -1));
  EXPECT_EQ(1.0, scene.GetADCValue(c));
  scene.ADCBegin(c, KvVector3(0.01, 0.01, 0.01));
  EXPECT_DOUBLE_EQ(0.01, scene.GetADCValue(c));
  EXPECT_TRUE(scene.GetADC(c));
  scene.ADCBegin(c, KvVector3(0.5, 0.5, 0.5));
  EXPECT_DOUBLE_EQ(0.005, scene.GetADCValue(c));
  EXPECT_FALSE(scene.GetADC(c));
  KvVector3 w;
  scene.GetADCValue(c, w);
  EXPECT_DOUBLE_EQ(-0.005, w.z);
  scene.ADCEnd(c);
  EXPECT_DOUBLE_EQ(0.01, scene.GetADCValue(c));
  scene.SetADC(scene.GetADCValue(c));
  EXPECT_TRUE(scene.GetADC(c));
}

TEST(Channels, TransmissionStackCancelsCrossedMaterials) {
  KvScene scene(1024);
  KvMaterial *a = reinterpret_cast<KvMaterial *>(0x10);
  KvMaterial *b = reinterpret_cast<KvMaterial *>(0x20);
  const struct {
    std::vector<KvMaterial *> entries;
    KvMaterial *out;
    KvMaterial *in;
  } cases[] = {
      {{a, b, b}, a, b},      {{a, a}, nullptr, a}, {{a}, a, nullptr},
      {{}, nullptr, nullptr}, {{a, b}, b, a},
  };
  for (const auto &t : cases) {
    long c = scene.ChannelOpen(0, KvVector3(1, 1, 1));
    for (KvMaterial *m : t.entries)
      scene.TransmissionBegin(c, m);
    EXPECT_EQ(t.out, scene.GetTransmissionOut(c));
    EXPECT_EQ(t.in, scene.GetTransmissionIn(c));
    scene.ChannelClose(c);
  }
  long c = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  scene.TransmissionBegin(c, a);
  scene.TransmissionBegin(c, b);
  scene.TransmissionEnd(c);
  EXPECT_EQ(a, scene.GetTransmissionOut(c));
}

TEST(ChannelsDeathTest, FixedStacksReportWhenExceeded) {
  KvScene scene(1024);
  long c = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  EXPECT_EXIT(scene.TransmissionEnd(c), testing::ExitedWithCode(1),
              "KvScene::TransmissionEnd\\(\\)\nstack exceeded");
  EXPECT_EXIT(scene.ADCEnd(c), testing::ExitedWithCode(1), "KvScene::ADCEnd");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 257; i++)
          scene.TransmissionBegin(c, nullptr);
      },
      testing::ExitedWithCode(1), "KvScene::TransmissionBegin");
  EXPECT_EXIT(
      {
        for (int i = 0; i < 256; i++)
          scene.ADCBegin(c, KvVector3(1, 1, 1));
      },
      testing::ExitedWithCode(1), "KvScene::ADCBegin");
  EXPECT_EXIT(scene.GetTAG(c, 0, *new long), testing::ExitedWithCode(1), "KvScene::GetTAG");
}

TEST(Channels, TAGsRegisterByKindAndCoverEveryChannel) {
  KvScene scene(1024);
  long early = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  long x = scene.NewTAG("Pixel-X", 3L, 0);
  long beam = scene.NewTAG("Beam-Depth", 1L, 0);
  EXPECT_EQ(beam, scene.NewTAG("Beam-Depth", 2L, 1));
  long fbeam = scene.NewTAG("Beam-Depth", 0.5, 0);
  EXPECT_EQ(0, fbeam);
  EXPECT_EQ(2, scene.GetIntTAGCount());
  EXPECT_STREQ("Beam-Depth", scene.GetIntTAGName(beam));
  EXPECT_STREQ("Beam-Depth", scene.GetFloatTAGName(fbeam));

  // Channels opened before the registration read the defaults.
  long v = 0;
  EXPECT_EQ(2, scene.GetTAG(early, beam, v));
  double f = 0;
  EXPECT_EQ(0.5, scene.GetTAG(0, fbeam, f));
  scene.SetTAG(early, x, 9L);
  EXPECT_EQ(9, scene.GetTAG(early, x, v));
  scene.ResetTAGs(early);
  EXPECT_EQ(3, scene.GetTAG(early, x, v));

  // The render-field query prepares the scene, whose default interface
  // registers its TAGs again without output: flag Beam-Depth after that.
  scene.Initialize();
  scene.NewTAG("Beam-Depth", 2L, 1);
  KvPrimitiveArray<long> fields(10);
  fields.Add(42);
  scene.GetIntRenderFields(fields);
  ASSERT_EQ(2, fields.GetSize());
  EXPECT_EQ(42, fields[0]);
  EXPECT_EQ(beam, fields[1]);
}

TEST(Channels, DefaultInterfaceRegistersThePathTAGs) {
  KvScene scene(1024);
  scene.GetInterface(0L)->Init();
  EXPECT_EQ(4, scene.GetIntTAGCount());
  EXPECT_EQ(10, scene.GetFloatTAGCount());
  EXPECT_STREQ("Pixel-D", scene.GetFloatTAGName(5));
  double d = 0;
  EXPECT_EQ(1.0, scene.GetTAG(0, 5, d));
}

TEST(Channels, MaterialStackGrowsInSixteens) {
  KvMaterialStack stack;
  const long sizes[] = {1, 2, 16, 17};
  const long capacities[] = {1, 16, 32, 32};
  for (int i = 0; i < 4; i++) {
    stack.SetSize(sizes[i]);
    EXPECT_EQ(sizes[i], stack.GetSize());
    EXPECT_EQ(capacities[i], stack.GetCapacity());
  }
  stack[16] = reinterpret_cast<KvMaterial *>(0x10);
  stack.Add(nullptr);
  EXPECT_EQ(18, stack.GetSize());
  EXPECT_EQ(reinterpret_cast<KvMaterial *>(0x10), stack[16]);
}

TEST(Channels, ReopenedChannelStartsFromTheTAGDefaults) {
  KvScene scene(1024);
  long x = scene.NewTAG("Pixel-X", 3L, 0);
  long g = scene.NewTAG("Glow", 0.25, 0);
  long c = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  scene.SetTAG(c, x, 9L);
  scene.SetTAG(c, g, 4.0);
  scene.ChannelClose(c);
  // The closed id comes back with the values of a new channel.
  ASSERT_EQ(c, scene.ChannelOpen(2, KvVector3(1, 1, 1)));
  long v = 0;
  double f = 0;
  EXPECT_EQ(3, scene.GetTAG(c, x, v));
  EXPECT_EQ(0.25, scene.GetTAG(c, g, f));
  EXPECT_EQ(2, scene.PathDepth(c));
  // A TAG registered while the channel was closed is covered as well.
  scene.ChannelClose(c);
  long y = scene.NewTAG("Pixel-Y", 5L, 0);
  ASSERT_EQ(c, scene.ChannelOpen(0, KvVector3(1, 1, 1)));
  EXPECT_EQ(5, scene.GetTAG(c, y, v));
  EXPECT_EQ(3, scene.GetTAG(c, x, v));
}

TEST(Channels, ReopenedChannelTakesADefaultChangedWhileItWasClosed) {
  KvScene scene(1024);
  long x = scene.NewTAG("Pixel-X", 3L, 0);
  long g = scene.NewTAG("Glow", 0.25, 0);
  long c = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  long v = 0;
  double f = 0;
  // Untouched values, then values just reset: both still the defaults when
  // a registration changes them.
  for (int reset = 0; reset < 2; ++reset) {
    if (reset)
      scene.ResetTAGs(c);
    scene.ChannelClose(c);
    scene.NewTAG("Pixel-X", 10L + reset, 0);
    scene.NewTAG("Glow", 0.5 + reset, 0);
    ASSERT_EQ(c, scene.ChannelOpen(0, KvVector3(1, 1, 1)));
    EXPECT_EQ(10 + reset, scene.GetTAG(c, x, v));
    EXPECT_EQ(0.5 + reset, scene.GetTAG(c, g, f));
  }
}

TEST(Channels, EveryIdOfAGrownStoreFindsItsOwnRecord) {
  KvScene scene(1024);
  long g = scene.NewTAG("Glow", 0.25, 0);
  std::vector<long> ids;
  for (long i = 0; i < 40; ++i)
    ids.push_back(scene.ChannelOpen(i, KvVector3(1, 1, 1)));
  for (long i = 0; i < 40; ++i) {
    ASSERT_EQ(i + 1, ids[i]);
    scene.SetTAG(ids[i], g, 1.0 + i);
  }
  double f = 0;
  for (long i = 0; i < 40; ++i) {
    EXPECT_EQ(i, scene.PathDepth(ids[i]));
    EXPECT_EQ(1.0 + i, scene.GetTAG(ids[i], g, f));
  }
  EXPECT_EQ(-1, scene.PathDepth(41));
}

// ResetTAGsSetting against the steps it stands for (ResetTAGs and two
// SetTAGs), on two channels given the same writes in between: every value
// must agree after each call, whether the call finds the channel as it left
// it or not.
TEST(Channels, ResetTAGsSettingEqualsTheResetAndTheTwoWrites) {
  KvScene scene(1024);
  long x = scene.NewTAG("Pixel-X", 3L, 0);
  long r = scene.NewTAG("Pixel-R", 0.0, 0);
  long d = scene.NewTAG("Pixel-D", 1.0, 0);
  long g = scene.NewTAG("Glow", 0.25, 0);
  long a = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  long b = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  double value = 0.5;
  auto call = [&](const char *step, long tagA, long tagB) {
    scene.ResetTAGsSetting(a, tagA, value, tagB, value + 1);
    scene.ResetTAGs(b);
    scene.SetTAG(b, tagA, value);
    scene.SetTAG(b, tagB, value + 1);
    value += 2;
    long vi = 0, wi = 0;
    double vf = 0, wf = 0;
    for (long t = 0; t < scene.GetIntTAGCount(); ++t)
      EXPECT_EQ(scene.GetTAG(a, t, vi), scene.GetTAG(b, t, wi)) << step << ", int TAG " << t;
    for (long t = 0; t < scene.GetFloatTAGCount(); ++t)
      EXPECT_EQ(scene.GetTAG(a, t, vf), scene.GetTAG(b, t, wf)) << step << ", float TAG " << t;
  };
  auto onBoth = [&](auto write) {
    write(a);
    write(b);
  };

  call("first call", r, d);
  call("nothing written since", r, d);
  onBoth([&](long c) { scene.SetTAG(c, g, 7.0); });
  call("another float TAG written", r, d);
  onBoth([&](long c) { scene.SetTAG(c, x, 9L); });
  call("an int TAG written", r, d);
  onBoth([&](long c) { scene.SetTAG(c, r, 0.0); });
  call("one of the two written", r, d);
  call("another pair", g, d);
  call("the pair before", r, d);
  onBoth([&](long c) { scene.SetTAG(c, r, 4.0); });
  call("one of the two written, then another pair", g, d);
  call("the pair before again", r, d);
  onBoth([&](long c) { scene.SetTAG(c, d, 8.0); });
  onBoth([&](long c) { scene.ResetTAGs(c); });
  call("one of the two written, then a plain reset", g, r);
  scene.NewTAG("Glow", 0.75, 0);
  call("a default changed", r, d);
  long y = scene.NewTAG("Pixel-Y", 5L, 0);
  call("a TAG registered", r, d);
  onBoth([&](long c) { scene.SetTAG(c, y, 6L); });
  call("the new TAG written", r, d);
  onBoth([&](long c) {
    scene.ChannelClose(c);
    ASSERT_EQ(c, scene.ChannelOpen(0, KvVector3(1, 1, 1)));
  });
  call("reopened", r, d);
  call("the same TAG twice", d, d);
  // More TAGs than the inline copy takes.
  for (int k = 0; k < 20; ++k)
    scene.NewTAG(("Extra-" + std::to_string(k)).c_str(), 0.5 * k, 0);
  call("many TAGs", r, d);
  call("many TAGs, nothing written since", r, d);
  onBoth([&](long c) { scene.SetTAG(c, scene.GetFloatTAGCount() - 1, -3.0); });
  call("many TAGs, the last written", r, d);
}

TEST(ChannelsDeathTest, ResetTAGsSettingReportsAnUnregisteredTAG) {
  KvScene scene(1024);
  long r = scene.NewTAG("Pixel-R", 0.0, 0);
  long c = scene.ChannelOpen(0, KvVector3(1, 1, 1));
  scene.ResetTAGsSetting(c, r, 1.0, r, 2.0);
  EXPECT_EXIT(scene.ResetTAGsSetting(c, r, 1.0, 7, 2.0), testing::ExitedWithCode(1),
              "KvScene::SetTAG\\(\\)\nbad TAG 7");
}
