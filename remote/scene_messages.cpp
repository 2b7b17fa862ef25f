// Scene message set, wire helpers and the replay shared by every scene
// stream server.
#include "remote/scene_messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "foundation/error.h"
#include "foundation/resource.h"
#include "foundation/value_forms.h"
#include "scene/scene_proxy.h"

namespace {

struct MessageInfo {
  const char *name;
  KvSceneMessageForm form;
  long kind;
};

const MessageInfo kMessages[KV_MSG_COUNT] = {
    {"Begin", KV_FORM_NONE, -1},
    {"End", KV_FORM_NONE, -1},
    {"NewCamera", KV_FORM_CREATION, KV_KIND_CAMERA},
    {"NewImager", KV_FORM_CREATION, KV_KIND_IMAGER},
    {"NewInterface", KV_FORM_CREATION, KV_KIND_INTERFACE},
    {"NewInterior", KV_FORM_CREATION, KV_KIND_INTERIOR},
    {"NewLight", KV_FORM_CREATION, KV_KIND_LIGHT},
    {"NewMaterial", KV_FORM_CREATION, KV_KIND_MATERIAL},
    {"NewObject", KV_FORM_CREATION, KV_KIND_OBJECT},
    {"NewPattern", KV_FORM_CREATION, KV_KIND_PATTERN},
    {"NewTexture", KV_FORM_TEXTURE, KV_KIND_TEXTURE},
    {"NewTrimmer", KV_FORM_CREATION, KV_KIND_TRIMMER},
    {"ImagerBegin", KV_FORM_HANDLE, KV_KIND_IMAGER},
    {"ImagerEnd", KV_FORM_NONE, -1},
    {"InteriorBegin", KV_FORM_HANDLE, KV_KIND_INTERIOR},
    {"InteriorEnd", KV_FORM_NONE, -1},
    {"LightOn", KV_FORM_HANDLE, KV_KIND_LIGHT},
    {"LightOff", KV_FORM_HANDLE, KV_KIND_LIGHT},
    {"LightBegin", KV_FORM_NONE, -1},
    {"LightEnd", KV_FORM_NONE, -1},
    {"MaterialBegin", KV_FORM_HANDLE, KV_KIND_MATERIAL},
    {"MaterialEnd", KV_FORM_NONE, -1},
    {"AddObject", KV_FORM_HANDLE, KV_KIND_OBJECT},
    {"TransformBegin", KV_FORM_TRANSFORM, -1},
    {"TransformEnd", KV_FORM_NONE, -1},
    {"Radiosity", KV_FORM_NONE, -1},
    {"Render", KV_FORM_RENDER, KV_KIND_CAMERA},
};

const char *const kKindNames[KV_KIND_COUNT] = {"camera",  "imager",   "interface", "interior",
                                               "light",   "material", "object",    "pattern",
                                               "texture", "trimmer"};

bool KnownCode(long code) { return code >= 0 && code < KV_MSG_COUNT; }

// A cursor over bytes that measures messages: each step is kTaken, kShort
// when the bytes end first, or kBad.
enum Step { kTaken, kShort, kBad };

class MessageCursor {
 public:
  MessageCursor(const unsigned char *p, size_t n) : bytes(p), size(n) {}

  size_t At() const { return at; }

  Step Int(long &v) {
    if (size - at < 4)
      return kShort;
    const unsigned char *b = bytes + at;
    v = long(int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                     uint32_t(b[3]) << 24));
    at += 4;
    return kTaken;
  }

  Step Skip(unsigned long long count) {
    if (count > size - at)
      return kShort;
    at += size_t(count);
    return kTaken;
  }

  // A length or count within [0, max], then `unit` bytes for each.
  Step Counted(long max, unsigned long long unit, long *count = nullptr) {
    long n = 0;
    Step s = Int(n);
    if (s != kTaken)
      return s;
    if (n < 0 || n > max)
      return kBad;
    if (count)
      *count = n;
    return Skip((unsigned long long)n * unit);
  }

