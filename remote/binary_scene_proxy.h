// KvBinarySceneProxy: a scene proxy that builds nothing and writes every call
// as a binary scene message on a stream that stays the caller's: Begin when it
// is made, End when it is destroyed.  Each kind's elements are numbered 0, 1,
// 2 ... in creation order.
#pragma once

#include "foundation/stream.h"
#include "remote/scene_messages.h"
#include "scene/scene_proxy.h"

class KvBinarySceneProxy : public KvSceneProxy {
 public:
  explicit KvBinarySceneProxy(KvOBStream *stream);
  ~KvBinarySceneProxy() override;

  KV_SCENE_PROXY_OPERATIONS(, override)

 private:
  long Create(long code, const char *type, const KvArgList *args);
  void WriteHandle(long code, long handle);
  void WriteBare(long code);

  KvOBStream *stream;
  // Elements created so far, per kind in the kind order.
  long counters[KV_KIND_COUNT];
};
