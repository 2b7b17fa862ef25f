// Binary scene stream: the exact bytes the proxy writes, replay on a proxy or
// a scene, byte-identical round trips and refusal of damaged streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/arg_list.h"
#include "foundation/file_stream.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "remote/binary_scene_proxy.h"
#include "remote/binary_server.h"
#include "tests/remote/memory_streams.h"

namespace {

using Bytes = std::vector<uint8_t>;

KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

Bytes Stream(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words)
    Put32(b, w);
  return b;
}

Bytes Cat(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(BinarySceneProxy, WritesTheExactBytes) {
  BytesOB out;
  { KvBinarySceneProxy proxy(&out); }
  EXPECT_EQ(out.bytes, Stream({0, 1}));

  BytesOB sphere;
  {
    KvBinarySceneProxy proxy(&sphere);
    EXPECT_EQ(proxy.NewObject((char *)"sphere", Args({"radius", 2.0})), 0);
    EXPECT_EQ(proxy.NewObject((char *)"sphere", KvArgList()), 1);
    EXPECT_EQ(proxy.NewLight((char *)"", KvArgList()), 0);
    EXPECT_EQ(proxy.NewTexture((char *)"t"), 0);
    EXPECT_EQ(proxy.NewInterface((char *)"default", KvArgList()), 0);
  }
  Bytes expected = Stream({0, 8});
  PutName(expected, "sphere");
  Put32(expected, 2), Put32(expected, 3), PutName(expected, "radius"), Put32(expected, 4);
  for (uint8_t b : {0, 0, 0, 0, 0, 0, 0, 0x40})
    expected.push_back(b);
  EXPECT_EQ(expected.size(), 4u + 44u);
  expected = Cat(expected, Stream({8}));
  PutName(expected, "sphere");
  expected = Cat(expected, Stream({0, 6, 0, 0, 10}));  // empty light name: length 0
  PutName(expected, "t");                              // a texture has no count
  expected = Cat(expected, Stream({4}));
  PutName(expected, "default");
  expected = Cat(expected, Stream({0, 1}));
  EXPECT_EQ(sphere.bytes, expected);
}

TEST(BinarySceneProxy, MessageSizesAndRefusals) {
  struct Size {
    const char *what;
    void (*call)(KvBinarySceneProxy &);
    size_t bytes;
  } sizes[] = {
      {"TransformBegin", [](KvBinarySceneProxy &p) { p.TransformBegin(KvTransform()); }, 132},
      {"Render", [](KvBinarySceneProxy &p) { p.Render(0, 1, 1, 0, 0, 1, 1); }, 48},
      {"LightOn", [](KvBinarySceneProxy &p) { p.LightOn(-1); }, 8},
      {"AddObject", [](KvBinarySceneProxy &p) { p.AddObject(99); }, 8},
      {"Radiosity", [](KvBinarySceneProxy &p) { p.Radiosity(); }, 4},
      {"MaterialEnd", [](KvBinarySceneProxy &p) { p.MaterialEnd(); }, 4},
  };
  for (const Size &s : sizes) {
    BytesOB out;
    KvBinarySceneProxy proxy(&out);
    size_t before = out.bytes.size();
    s.call(proxy);
    EXPECT_EQ(out.bytes.size() - before, s.bytes) << s.what;
  }
  BytesOB out;
  KvBinarySceneProxy proxy(&out);
  EXPECT_EXIT(proxy.AddObject(1L << 40), testing::ExitedWithCode(1), "does not fit 32 bits");
  EXPECT_EXIT(proxy.Render(0, 1L << 33, 1, 0, 0, 1, 1), testing::ExitedWithCode(1),
              "does not fit 32 bits");
}

// A stream covering every message, built through the proxy.
Bytes EveryMessage() {
  BytesOB out;
  {
    KvBinarySceneProxy p(&out);
    KvTransform t;
    for (int i = 0; i < 16; ++i)
      t.m[i] = i - 0.1;
    const long ints[] = {1, -2, 3};
    KvArgList nested = Args({"inner", Args({KvArgType(3, ints)}), KvVector4(1, 2, 3, 4)});
    p.NewCamera((char *)"pinhole", Args({"fov", 45.0, "list", nested}));
    p.NewImager((char *)"saver", Args({"file", "out.kvt"}));
    p.NewInterface((char *)"default", KvArgList());
    p.NewInterior((char *)"fog", Args({"m", KvMatrix4(), "t", t}));
    p.NewLight((char *)"point", KvArgList());
    p.NewMaterial((char *)"", Args({KvArgType(), ""}));
    p.NewObject((char *)"sphere", Args({"radius", 2.0}));
    p.NewPattern((char *)"marble", KvArgList());
    p.NewTexture((char *)"wood.kvt");
    p.NewTrimmer((char *)"nurbs-loop", KvArgList());
    p.ImagerBegin(0), p.ImagerEnd(), p.InteriorBegin(0), p.InteriorEnd();
    p.LightOn(0), p.LightOff(0), p.LightBegin(), p.LightEnd();
    p.MaterialBegin(0), p.MaterialEnd(), p.AddObject(0);
    p.TransformBegin(t), p.TransformEnd(), p.Radiosity();
    p.Render(0, 640, 480, 0.125, 0, 1, 0.75);
  }
  return out.bytes;
}

TEST(BinaryServer, ReplayOnBinaryProxyIsByteIdentical) {
  Bytes original = EveryMessage();
  BytesOB copy;
  {
    KvBinarySceneProxy proxy(&copy);
    BytesIB in(original);
    KvBinaryServer(&in, &proxy);
  }
  EXPECT_EQ(copy.bytes, original);
}

TEST(BinaryServer, TranslatesHandlesAndPassesNamesAndValues) {
  BytesIB in(EveryMessage());
  RecordingProxy target(0);
  KvBinaryServer(&in, &target);
  std::vector<std::string> tail(target.calls.begin() + 10, target.calls.end());
  std::vector<std::string> expected = {
      "ImagerBegin 200",
      "ImagerEnd",
      "InteriorBegin 400",
      "InteriorEnd",
      "LightOn 500",
      "LightOff 500",
      "LightBegin",
      "LightEnd",
      "MaterialBegin 600",
      "MaterialEnd",
      "AddObject 700",
      "TransformBegin -0.1 0.9 1.9 2.9 3.9 4.9 5.9 6.9 7.9 8.9 9.9 10.9 11.9 12.9 13.9 14.9",
      "TransformEnd",
      "Radiosity",
      "Render 100 640 480 0.125 0 1 0.75"};
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(target.calls[5], "NewMaterial  none  string \"\" -> 600");  // empty name, empty string
  EXPECT_EQ(target.calls[8], "NewTexture wood.kvt -> 900");
}

TEST(BinaryServer, TextAndBinaryCarryTheSameMessages) {
  // binary -> text proxy -> text server -> binary proxy gives the bytes back
  // (names and strings here are single words, so the text form holds them).
  BytesOB bytes;
  {
    KvBinarySceneProxy p(&bytes);
    p.NewLight((char *)"point", Args({"energy", 1.5, "ids", Args({1L, 2L})}));
    p.LightOn(0);
    p.NewCamera((char *)"pinhole", KvArgList());
    p.Render(0, 32, 16, 0, 0, 1, 1);
  }
  StringOA text;
  {
    KvASCIISceneProxy p(&text);
    BytesIB in(bytes.bytes);
    KvBinaryServer(&in, &p);
  }
  BytesOB again;
  {
    KvBinarySceneProxy p(&again);
    StringIA in(text.text);
    KvASCIIServer(&in, &p);
  }
  EXPECT_EQ(again.bytes, bytes.bytes);
}

// A byte stream that ends the process with status 3 at any write once it
// is armed: a refused message must end it with its own fault first.
struct ArmedOB : KvOBStream {
  bool armed = false;
  void Write(int, const void *) override {
    if (armed)
      std::_Exit(3);
  }
};
struct ArmedOA : StringOA {
  bool armed = false;
  void Write(char c) override { Check(), StringOA::Write(c); }
  void Write(long v) override { Check(), StringOA::Write(v); }
  void Write(double v) override { Check(), StringOA::Write(v); }
  void Write(const char *t) override { Check(), StringOA::Write(t); }
  void Check() {
    if (armed)
      std::_Exit(3);
  }
};

// Names and strings, with blanks, quotes and UTF-8, up to the longest path
// the system opens, pass through both forms whole; past it, and an integer
// past 32 bits, both writers refuse the message before writing any of it,
// naming the element, the parameter and the limit.
TEST(SceneStreams, BothFormsCarryTheSameNamesAndStrings) {
  std::string path(4095, 'p');
  path.replace(0, 12, "/my scenes/\\");
  path.replace(2000, 8, " \"q\" \303\251 ");
  for (const std::string &name : {std::string("sp here_checker.tga"), std::string(),
                                   std::string("\"quoted\""), std::string("a\tb\nc"), path}) {
    SCOPED_TRACE(name.substr(0, 40));
    auto scene = [&](KvSceneProxy &p) {
      std::string copy = name;
      p.NewTexture(&copy[0]);
      p.NewImager(&copy[0], Args({"file", name.c_str(), "ids", Args({name.c_str()})}));
    };
    BytesOB bytes;
    StringOA text;
    {
      KvBinarySceneProxy b(&bytes);
      scene(b);
      KvASCIISceneProxy t(&text);
      scene(t);
    }
    RecordingProxy direct, fromBytes, fromText;
    scene(direct);
    BytesIB in(bytes.bytes);
    KvBinaryServer(&in, &fromBytes);
    StringIA textIn(text.text);
    KvASCIIServer(&textIn, &fromText);
    EXPECT_EQ(fromBytes.calls, direct.calls);
    EXPECT_EQ(fromText.calls, direct.calls);
  }

  std::string tooLong(4096, 'n');
  const struct {
    const char *what;
    void (*call)(KvSceneProxy &, std::string &);
    const char *message;
  } refused[] = {
      {"long texture name", [](KvSceneProxy &p, std::string &n) { p.NewTexture(&n[0]); },
       "NewTexture\\(\\)\n.*name of 4096 bytes is longer than 4095"},
      {"long type name", [](KvSceneProxy &p, std::string &n) { p.NewObject(&n[0], KvArgList()); },
       "NewObject\\(\\)\n.*name of 4096 bytes is longer than 4095"},
      {"long string",
       [](KvSceneProxy &p, std::string &n) {
         p.NewImager((char *)"saver", Args({"imager", 0L, "file", n.c_str()}));
       },
       "\"saver\" element, \"file\" parameter: string value of 4096 bytes is longer than 4095"},
      {"integer past 32 bits",
       [](KvSceneProxy &p, std::string &) {
         const long huge[] = {1, 1L << 40};
         p.NewObject((char *)"mesh", Args({"indices", Args({KvArgType(2L, huge)})}));
       },
       "\"mesh\" element, \"indices\" parameter: integer 1099511627776 does not fit 32 bits"},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.what);
    ArmedOB bytes;
    KvBinarySceneProxy b(&bytes);
    bytes.armed = true;
    EXPECT_EXIT(r.call(b, tooLong), testing::ExitedWithCode(1), r.message);
    ArmedOA text;
    KvASCIISceneProxy t(&text);
    text.armed = true;
    EXPECT_EXIT(r.call(t, tooLong), testing::ExitedWithCode(1), r.message);
    bytes.armed = text.armed = false;
  }
}

