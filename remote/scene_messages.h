// The scene message set shared by the text, binary and network scene streams:
// message codes and names, element kinds, the fields of one message, the
// little-endian wire integers and reals, and the replay of one stream on a
// scene proxy with stream handles translated through per-kind tables.
#pragma once

#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/resource.h"
#include "foundation/stream.h"
#include "foundation/transform.h"
#include "foundation/value_forms.h"

class KvSceneProxy;

// Message codes; 2 to 26 are the scene-proxy operations in their order.
enum KvSceneMessageCode {
  KV_MSG_BEGIN = 0,
  KV_MSG_END = 1,
  KV_MSG_NEW_CAMERA = 2,
  KV_MSG_NEW_IMAGER = 3,
  KV_MSG_NEW_INTERFACE = 4,
  KV_MSG_NEW_INTERIOR = 5,
  KV_MSG_NEW_LIGHT = 6,
  KV_MSG_NEW_MATERIAL = 7,
  KV_MSG_NEW_OBJECT = 8,
  KV_MSG_NEW_PATTERN = 9,
  KV_MSG_NEW_TEXTURE = 10,
  KV_MSG_NEW_TRIMMER = 11,
  KV_MSG_IMAGER_BEGIN = 12,
  KV_MSG_IMAGER_END = 13,
  KV_MSG_INTERIOR_BEGIN = 14,
  KV_MSG_INTERIOR_END = 15,
  KV_MSG_LIGHT_ON = 16,
  KV_MSG_LIGHT_OFF = 17,
  KV_MSG_LIGHT_BEGIN = 18,
  KV_MSG_LIGHT_END = 19,
  KV_MSG_MATERIAL_BEGIN = 20,
  KV_MSG_MATERIAL_END = 21,
  KV_MSG_ADD_OBJECT = 22,
  KV_MSG_TRANSFORM_BEGIN = 23,
  KV_MSG_TRANSFORM_END = 24,
  KV_MSG_RADIOSITY = 25,
  KV_MSG_RENDER = 26,
  KV_MSG_COUNT = 27
};

// Element kinds with their own handle numbering, in the fixed kind order.
enum KvElementKind {
  KV_KIND_CAMERA,
  KV_KIND_IMAGER,
  KV_KIND_INTERFACE,
  KV_KIND_INTERIOR,
  KV_KIND_LIGHT,
  KV_KIND_MATERIAL,
  KV_KIND_OBJECT,
  KV_KIND_PATTERN,
  KV_KIND_TEXTURE,
  KV_KIND_TRIMMER,
  KV_KIND_COUNT
};

// What a message carries after its code.
enum KvSceneMessageForm {
  KV_FORM_NONE,       // nothing
  KV_FORM_CREATION,   // name and parameter list
  KV_FORM_TEXTURE,    // name only
  KV_FORM_HANDLE,     // one handle
  KV_FORM_TRANSFORM,  // 16 reals
  KV_FORM_RENDER      // camera handle, width, height, four reals
};

// Stream limits, the same in both forms: names (a texture's file name among
// them) and string values hold at most this many bytes, the longest path
// the system opens (PATH_MAX less its NUL), and a parameter list at most
// this many entries.  An array holds any count of elements its 32-bit
// count carries; a server bounds what a peer sends in all (KvValueLimits).
constexpr long KV_STREAM_NAME_MAX = 4095;
constexpr long KV_STREAM_ARG_COUNT_MAX = 1L << 20;

// The keyword of a code ("NewObject"), or null outside 0..26.
const char *KvSceneMessageName(long code);
KvSceneMessageForm KvSceneMessageFormOf(long code);
// The kind a creation or handle-bearing message refers to, or -1.
long KvSceneMessageKind(long code);
// The kind's name as used in reports ("material").
const char *KvElementKindName(long kind);