  // One parameter value in its byte form; lists nest as a reader allows.
  Step Value(int depth) {
    long kind = 0;
    Step s = Int(kind);
    if (s != kTaken)
      return s;
    switch (kind) {
      case KV_ARG_LIST: {
        if (depth >= KV_MAX_LIST_DEPTH)
          return kBad;
        long n = 0;
        s = Counted(KV_MAX_LIST_COUNT, 0, &n);
        for (long i = 0; s == kTaken && i < n; ++i)
          s = Value(depth + 1);
        return s;
      }
      case KV_ARG_INT:
        return Skip(4);
      case KV_ARG_STRING:
        return Counted(KV_STREAM_NAME_MAX, 1);
      case KV_ARG_FLOAT:
        return Skip(8);
      case KV_ARG_INT_ARRAY:
        return Counted(INT32_MAX, 4);
    }
    if (kind >= KV_ARG_VECTOR2 && kind <= KV_ARG_TRANSFORM)
      return Skip(8 * MathSize(kind));
    if (kind > KV_ARG_INT_ARRAY && kind < KV_ARG_KIND_COUNT)
      return Counted(INT32_MAX, 8 * MathSize(kind - KV_ARG_FLOAT_ARRAY + KV_ARG_FLOAT));
    // Kind none, and kinds past the table, carry nothing.
    return kTaken;
  }

  // One message after its code.
  Step Body(long code) {
    Step s = kTaken;
    switch (KvSceneMessageFormOf(code)) {
      case KV_FORM_CREATION: {
        s = Counted(KV_STREAM_NAME_MAX, 1);
        long n = 0;
        if (s == kTaken)
          s = Counted(KV_STREAM_ARG_COUNT_MAX, 0, &n);
        for (long i = 0; s == kTaken && i < n; ++i)
          s = Value(0);
        return s;
      }
      case KV_FORM_TEXTURE:
        return Counted(KV_STREAM_NAME_MAX, 1);
      case KV_FORM_HANDLE:
        return Skip(4);
      case KV_FORM_TRANSFORM:
        return Skip(16 * 8);
      case KV_FORM_RENDER:
        return Skip(3 * 4 + 4 * 8);
      case KV_FORM_NONE:
        return kTaken;
    }
    return kBad;
  }

 private:
  // The reals of a math value: float (1) to transform (16); array kinds
  // are mapped onto these by the caller.
  static unsigned long long MathSize(long kind) {
    switch (kind) {
      case KV_ARG_FLOAT:
        return 1;
      case KV_ARG_VECTOR2:
        return 2;
      case KV_ARG_VECTOR3:
        return 3;
      case KV_ARG_VECTOR4:
      case KV_ARG_MATRIX2:
        return 4;
      case KV_ARG_MATRIX3:
        return 9;
      default:
        return 16;
    }
  }

  const unsigned char *bytes;
  size_t size;
  size_t at = 0;
};

}  // namespace

KvMessageScan KvScanBinaryMessages(const unsigned char *bytes, size_t n, size_t &complete) {
  MessageCursor cursor(bytes, n);
  complete = 0;
  for (;;) {
    long code = 0;
    Step s = cursor.Int(code);
    if (s == kTaken && code == KV_MSG_END)
      return KvMessageScan::kEnd;
    if (s == kTaken && (code <= KV_MSG_BEGIN || code >= KV_MSG_COUNT))
      s = kBad;
    if (s == kTaken)
      s = cursor.Body(code);
    if (s == kShort)
      return KvMessageScan::kShort;
    if (s == kBad)
      return KvMessageScan::kBroken;
    complete = cursor.At();
  }
}

const char *KvSceneMessageName(long code) {
  return KnownCode(code) ? kMessages[code].name : nullptr;
}

KvSceneMessageForm KvSceneMessageFormOf(long code) {
  return KnownCode(code) ? kMessages[code].form : KV_FORM_NONE;
}

long KvSceneMessageKind(long code) { return KnownCode(code) ? kMessages[code].kind : -1; }

const char *KvElementKindName(long kind) {
  return kind >= 0 && kind < KV_KIND_COUNT ? kKindNames[kind] : "element";
}

void KvStreamFault(const char *location, const std::string &message) {
  KvReportError(message.c_str(), location, 1);
  // The default handler does not return from a fault.
  std::_Exit(1);
}

bool KvStreamNameFits(const char *name) {
  return !name || std::strlen(name) <= size_t(KV_STREAM_NAME_MAX);
}