TEST(BinaryServer, ExecutesFromAFileAndReadsThroughWithoutExecuting) {
  std::string name = "binary_scene.bin";
  {
    KvFileIOBStream out(name.c_str(), "wb");
    KvBinarySceneProxy proxy(&out);
    proxy.LightBegin();
    proxy.TransformBegin(KvTransform().Identity());
    proxy.TransformEnd();
    proxy.LightEnd();
  }
  {
    KvFileIOBStream in(name.c_str(), "rb");
    KvBinaryServer(&in, (unsigned char)1);
  }
  // Nothing runs with the flag zero, so unknown types and handles pass.
  Bytes unknown = Stream({0, 8});
  PutName(unknown, "no-such-type");
  unknown = Cat(unknown, Stream({0, 22, 5, 1, 99}));
  BytesIB in(unknown);
  KvBinaryServer(&in, (unsigned char)0);
  EXPECT_EQ(in.pos, unknown.size() - 4);  // nothing after End is read
  BytesIB executed(unknown);
  EXPECT_EXIT(KvBinaryServer(&executed, (unsigned char)1), testing::ExitedWithCode(1),
              "unknown type \"no-such-type\"");
  {
    KvFileIOBStream out(name.c_str(), "wb");
    KvBinarySceneProxy proxy(&out);
    proxy.NewObject((char *)"sphere", KvArgList());
  }
  // A truncated file is reported by the file stream.
  std::FILE *f = std::fopen(name.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ftruncate(fileno(f), 10), 0);
  std::fclose(f);
  KvFileIOBStream truncated(name.c_str(), "rb");
  EXPECT_EXIT(KvBinaryServer(&truncated, (unsigned char)0), testing::ExitedWithCode(1),
              "KvFileIOBStream::Read\n.*reading error");
  std::remove(name.c_str());
}

