// Scene-stream files: a writer that refuses a value ends the process and
// leaves no stream file behind (none that a later reader finds cut short),
// in both forms, whether the name was new or held a file before; a writer
// that finishes keeps a whole stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "foundation/arg_list.h"
#include "foundation/file_stream.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "remote/binary_scene_proxy.h"
#include "remote/binary_server.h"
#include "tests/remote/memory_streams.h"
#include "tests/support/reports.h"
#include "tests/support/temp_files.h"

namespace {

using kvtest::List;

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Writes a light to a stream file opened with `mode`, then `more`, through
// the form's writer; the stream is closed as the writer ends.
using Writer = void (*)(const char *path, const char *mode,
                        const std::function<void(KvSceneProxy &)> &more);

void WriteText(const char *path, const char *mode,
               const std::function<void(KvSceneProxy &)> &more) {
  KvFileIOAStream out(path, mode);
  KvASCIISceneProxy writer(&out);
  writer.LightOn(writer.NewLight((char *)"point", KvArgList()));
  more(writer);
}

void WriteBinary(const char *path, const char *mode,
                 const std::function<void(KvSceneProxy &)> &more) {
  KvFileIOBStream out(path, mode);
  KvBinarySceneProxy writer(&out);
  writer.LightOn(writer.NewLight((char *)"point", KvArgList()));
  more(writer);
}

const struct Form {
  const char *what;
  const char *mode;
  Writer write;
  bool existing;  // the name holds a file before the writer opens it
} kForms[] = {
    {"text", "w", WriteText, false},
    {"text, read and write", "w+", WriteText, true},
    {"binary", "wb", WriteBinary, true},
    {"binary, read and write", "wb+", WriteBinary, false},
};

TEST(SceneStreamFileDeathTest, AWriterThatRefusesLeavesNoStreamFile) {
  std::string path = kvtest::TempPath("stream_file_", "refused");
  std::string tooLong(4096, 'n');
  const long huge[] = {1, 1L << 40};
  const struct {
    const char *what;
    std::function<void(KvSceneProxy &)> call;
    const char *message;
  } refusals[] = {
      {"string too long",
       [&](KvSceneProxy &p) {
         p.NewImager((char *)"saver", List({"file", tooLong.c_str()}));
       },
       "\"file\" parameter: string value of 4096 bytes is longer than 4095"},
      {"integer past 32 bits",
       [&](KvSceneProxy &p) {
         p.NewObject((char *)"mesh", List({"indices", List({KvArgType(2L, huge)})}));
       },
       "\"indices\" parameter: integer 1099511627776 does not fit 32 bits"},
  };
  for (const Form &f : kForms)
    for (const auto &r : refusals) {
      SCOPED_TRACE(std::string(f.what) + ", " + r.what);
      std::remove(path.c_str());
      if (f.existing)
        kvtest::Put(path, "an earlier file");
      EXPECT_EXIT(f.write(path.c_str(), f.mode, r.call), testing::ExitedWithCode(1), r.message);
      EXPECT_FALSE(Exists(path)) << kvtest::Contents(path);
    }
}

TEST(SceneStreamFile, AWriterThatEndsKeepsAWholeStream) {
  std::string path = kvtest::TempPath("stream_file_", "whole");
  auto radiosity = [](KvSceneProxy &p) { p.Radiosity(); };
  for (const Form &f : kForms) {
    SCOPED_TRACE(f.what);
    if (f.existing)
      kvtest::Put(path, "an earlier file");
    f.write(path.c_str(), f.mode, radiosity);
    RecordingProxy replayed;
    if (f.write == WriteText) {
      KvFileIOAStream in(path.c_str(), "r");
      KvASCIIServer(&in, &replayed);
    } else {
      KvFileIOBStream in(path.c_str(), "rb");
      KvBinaryServer(&in, &replayed);
    }
    EXPECT_EQ(replayed.calls,
              (std::vector<std::string>{"NewLight point -> 505", "LightOn 505", "Radiosity"}));
  }
}

}  // namespace