void KvCheckStreamValue(const KvArgType &value, const char *location) {
  if (value.type == KV_ARG_STRING) {
    const char *text = value.GetString();
    if (!KvStreamNameFits(text))
      KvStreamFault(location, KvFormatMessage("string value of %zu bytes is longer than %ld",
                                              std::strlen(text), KV_STREAM_NAME_MAX));
  } else if (value.type == KV_ARG_LIST && value.GetList()) {
    const KvArgList &list = *value.GetList();
    for (long i = 0; i < list.GetSize(); ++i)
      KvCheckStreamValue(list.Get(i), location);
  }
}

namespace {

void CheckWritten(const KvArgType &value, const char *element, const char *parameter,
                  const char *location);

// The entries of a list being written, each named by the string before it.
void CheckWrittenList(const KvArgList &list, const char *element, const char *parameter,
                      const char *location) {
  for (long i = 0; i < list.GetSize(); ++i) {
    const KvArgType &entry = list.Get(i);
    CheckWritten(entry, element, parameter, location);
    if (entry.type == KV_ARG_STRING && entry.GetString())
      parameter = entry.GetString();
  }
}

// Refuses a value of a message being written that its reader would not
// take; `parameter` names it in the report.
void CheckWritten(const KvArgType &value, const char *element, const char *parameter,
                  const char *location) {
  auto refuse = [&](const std::string &what) {
    KvStreamFault(location, KvFormatMessage("\"%s\" element, \"%s\" parameter: %s", element,
                                            parameter, what.c_str()));
  };
  auto checkInt = [&](long v) {
    if (v < INT32_MIN || v > INT32_MAX)
      refuse(KvFormatMessage("integer %ld does not fit 32 bits", v));
  };
  switch (value.type) {
    case KV_ARG_STRING: {
      size_t n = value.GetString() ? std::strlen(value.GetString()) : 0;
      if (n > size_t(KV_STREAM_NAME_MAX))
        refuse(KvFormatMessage("string value of %zu bytes is longer than %ld", n,
                               KV_STREAM_NAME_MAX));
      return;
    }
    case KV_ARG_INT:
      checkInt(value.GetInt());
      return;
    case KV_ARG_LIST:
      if (value.GetList())
        CheckWrittenList(*value.GetList(), element, parameter, location);
      return;
  }
  if (value.type >= KV_ARG_INT_ARRAY && value.type < KV_ARG_KIND_COUNT) {
    long n = value.GetArraySize();
    if (n > INT32_MAX)
      refuse(KvFormatMessage("array of %ld elements is longer than %ld", n, long(INT32_MAX)));
    if (value.type == KV_ARG_INT_ARRAY)
      for (long i = 0; i < n; ++i)
        checkInt(value.GetIntArray()[i]);
  }
}

}  // namespace

void KvCheckStreamMessage(const char *name, const KvArgList *args, const char *location) {
  size_t length = name ? std::strlen(name) : 0;
  if (length > size_t(KV_STREAM_NAME_MAX))
    KvStreamFault(location, KvFormatMessage("name of %zu bytes is longer than %ld", length,
                                            KV_STREAM_NAME_MAX));
  if (args)
    CheckWrittenList(*args, name ? name : "", "(none)", location);
}

void KvWriteInt32(KvOBStream &s, long value, const char *location) {
  if (value < INT32_MIN || value > INT32_MAX)
    KvStreamFault(location, KvFormatMessage("integer %ld does not fit 32 bits", value));
  KvWriteInt32Bits(s, int32_t(value));
}

KvSceneReplay::KvSceneReplay(const char *location_, KvSceneProxy *target_)
    : location(location_), target(target_) {}

long KvSceneReplay::Translate(long kind, long streamHandle) const {
  const std::vector<long> &table = tables[kind];
  if (streamHandle < 0 || streamHandle >= long(table.size()))
    KvStreamFault(location, KvFormatMessage("%s handle %ld was not created by the stream",
                                            KvElementKindName(kind), streamHandle));
  return table[size_t(streamHandle)];
}

