// Helpers of the scene-stream tests and fuzz targets: the shared memory
// streams, byte-form writers and a scene proxy that records every call it
// receives.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/stream.h"
#include "foundation/value_forms.h"
#include "scene/scene_proxy.h"
#include "tests/support/memory_streams.h"

inline void Put32(std::vector<uint8_t> &d, int32_t v) {
  for (int i = 0; i < 4; i++)
    d.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

inline void PutName(std::vector<uint8_t> &d, const std::string &name) {
  Put32(d, int32_t(name.size()));
  d.insert(d.end(), name.begin(), name.end());
}

// Records every call as one line; creations return 100 * (kind + 1) plus a
// per-kind counter that starts at `first`, so stream and target handles differ.
struct RecordingProxy : KvSceneProxy {
  std::vector<std::string> calls;
  long counters[10];
  explicit RecordingProxy(long first = 5) {
    for (long &c : counters)
      c = first;
  }

  static std::string Args(const KvArgList &args) {
    StringOA s;
    for (long i = 0; i < args.GetSize(); ++i) {
      s.text += ' ';
      s << args.Get(i);
    }
    return s.text;
  }
  long Create(int kind, const char *op, const char *type, const KvArgList *args) {
    long h = 100 * (kind + 1) + counters[kind]++;
    calls.push_back(std::string(op) + " " + type + (args ? Args(*args) : "") + " -> " +
                    std::to_string(h));
    return h;
  }
  void Call(const char *op) { calls.push_back(op); }
  void Call(const char *op, long h) { calls.push_back(std::string(op) + " " + std::to_string(h)); }

  long NewCamera(char *t, const KvArgList &a) override { return Create(0, "NewCamera", t, &a); }
  long NewImager(char *t, const KvArgList &a) override { return Create(1, "NewImager", t, &a); }
  long NewInterface(char *t, const KvArgList &a) override {
    return Create(2, "NewInterface", t, &a);
  }
  long NewInterior(char *t, const KvArgList &a) override { return Create(3, "NewInterior", t, &a); }
  long NewLight(char *t, const KvArgList &a) override { return Create(4, "NewLight", t, &a); }
  long NewMaterial(char *t, const KvArgList &a) override { return Create(5, "NewMaterial", t, &a); }
  long NewObject(char *t, const KvArgList &a) override { return Create(6, "NewObject", t, &a); }
  long NewPattern(char *t, const KvArgList &a) override { return Create(7, "NewPattern", t, &a); }
  long NewTexture(char *t) override { return Create(8, "NewTexture", t, nullptr); }
  long NewTrimmer(char *t, const KvArgList &a) override { return Create(9, "NewTrimmer", t, &a); }
  void ImagerBegin(long h) override { Call("ImagerBegin", h); }
  void ImagerEnd() override { Call("ImagerEnd"); }
  void InteriorBegin(long h) override { Call("InteriorBegin", h); }
  void InteriorEnd() override { Call("InteriorEnd"); }
  void LightOn(long h) override { Call("LightOn", h); }
  void LightOff(long h) override { Call("LightOff", h); }
  void LightBegin() override { Call("LightBegin"); }
  void LightEnd() override { Call("LightEnd"); }
  void MaterialBegin(long h) override { Call("MaterialBegin", h); }
  void MaterialEnd() override { Call("MaterialEnd"); }
  void AddObject(long h) override { Call("AddObject", h); }
  void TransformBegin(KvTransform t) override {
    StringOA s;
    s << t;
    calls.push_back("TransformBegin " + s.text);
  }
  void TransformEnd() override { Call("TransformEnd"); }
  void Radiosity() override { Call("Radiosity"); }
  void Render(long c, long w, long h, double x0, double y0, double x1, double y1) override {
    char b[160];
    KvCNumbers cNumbers;
    std::snprintf(b, sizeof b, "Render %ld %ld %ld %g %g %g %g", c, w, h, x0, y0, x1, y1);
    calls.push_back(b);
  }
};

// Caps the address space of a death-test child, so that a reader that
// allocates for counts the stream cannot back fails instead of swapping.
// Sanitizer builds reserve large shadow regions and keep the default.
inline void LimitMemory() {
#if !defined(__SANITIZE_ADDRESS__)
  struct rlimit limit = {size_t(1) << 30, size_t(1) << 30};
  setrlimit(RLIMIT_AS, &limit);
#endif
}
