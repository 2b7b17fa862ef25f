// KvBinaryServer: reads a binary scene stream and replays it on a new scene
// of its own (execute flag non-zero), reads it through without replaying
// (flag zero), or replays it on a caller's scene proxy.
#pragma once

#include "foundation/arg_type.h"
#include "foundation/stream.h"
#include "foundation/value_forms.h"
#include "remote/scene_messages.h"

class KvSceneProxy;

void KvBinaryServer(KvIBStream *stream, unsigned char execute);
void KvBinaryServer(KvIBStream *stream, KvSceneProxy *target);

// Decodes binary scene messages with every size checked before anything is
// read into a buffer or allocated; faults are reported at the location.
// A string value longer than a name may be is refused from its length;
// maxValueBytes > 0 caps the payload bytes of all the values the reader
// takes (see KvValueLimits).  Shared by the binary stream server and the TCP
// scene server.
class KvBinaryMessageReader : public KvSceneMessageReader {
 public:
  KvBinaryMessageReader(KvIBStream &stream, const char *location, long long maxValueBytes = 0);

  const char *Location() const override { return location; }
  long ReadCode() override;
  void ReadBody(KvSceneMessage &message) override;
  [[noreturn]] void Unrecognized(long code) override;

 private:
  void ReadName(char *name);

  KvIBStream &in;
  const char *location;
  KvArgType value;
  KvValueLimits limits;
};
