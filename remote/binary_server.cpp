// KvBinaryServer: reads a binary scene stream and replays it.  Name lengths
// and argument counts are checked before anything is read into a buffer or
// allocated; a short read is reported by the stream itself.
#include "remote/binary_server.h"

#include <climits>

#include "foundation/error.h"
#include "foundation/value_forms.h"
#include "remote/scene_messages.h"

namespace {

const char *const kLocation = "KvBinaryServer";

}  // namespace

KvBinaryMessageReader::KvBinaryMessageReader(KvIBStream &s, const char *location_,
                                             long long maxValueBytes)
    : in(s), location(location_) {
  long long total = maxValueBytes > 0 ? maxValueBytes : LLONG_MAX;
  limits = {location, KV_STREAM_NAME_MAX, total, total};
}

long KvBinaryMessageReader::ReadCode() {
  long code = KvReadInt32(in);
  return code >= 0 && code < KV_MSG_COUNT ? code : -1;
}

void KvBinaryMessageReader::Unrecognized(long) { KvStreamFault(location, "unrecognized message"); }

void KvBinaryMessageReader::ReadBody(KvSceneMessage &m) {
  switch (KvSceneMessageFormOf(m.code)) {
    case KV_FORM_CREATION: {
      ReadName(m.name);
      long count = KvReadInt32(in);
      if (count < 0 || count > KV_STREAM_ARG_COUNT_MAX)
        KvStreamFault(location, KvFormatMessage("invalid argument count %ld", count));
      // Grown as values arrive: a count the stream cannot back costs nothing.
      m.args.Reset();
      for (long i = 0; i < count; ++i) {
        KvReadLimitedValue(in, value, limits);
        KvCheckStreamValue(value, location);
        m.args.Add(value);
      }
      break;
    }
    case KV_FORM_TEXTURE:
      ReadName(m.name);
      break;
    case KV_FORM_HANDLE:
      m.handle = KvReadInt32(in);
      break;
    case KV_FORM_TRANSFORM:
      in >> m.transform;
      break;
    case KV_FORM_RENDER:
      m.handle = KvReadInt32(in);
      m.width = KvReadInt32(in);
      m.height = KvReadInt32(in);
      for (double &w : m.window)
        w = KvReadDouble(in);
      break;
    case KV_FORM_NONE:
      break;
  }
}

void KvBinaryMessageReader::ReadName(char *name) {
  long length = KvReadInt32(in);
  if (length < 0 || length > KV_STREAM_NAME_MAX)
    KvStreamFault(location, KvFormatMessage("invalid name length %ld", length));
  if (length)
    in.Read(int(length), name);
  name[length] = '\0';
}

void KvBinaryServer(KvIBStream *stream, unsigned char execute) {
  KvServeSceneStreamWith<KvBinaryMessageReader>(kLocation, stream, nullptr, execute, kLocation);
}

void KvBinaryServer(KvIBStream *stream, KvSceneProxy *target) {
  KvServeSceneStreamWith<KvBinaryMessageReader>(kLocation, stream, target, 0, kLocation);
}
