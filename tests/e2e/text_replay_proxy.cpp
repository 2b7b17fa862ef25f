// The scene proxy of the module's text-replay build (the vadodurivPM_text_replay
// target, for the e2e_text_streams test): a script's scene is written as a
// text scene stream, and at its render that stream is read back and replayed
// on a new local scene, which renders.  An example run through this build
// must write the very files it writes through the module built for use.
//
// The stream goes to a nameless temporary file (made by mkstemp in
// DUZOZARUVIDEV and unlinked at once), never beside the script's own output.
// A scene renders once: a call after its render is a fault.
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/error.h"
#include "foundation/file_stream.h"
#include "image/temp_file.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "scene/scene_proxy.h"

// Scenes replayed and rendered so far in this process: the test reads it to
// know that its scripts went through the stream.
extern "C" {
__attribute__((visibility("default"))) long g_kvTextStreamsReplayed = 0;
}

namespace {

const char kLocation[] = "TextReplayProxy";

class TextReplayProxy : public KvSceneProxy {
 public:
  explicit TextReplayProxy(long textureCacheKiB_) : textureCacheKiB(textureCacheKiB_) {
    fd = KvOpenNamelessFile("text_stream_", file);
    if (fd < 0)
      KvReportError(("cannot make the stream file " + file).c_str(), kLocation, 1);
    out.reset(new KvFileIOAStream(file.c_str(), "w"));
    writer.reset(new KvASCIISceneProxy(out.get()));
  }

  // The replayed scene goes when the script's scene goes, as a local one does.
  ~TextReplayProxy() override {
    writer.reset();
    out.reset();
    replayed.reset();
    if (fd >= 0)
      close(fd);
  }

  long NewCamera(char *t, const KvArgList &a) override { return Writer().NewCamera(t, a); }
  long NewImager(char *t, const KvArgList &a) override { return Writer().NewImager(t, a); }
  long NewInterface(char *t, const KvArgList &a) override { return Writer().NewInterface(t, a); }
  long NewInterior(char *t, const KvArgList &a) override { return Writer().NewInterior(t, a); }
  long NewLight(char *t, const KvArgList &a) override { return Writer().NewLight(t, a); }
  long NewMaterial(char *t, const KvArgList &a) override { return Writer().NewMaterial(t, a); }
  long NewObject(char *t, const KvArgList &a) override { return Writer().NewObject(t, a); }
  long NewPattern(char *t, const KvArgList &a) override { return Writer().NewPattern(t, a); }
  long NewTexture(char *name) override { return Writer().NewTexture(name); }
  long NewTrimmer(char *t, const KvArgList &a) override { return Writer().NewTrimmer(t, a); }
  void ImagerBegin(long h) override { Writer().ImagerBegin(h); }
  void ImagerEnd() override { Writer().ImagerEnd(); }
  void InteriorBegin(long h) override { Writer().InteriorBegin(h); }
  void InteriorEnd() override { Writer().InteriorEnd(); }
  void LightOn(long h) override { Writer().LightOn(h); }
  void LightOff(long h) override { Writer().LightOff(h); }
  void LightBegin() override { Writer().LightBegin(); }
  void LightEnd() override { Writer().LightEnd(); }
  void MaterialBegin(long h) override { Writer().MaterialBegin(h); }
  void MaterialEnd() override { Writer().MaterialEnd(); }
  void AddObject(long h) override { Writer().AddObject(h); }
  void TransformBegin(KvTransform t) override { Writer().TransformBegin(t); }
  void TransformEnd() override { Writer().TransformEnd(); }
  void Radiosity() override { Writer().Radiosity(); }

  // Ends the stream (the writer writes End as it goes), then replays the
  // whole of it on a new local scene, whose Render renders.
  void Render(long camera, long width, long height, double x0, double y0, double x1,
              double y1) override {
    Writer().Render(camera, width, height, x0, y0, x1, y1);
    writer.reset();
    out.reset();
    replayed.reset(new KvLocalSceneProxy(textureCacheKiB));
    KvFileIOAStream in(file.c_str(), "r");
    KvASCIIServer(&in, replayed.get());
    ++g_kvTextStreamsReplayed;
  }

 private:
  KvASCIISceneProxy &Writer() {
    if (!writer)
      KvReportError("the scene was rendered: its stream is replayed and ended", kLocation, 1);
    return *writer;
  }

  long textureCacheKiB;
  int fd = -1;
  // The stream file's name while it lives ("/proc/self/fd/<n>").
  std::string file;
  std::unique_ptr<KvFileIOAStream> out;
  std::unique_ptr<KvASCIISceneProxy> writer;
  std::unique_ptr<KvLocalSceneProxy> replayed;
};

}  // namespace

KvSceneProxy *KvNewTextReplayProxy(long textureCacheKiB) {
  return new TextReplayProxy(textureCacheKiB);
}