TEST(BinaryServer, RefusesDamagedStreams) {
  Bytes longName = Stream({0, 8});
  PutName(longName, std::string(4096, 'n'));
  Bytes longString = Stream({0, 8});
  PutName(longString, "a");
  longString = Cat(longString, Stream({1, 3, 4096}));
  longString.resize(longString.size() + 4096, 's');
  struct Case {
    const char *what;
    Bytes bytes;
    const char *message;
  } cases[] = {
      {"empty stream", {}, "reading error"},
      {"End first", Stream({1}), "KvBinaryServer\n.*wrong starting message"},
      {"unknown first", Stream({77, 1}), "wrong starting message"},
      {"second Begin", Stream({0, 0, 1}), "KvBinaryServer\n.*unrecognized message"},
      {"code 27", Stream({0, 27, 1}), "unrecognized message"},
      {"code -1", Stream({0, -1, 1}), "unrecognized message"},
      {"truncated", Stream({0, 8, 6}), "reading error"},
      {"negative name length", Stream({0, 8, -1, 0, 1}), "invalid name length -1"},
      {"name too long", longName, "invalid name length 4096"},
      {"negative count", Stream({0, 9, 0, -1, 1}), "invalid argument count -1"},
      {"count over the cap", Stream({0, 9, 0, 1048577, 1}), "invalid argument count 1048577"},
      {"string too long", longString, "string value of 4096 bytes is longer than 4095"},
      {"handle never created", Stream({0, 20, 0, 1}), "material handle 0 was not created"},
      {"handle past the table", Stream({0, 2, 0, 0, 26, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
       "camera handle 1 was not created"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    BytesIB in(c.bytes);
    RecordingProxy target;
    EXPECT_EXIT(KvBinaryServer(&in, &target), testing::ExitedWithCode(1), c.message);
  }
  // Nested lists declaring huge counts that the stream never backs.
  Bytes deep = Stream({0, 8});
  PutName(deep, "a");
  Put32(deep, 1);
  for (int i = 0; i < 64; ++i)
    deep = Cat(deep, Stream({1, 65536}));
  EXPECT_EXIT(
      {
        LimitMemory();
        BytesIB in(deep);
        KvBinaryServer(&in, (unsigned char)0);
      },
      testing::ExitedWithCode(1), "reading error");
  BytesIB bad(Stream({0, 27, 1}));
  EXPECT_EXIT(KvBinaryServer(&bad, (unsigned char)1), testing::ExitedWithCode(1),
              "unrecognized message");
}

}  // namespace
