// Text scene streams between programs in different locales: a stream
// recorded by a program that set a comma-decimal locale replays in a
// program in the C locale, and the reverse, with the same bytes and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/file_stream.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "tests/remote/memory_streams.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_files.h"

namespace {

KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

// A scene with a fraction in every place the text form carries a real:
// float parameters, each math kind, float and vector arrays, a list, the
// transform and the render window.
void Record(const std::string &path) {
  KvFileIOAStream out(path.c_str(), "w");
  KvASCIISceneProxy proxy(&out);
  const double floats[] = {0.8, -2.5e-7, 1234.5};
  const KvVector3 points[] = {KvVector3(0.5, -1.25, 3e10), KvVector3(1e-3, 0.1, -0.75)};
  KvMatrix2 m2;
  KvMatrix3 m3;
  KvMatrix4 m4;
  KvTransform t;
  for (int i = 0; i < 4; ++i)
    m2.m[i] = 0.25 * i;
  for (int i = 0; i < 9; ++i)
    m3.m[i] = 0.5 + i;
  for (int i = 0; i < 16; ++i)
    m4.m[i] = t.m[i] = (i + 1) / 3.0;
  long camera = proxy.NewCamera((char *)"pinhole", Args({"fov", 0.75}));
  proxy.NewMaterial((char *)"standard",
                    Args({"kc", 0.8, "color", KvVector3(0.25, 0.5, 0.75), "uv", KvVector2(1.5, -0.5),
                          "rgba", KvVector4(0.1, 0.2, 0.3, 0.4), "m2", m2,
                          "m3", m3, "m4", m4, "f", KvArgType(3, floats), "p",
                          KvArgType(2, points), "list", Args({2.75, KvVector2(0.125, 9.5)})}));
  proxy.TransformBegin(t);
  proxy.TransformEnd();
  proxy.Render(camera, 32, 24, 0.1, 0.2, 0.9, 0.75);
}

// Replays the file in this process' locale and ends the process: status 0
// when the target received `want`, else 2 after printing what it received.
[[noreturn]] void ReplayAndExit(const std::string &path, const std::vector<std::string> &want) {
  RecordingProxy target;
  {
    KvFileIOAStream in(path.c_str(), "r");
    KvASCIIServer(&in, &target);
  }
  if (target.calls == want)
    std::exit(0);
  for (const std::string &call : target.calls)
    std::fprintf(stderr, "%s\n", call.c_str());
  std::exit(2);
}

TEST(TextStreamLocale, RecordedInOneLocaleReplaysInTheOther) {
  KV_NEED_COMMA_LOCALE(comma);
  // What a program in the C locale writes and replays.
  const std::string reference = kvtest::TempPath("locale_", "reference.txt");
  Record(reference);
  const std::string text = kvtest::Contents(reference);
  ASSERT_NE(text.find("kc\nfloat 0.8\n"), std::string::npos) << text;
  std::vector<std::string> calls;
  {
    RecordingProxy target;
    KvFileIOAStream in(reference.c_str(), "r");
    KvASCIIServer(&in, &target);
    calls = target.calls;
  }
  std::string all;
  for (const std::string &call : calls)
    all += call + "\n";
  ASSERT_EQ(calls.size(), 5u) << all;

  const struct {
    std::string recorder, player;
  } directions[] = {{comma, "C"}, {"C", comma}};
  for (const auto &d : directions) {
    SCOPED_TRACE("recorded in " + d.recorder + ", replayed in " + d.player);
    const std::string path = kvtest::TempPath("locale_", (d.recorder + ".txt").c_str());
    {
      kvtest::ProcessLocale recorder(d.recorder);
      ASSERT_TRUE(recorder.set);
      Record(path);
    }
    EXPECT_EQ(kvtest::Contents(path), text);
    kvtest::ProcessLocale player(d.player);
    ASSERT_TRUE(player.set);
    EXPECT_EXIT(ReplayAndExit(path, calls), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