void KvSceneReplay::Apply(KvSceneMessage &m) {
  if (!target)
    return;
  KvSceneProxy &t = *target;
  long kind = KvSceneMessageKind(m.code);
  long handle = 0;
  switch (m.code) {
    case KV_MSG_NEW_CAMERA:
      handle = t.NewCamera(m.name, m.args);
      break;
    case KV_MSG_NEW_IMAGER:
      handle = t.NewImager(m.name, m.args);
      break;
    case KV_MSG_NEW_INTERFACE:
      handle = t.NewInterface(m.name, m.args);
      break;
    case KV_MSG_NEW_INTERIOR:
      handle = t.NewInterior(m.name, m.args);
      break;
    case KV_MSG_NEW_LIGHT:
      handle = t.NewLight(m.name, m.args);
      break;
    case KV_MSG_NEW_MATERIAL:
      handle = t.NewMaterial(m.name, m.args);
      break;
    case KV_MSG_NEW_OBJECT:
      handle = t.NewObject(m.name, m.args);
      break;
    case KV_MSG_NEW_PATTERN:
      handle = t.NewPattern(m.name, m.args);
      break;
    case KV_MSG_NEW_TEXTURE:
      handle = t.NewTexture(m.name);
      break;
    case KV_MSG_NEW_TRIMMER:
      handle = t.NewTrimmer(m.name, m.args);
      break;
    case KV_MSG_IMAGER_BEGIN:
      t.ImagerBegin(Translate(kind, m.handle));
      return;
    case KV_MSG_IMAGER_END:
      t.ImagerEnd();
      return;
    case KV_MSG_INTERIOR_BEGIN:
      t.InteriorBegin(Translate(kind, m.handle));
      return;
    case KV_MSG_INTERIOR_END:
      t.InteriorEnd();
      return;
    case KV_MSG_LIGHT_ON:
      t.LightOn(Translate(kind, m.handle));
      return;
    case KV_MSG_LIGHT_OFF:
      t.LightOff(Translate(kind, m.handle));
      return;
    case KV_MSG_LIGHT_BEGIN:
      t.LightBegin();
      return;
    case KV_MSG_LIGHT_END:
      t.LightEnd();
      return;
    case KV_MSG_MATERIAL_BEGIN:
      t.MaterialBegin(Translate(kind, m.handle));
      return;
    case KV_MSG_MATERIAL_END:
      t.MaterialEnd();
      return;
    case KV_MSG_ADD_OBJECT:
      t.AddObject(Translate(kind, m.handle));
      return;
    case KV_MSG_TRANSFORM_BEGIN:
      t.TransformBegin(m.transform);
      return;
    case KV_MSG_TRANSFORM_END:
      t.TransformEnd();
      return;
    case KV_MSG_RADIOSITY:
      t.Radiosity();
      return;
    case KV_MSG_RENDER:
      t.Render(Translate(kind, m.handle), m.width, m.height, m.window[0], m.window[1], m.window[2],
               m.window[3]);
      return;
    default:
      return;
  }
  // A creation: remember the target's handle under the next stream handle.
  tables[kind].push_back(handle);
}

KvSceneMessageReader::~KvSceneMessageReader() {}

namespace {

// What a call of KvServeSceneStream holds: the message being read, the
// handle tables and the scene of the execute form, which exists from just
// after Begin to End (the proxy deletes its cameras with it).
struct StreamWork : KvCutShortWork {
  ~StreamWork() override { EndScene(); }
  void EndScene() {
    delete scene;
    scene = nullptr;
  }
  KvSceneMessage message;
  std::optional<KvSceneReplay> replay;
  KvLocalSceneProxy *scene = nullptr;
};

}  // namespace

void KvServeSceneStream(KvSceneMessageReader &reader, KvSceneProxy *target, unsigned char execute) {
  StreamWork &work = *new StreamWork;
  KvSceneMessage &message = work.message;
  if (reader.ReadCode() != KV_MSG_BEGIN)
    KvStreamFault(reader.Location(), "wrong starting message");

  if (!target && execute)
    target = work.scene = new KvLocalSceneProxy(10240);
  KvSceneReplay &replay = work.replay.emplace(reader.Location(), target);

  for (;;) {
    message.code = reader.ReadCode();
    if (message.code == KV_MSG_END)
      break;
    if (message.code <= KV_MSG_BEGIN || message.code >= KV_MSG_COUNT) {
      work.EndScene();
      reader.Unrecognized(message.code);
    }
    reader.ReadBody(message);
    replay.Apply(message);
  }
  delete &work;
}