// The fields of the message being read or written.
struct KvSceneMessage {
  long code = KV_MSG_BEGIN;
  char name[KV_STREAM_NAME_MAX + 1] = {0};
  KvArgList args{0, 0};
  long handle = 0;
  long width = 0;
  long height = 0;
  double window[4] = {0, 0, 0, 0};
  KvTransform transform;
};

// Reports a stream fault at level 1 through the default handler; ends the
// process.
[[noreturn]] void KvStreamFault(const char *location, const std::string &message);

// True when a name holds at most KV_STREAM_NAME_MAX bytes.
bool KvStreamNameFits(const char *name);
// Refuses (level 1 at the location) a value holding a string longer than
// KV_STREAM_NAME_MAX bytes, at any list depth.
void KvCheckStreamValue(const KvArgType &value, const char *location);

// What a writer checks before it writes anything of a message: a name or
// string longer than KV_STREAM_NAME_MAX, an integer that does not fit 32
// bits and an array past INT32_MAX elements are refused (level 1 at the
// location), the report naming the element's name, the parameter (the
// string before the value in its list) and the limit.  Null args: a name
// alone.
void KvCheckStreamMessage(const char *name, const KvArgList *args, const char *location);

// A 32-bit little-endian integer; one that does not fit 32 bits is refused at
// the location.  Reading it and the doubles: foundation/value_forms.h.
void KvWriteInt32(KvOBStream &s, long value, const char *location);

// How far a run of binary scene messages goes, for a reader that looks
// ahead without decoding: the messages are measured, not checked as a
// reader checks them.
enum class KvMessageScan {
  kEnd,     // an End message starts at a message boundary
  kShort,   // the bytes end before End, inside a message or after one
  kBroken   // a message no reader takes (a bad code, length or count)
};
// Scans bytes[0, n) from a message boundary; `complete` is the length of
// the whole messages before the point where the scan stopped (End itself
// not counted).
KvMessageScan KvScanBinaryMessages(const unsigned char *bytes, size_t n, size_t &complete);

// Replays decoded messages on a target, translating the stream handles of
// the handle-bearing messages through one table per kind.  With no target
// nothing is called and nothing is recorded.
class KvSceneReplay {
 public:
  KvSceneReplay(const char *location, KvSceneProxy *target);

  // Replays one message other than Begin and End.
  void Apply(KvSceneMessage &message);
  long GetTableSize(long kind) const { return long(tables[kind].size()); }

 private:
  long Translate(long kind, long streamHandle) const;

  const char *location;
  KvSceneProxy *target;
  std::vector<long> tables[KV_KIND_COUNT];
};

// Reads the messages of one scene stream for KvServeSceneStream.
class KvSceneMessageReader {
 public:
  virtual ~KvSceneMessageReader();
  // The next message code 0..26, or -1 for something that names no message.
  virtual long ReadCode() = 0;
  // Reads the fields that follow the code into the message.
  virtual void ReadBody(KvSceneMessage &message) = 0;
  // Reports the code (or word) just read as unrecognized; does not return.
  [[noreturn]] virtual void Unrecognized(long code) = 0;
  virtual const char *Location() const = 0;
};

// Reads one stream from Begin to End and replays it: on the given target, or
// with a null target on a new scene of its own when execute is non-zero, or
// nowhere when it is zero.
void KvServeSceneStream(KvSceneMessageReader &reader, KvSceneProxy *target, unsigned char execute);

// KvServeSceneStream with a reader of type Reader made from *stream and
// `args`, for a server's entry point named `location`.  The reader is work
// under way: deleted also when a fault cuts the call short in a process
// that goes on past it.
template <class Reader, class Stream, class... Args>
void KvServeSceneStreamWith(const char *location, Stream *stream, KvSceneProxy *target,
                            unsigned char execute, Args... args) {
  struct Work : KvCutShortWork {
    Work(Stream &s, Args... a) : reader(s, a...) {}
    Reader reader;
  };
  if (!stream)
    KvStreamFault(location, "no stream");
  Work *work = new Work(*stream, args...);
  KvServeSceneStream(work->reader, target, execute);
  delete work;
}
