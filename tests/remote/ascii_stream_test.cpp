// Text scene stream: what the proxy writes, how the server replays it on a
// proxy or a scene, and how it refuses damaged streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/arg_list.h"
#include "foundation/file_stream.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "scene/scene_proxy.h"
#include "tests/remote/memory_streams.h"
#include "tests/support/temp_files.h"

namespace {

KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

std::vector<std::string> ReplayOnRecorder(const std::string &text, long first = 5) {
  StringIA in(text);
  RecordingProxy target(first);
  KvASCIIServer(&in, &target);
  return target.calls;
}

TEST(AsciiSceneProxy, WritesEachMessageAsNamedLinesAndValues) {
  StringOA out;
  {
    KvASCIISceneProxy proxy(&out);
    EXPECT_EQ(proxy.NewObject((char *)"sphere", Args({"radius", 2.0})), 0);
    EXPECT_EQ(proxy.NewObject((char *)"box", KvArgList()), 1);
    EXPECT_EQ(proxy.NewMaterial((char *)"matte", KvArgList()), 0);
    EXPECT_EQ(proxy.NewTexture((char *)"wood.kvt"), 0);
    EXPECT_EQ(proxy.NewInterface((char *)"default", KvArgList()), 0);
    proxy.AddObject(-1);
    proxy.LightBegin();
    proxy.Render(0, 320, 240, 0, 0, 1, 1);
  }
  EXPECT_EQ(out.text,
            "Begin\n\n"
            "NewObject\nsphere\n2\nstring radius\nfloat 2\n\n"
            "NewObject\nbox\n0\n\n"
            "NewMaterial\nmatte\n0\n\n"
            "NewTexture\nwood.kvt\n\n"
            "NewInterface\ndefault\n0\n\n"
            "AddObject -1\n\n"
            "LightBegin\n\n"
            "Render 0 320 240 0 0 1 1\n\n"
            "End\n\n");
}

TEST(AsciiServer, TranslatesStreamHandlesToTargetHandles) {
  auto calls = ReplayOnRecorder(
      "Begin NewLight point 0 NewLight\nspot 4 string a int 2147483647 string b int -2147483648\n\n"
      "LightOn 0 LightOff 1 NewCamera pinhole 0 NewMaterial m 0 MaterialBegin 0 MaterialEnd "
      "NewObject sphere 0 AddObject 0 NewImager i 0 ImagerBegin 0 NewInterior fog 0 "
      "InteriorBegin 0 NewTexture t.kvt NewPattern p 0 NewTrimmer r 0 "
      "Render 0 320 240 0.25 0 1 0.5 End");
  std::vector<std::string> expected = {"NewLight point -> 505",
                                       "NewLight spot string a int 2147483647 string b int -2147483648 -> 506",
                                       "LightOn 505",
                                       "LightOff 506",
                                       "NewCamera pinhole -> 105",
                                       "NewMaterial m -> 605",
                                       "MaterialBegin 605",
                                       "MaterialEnd",
                                       "NewObject sphere -> 705",
                                       "AddObject 705",
                                       "NewImager i -> 205",
                                       "ImagerBegin 205",
                                       "NewInterior fog -> 405",
                                       "InteriorBegin 405",
                                       "NewTexture t.kvt -> 905",
                                       "NewPattern p -> 805",
                                       "NewTrimmer r -> 1005",
                                       "Render 105 320 240 0.25 0 1 0.5"};
  EXPECT_EQ(calls, expected);
  // Begin and End alone call nothing; two replays start with empty tables.
  EXPECT_TRUE(ReplayOnRecorder(" Begin\n\n\tEnd ").empty());
  RecordingProxy target;
  for (int i = 0; i < 2; ++i) {
    StringIA in("Begin NewObject a 0 AddObject 0 End");
    KvASCIIServer(&in, &target);
  }
  EXPECT_EQ(target.calls[1], "AddObject 705");
  EXPECT_EQ(target.calls[3], "AddObject 706");
}

TEST(AsciiServer, ReplayOnTextProxyGivesTheSameText) {
  StringOA first;
  {
    KvASCIISceneProxy proxy(&first);
    KvTransform t;
    for (int i = 0; i < 16; ++i)
      t.m[i] = (i + 1) / 3.0;
    KvArgList nested = Args({1L, "two words", KvVector3(1, 2, 3)});
    const double values[] = {0.1, 1e-7, -2};
    proxy.NewCamera((char *)"pinhole", KvArgList());
    proxy.NewMaterial((char *)"standard",
                      Args({"name", "", "list", nested, "f", KvArgType(3, values)}));
    proxy.NewLight((char *)"point", Args({"m", KvMatrix2()}));
    proxy.LightOn(0);
    proxy.TransformBegin(t);
    proxy.TransformEnd();
    proxy.NewTexture((char *)"a.tga");
    proxy.Radiosity();
    proxy.Render(0, 64, 48, 0.1, 0.2, 0.3, 1.0 / 3);
  }
  StringOA second;
  {
    KvASCIISceneProxy proxy(&second);
    StringIA in(first.text);
    KvASCIIServer(&in, &proxy);
  }
  EXPECT_EQ(second.text, first.text);
  // Reals carry every digit they need, and no more.
  EXPECT_NE(first.text.find("0.3333333333333333 0.6666666666666666 1 1.3333333333333333"),
            std::string::npos);
  EXPECT_NE(first.text.find("float-array 3 0.1 1e-07 -2"), std::string::npos);
}

TEST(AsciiServer, ReadsThroughWithoutExecutingAndStopsAtEnd) {
  // Unknown types and handles never created pass unnoticed when nothing runs.
  StringIA in(
      "Begin NewObject no-such-type 2 int 1 list 1 string x AddObject 7 "
      "TransformBegin 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 Render 3 1 1 0 0 1 1 End tail");
  KvASCIIServer(&in, (unsigned char)0);
  std::string rest;
  EXPECT_EQ(in.ReadWord(rest, 100), 4);
  EXPECT_EQ(rest, "tail");
}

TEST(AsciiServer, ExecutesOnANewSceneOfItsOwn) {
  // A file written by the proxy replays on a real scene.
  std::string name = "ascii_scene.txt";
  {
    KvFileIOAStream out(name.c_str(), "w");
    KvASCIISceneProxy proxy(&out);
    KvTransform t;
    t.m[0] = t.m[5] = t.m[10] = t.m[15] = 1;
    proxy.TransformBegin(t);
    proxy.LightBegin();
    proxy.LightEnd();
    proxy.TransformEnd();
  }
  {
    KvFileIOAStream in(name.c_str(), "r");
    KvASCIIServer(&in, (unsigned char)1);
  }
  // Failures inside the replayed calls are the scene's own.
  StringIA unknown("Begin NewObject no-such-type 0 End");
  EXPECT_EXIT(KvASCIIServer(&unknown, (unsigned char)1), testing::ExitedWithCode(1),
              "unknown type \"no-such-type\"");
  StringIA pop("Begin MaterialEnd End");
  EXPECT_EXIT(KvASCIIServer(&pop, (unsigned char)1), testing::ExitedWithCode(1), "stack exceeded");
  // A transform the scene cannot carry its elements by is refused, alone
  // or composed with the current one.
  const std::string identity = " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
  const std::string huge = " 1e300 0 0 0 0 1e300 0 0 0 0 1e300 0 0 0 0 1";
  struct Refused {
    std::string transforms;
    const char *message;
  } refused[] = {
      {" 1 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1", "transform is singular and has no inverse"},
      {" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "transform is singular and has no inverse"},
      {huge + " TransformBegin" + huge, "transform is not finite"},
  };
  for (const Refused &r : refused) {
    StringIA in("Begin TransformBegin" + r.transforms + " NewObject sphere 0 End");
    EXPECT_EXIT(KvASCIIServer(&in, (unsigned char)1), testing::ExitedWithCode(1), r.message)
        << r.transforms;
  }
  StringIA fine("Begin TransformBegin" + identity + " TransformBegin" + huge + " End");
  EXPECT_EXIT(
      {
        KvASCIIServer(&fine, (unsigned char)1);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  std::remove(name.c_str());
}

// Five balls 1.1 apart a million units from the origin, lit and seen from
// there, rendered into `file`.
void FarBalls(KvSceneProxy &p, const std::string &file) {
  const double x = 1e6;
  long light = p.NewLight((char *)"point", Args({"position", KvVector3(x + 2.2, -10, 10)}));
  p.LightOn(light);
  long saver = p.NewImager((char *)"saver", Args({"file", file.c_str()}));
  p.ImagerBegin(saver);
  long camera = p.NewCamera(
      (char *)"pinhole", Args({"eye", KvVector3(x + 2.2, -20, 0), "aim", KvVector3(x + 2.2, 0, 0)}));
  p.ImagerEnd();
  p.MaterialBegin(p.NewMaterial((char *)"standard", KvArgList()));
  for (int i = 0; i < 5; ++i) {
    KvTransform t;
    p.TransformBegin(t.Translation(KvVector3(x + 1.1 * i, 0, 0)));
    p.AddObject(p.NewObject((char *)"sphere", Args({"radius", 0.5})));
    p.TransformEnd();
  }
  p.MaterialEnd();
  p.Render(camera, 48, 16, 0, 0, 1, 1);
}

TEST(AsciiServer, FarGeometryReplaysAsBuilt) {
  const std::string direct = kvtest::TempPath("far_balls_", "direct.kvt");
  const std::string replayed = kvtest::TempPath("far_balls_", "replayed.kvt");
  {
    KvLocalSceneProxy scene(10240);
    FarBalls(scene, direct);
  }
  StringOA text;
  {
    KvASCIISceneProxy proxy(&text);
    FarBalls(proxy, replayed);
  }
  StringIA in(text.text);
  KvASCIIServer(&in, (unsigned char)1);
  const std::string a = kvtest::Contents(direct), b = kvtest::Contents(replayed);
  ASSERT_GT(a.size(), 48u * 16u);
  EXPECT_TRUE(a == b) << "the replayed picture differs";
  std::remove(direct.c_str());
  std::remove(replayed.c_str());
}

TEST(AsciiServer, RefusesDamagedStreams) {
  std::string longWord(300, 'w');
  struct Case {
    std::string text;
    const char *message;
  } cases[] = {
      {"", "wrong starting message"},
      {"begin End", "wrong starting message"},
      {"End", "wrong starting message"},
      {"Begin begin End", "unrecognized message: begin"},
      {"Begin NewObject a 0 Begin End", "unrecognized message: Begin"},
      {"Begin " + longWord, "unrecognized message: w{200}"},
      {"Begin NewObject sphere 2 string radius", "end of stream"},
      {"Begin LightOn", "end of stream"},
      {"Begin NewObject a 0", "end of stream"},
      {"Begin LightOn one End", "malformed number \"one\""},
      {"Begin Render 0 1 1 0 0 1 x End", "malformed number"},
      {"Begin LightOn 4294967296 End", "malformed number"},
      {"Begin NewObject a -1 End", "invalid argument count -1"},
      {"Begin NewObject a 1048577 End", "invalid argument count 1048577"},
      {"Begin NewObject " + std::string(4096, 'w') + " 0 End",
       "name of 4096 bytes is longer than 4095"},
      {"Begin NewObject a 1 string " + std::string(4096, 's') + " End",
       "string value of 4096 bytes is longer than 4095"},
      {"Begin NewObject a 1 string " + std::string(17000, 's') + " End", "word longer than"},
      // A malformed value refuses its list, naming the parameter.
      {"Begin NewObject sphere 2 string radius int 4294967295 End",
       "malformed value \"4294967295\" for \"radius\" parameter"},
      {"Begin NewImager saver 4 string file string a.kvt string imager int 1e19 End",
       "malformed value \"1e19\" for \"imager\" parameter"},
      {"Begin NewObject a 1 int 0x10 End", "malformed value \"0x10\" at 0 in the parameter list"},
      {"Begin NewObject a 2 string ramp list 2 int 1 int -2147483649 End",
       "malformed value \"-2147483649\" for \"ramp\" parameter"},
      {"Begin NewObject a 3 string points int-array 3 1 x 2 End",
       "malformed value \"x\" for \"points\" parameter"},
      {"Begin NewObject a 2 string file string \"open End",
       "malformed value \"\"open\" for \"file\" parameter"},
      {"Begin NewLight a 0 LightOn 1 End", "light handle 1 was not created"},
      {"Begin AddObject -1 End", "object handle -1 was not created"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    StringIA in(c.text);
    RecordingProxy target;
    EXPECT_EXIT(KvASCIIServer(&in, &target), testing::ExitedWithCode(1),
                std::string("KvASCIIServer\n.*") + c.message);
  }
  // Nested lists declaring huge counts that the stream never backs.
  std::string deep = "Begin NewObject a 1 ";
  for (int i = 0; i < 64; ++i)
    deep += "list 65536 ";
  EXPECT_EXIT(
      {
        LimitMemory();
        StringIA in(deep);
        KvASCIIServer(&in, (unsigned char)0);
      },
      testing::ExitedWithCode(1), "end of stream");
  StringIA bad("Begin bogus End");
  EXPECT_EXIT(KvASCIIServer(&bad, (unsigned char)0), testing::ExitedWithCode(1),
              "unrecognized message: bogus");
}

}  // namespace
