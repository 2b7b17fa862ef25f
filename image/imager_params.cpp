// The parameter walk shared by the imager factories.
#include "image/imager_params.h"

#include <string>

#include "image/imager.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

KvImagerParams::KvImagerParams(KvScene *scene_, const KvArgList &args_, const char *location_)
    : scene(scene_),
      args(args_),
      location(location_),
      handler(scene_ ? scene_->GetErrorHandler() : KvDefaultErrorHandler),
      size(args_.GetSize()),
      index(0),
      refused(false) {
  refused = !KvArgListIsFinite(args, [this](const std::string &m) { Report(m.c_str()); });
}

void KvImagerParams::Report(const char *message) {
  KvError err(message, location, 1);
  handler(err);
}

const char *KvImagerParams::Next() {
  while (index < size) {
    const KvArgType &entry = args.Get(index);
    if (entry.type == KV_ARG_STRING) {
      const char *name = entry.GetString();
      return name ? name : "";
    }
    Report("wrong type for parameter id");
    index += 1;
  }
  return nullptr;
}

// The value after the current name when it has the kind; otherwise reports
// the parameter and gives null.  Either way the walk moves past the value.
const KvArgType *KvImagerParams::Value(const char *name, long kind) {
  long at = index + 1;
  index += 2;
  if (at < size && args.Get(at).type == kind)
    return &args.Get(at);
  Report(("wrong type for \"" + std::string(name) + "\" parameter").c_str());
  return nullptr;
}

bool KvImagerParams::Int(const char *name, long &out) {
  const KvArgType *v = Value(name, KV_ARG_INT);
  if (v)
    out = v->GetInt();
  return v != nullptr;
}

bool KvImagerParams::Float(const char *name, double &out) {
  const KvArgType *v = Value(name, KV_ARG_FLOAT);
  if (v)
    out = v->GetFloat();
  return v != nullptr;
}

bool KvImagerParams::String(const char *name, const char *&out) {
  const KvArgType *v = Value(name, KV_ARG_STRING);
  if (v) {
    const char *s = v->GetString();
    out = s ? s : "";
  }
  return v != nullptr;
}

bool KvImagerParams::Imager(KvImager *self, KvImager *&out) {
  long handle;
  if (!Int("imager", handle))
    return false;
  // Only an imager made before this one can be inner: no chain can loop.
  long count = scene ? scene->GetImagerCount() : 0;
  if (handle < 0 || handle >= count || scene->GetImager(handle) == self) {
    Report(("bad imager handle " + std::to_string(handle) + " for \"imager\" parameter").c_str());
    return false;
  }
  out = scene->GetImager(handle);
  scene->GetInternal()->imagerOperands.Add(out->nesting);
  return true;
}

void KvImagerParams::Unknown(const char *name) {
  Report(("unknown parameter " + std::string(name) + "\n").c_str());
  index += 1;
}
