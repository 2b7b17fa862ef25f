// The parameter walk shared by the imager factories.
#include "image/imager_params.h"

#include <string>

#include "image/imager.h"
#include "scene/scene.h"

KvImagerParams::KvImagerParams(KvScene *scene_, const KvArgList &args_, const char *location_)
    : scene(scene_),
      args(args_),
      location(location_),
      handler(scene_ ? scene_->GetErrorHandler() : KvDefaultErrorHandler),
      size(args_.GetSize()),
      index(0) {}

void KvImagerParams::Report(const char *message) {
  KvError err(message, location, 1);
  handler(err);
}

const char *KvImagerParams::Next() {
  if (index >= size)
    return nullptr;
  const KvArgType &entry = args.Get(index);
  if (entry.type != KV_ARG_STRING)
    Report("wrong type for parameter id");
  const char *name = entry.GetString();
  return name ? name : "";
}

static std::string WrongType(const char *name) {
  return std::string("wrong type for \"") + name + "\" parameter";
}

long KvImagerParams::Int(const char *name) {
  const KvArgType &v = args.Get(index + 1);
  if (v.type != KV_ARG_INT)
    Report(WrongType(name).c_str());
  index += 2;
  return v.GetInt();
}

double KvImagerParams::Float(const char *name) {
  const KvArgType &v = args.Get(index + 1);
  if (v.type != KV_ARG_FLOAT)
    Report(WrongType(name).c_str());
  index += 2;
  return v.GetFloat();
}

const char *KvImagerParams::String(const char *name) {
  const KvArgType &v = args.Get(index + 1);
  if (v.type != KV_ARG_STRING)
    Report(WrongType(name).c_str());
  index += 2;
  const char *s = v.GetString();
  return s ? s : "";
}

KvImager *KvImagerParams::Imager(KvImager *self) {
  long handle = Int("imager");
  // Only an imager made before this one can be inner: no chain can loop.
  long count = scene ? scene->GetImagerCount() : 0;
  if (handle < 0 || handle >= count || (scene && scene->GetImager(handle) == self)) {
    Report(("bad imager handle " + std::to_string(handle)).c_str());
    return nullptr;
  }
  return scene->GetImager(handle);
}

void KvImagerParams::Unknown(const char *name) {
  Report(("unknown parameter " + std::string(name) + "\n").c_str());
  index += 1;
}
