// The parameter walk shared by the interior factories.
#include "interiors/interior_params.h"

#include <cstring>

#include "scene/scene.h"

KvInteriorParams::KvInteriorParams(KvScene *scene_, const KvArgList &args_, const char *location_)
    : scene(scene_),
      args(args_),
      location(location_),
      handler(scene_ ? scene_->GetErrorHandler() : KvDefaultErrorHandler),
      size(args_.GetSize()),
      index(0),
      next(0),
      name("") {
  refused_ = !KvArgListIsFinite(args, [this](const std::string &m) { Report(m); });
}

void KvInteriorParams::Report(const std::string &message) const {
  KvError error(message.c_str(), location, 1);
  handler(error);
}

bool KvInteriorParams::Next() {
  while (next < size) {
    index = next;
    const KvArgType &entry = args.Get(index);
    if (entry.type == KV_ARG_STRING) {
      const char *text = entry.GetString();
      name = text ? text : "";
      // A parameter that neither accepts nor rejects moves on by one.
      next = index + 1;
      return true;
    }
    Report("wrong type for parameter id");
    next = index + 1;
  }
  return false;
}

bool KvInteriorParams::Is(const char *candidate) const { return std::strcmp(name, candidate) == 0; }

bool KvInteriorParams::Has(long offset, long kind) const {
  long i = index + offset;
  return i < size && args.Get(i).type == kind;
}

long KvInteriorParams::Int(long offset) const { return args.Get(index + offset).GetInt(); }

double KvInteriorParams::Float(long offset) const { return args.Get(index + offset).GetFloat(); }

KvVector3 KvInteriorParams::Vector3(long offset) const {
  return args.Get(index + offset).GetVector3();
}

KvPattern *KvInteriorParams::Pattern(long offset) const {
  long handle = Int(offset);
  if (!scene || handle < 0 || handle >= scene->GetPatternCount())
    return nullptr;
  return scene->GetPattern(handle);
}

KvMaterial *KvInteriorParams::Material(long offset) const {
  long handle = Int(offset);
  if (!scene || handle < 0 || handle >= scene->GetMaterialCount())
    return nullptr;
  return scene->GetMaterial(handle);
}

KvInterior *KvInteriorParams::Interior(long offset) const {
  long handle = Int(offset);
  if (!scene || handle < 0 || handle >= scene->GetInteriorCount())
    return nullptr;
  return scene->GetInterior(handle);
}

bool KvInteriorParams::Take(long kind) {
  if (!Has(1, kind))
    return false;
  Accept(1);
  return true;
}

void KvInteriorParams::Accept(long count, bool ok) {
  if (!ok)
    Report(std::string("wrong type for \"") + name + "\" parameter");
  next = index + 1 + count;
}

void KvInteriorParams::WrongType() {
  Report(std::string("wrong type for \"") + name + "\" parameter");
  next = index + 1;
}

void KvInteriorParams::Unknown() {
  Report(KvFormatMessage("unknown parameter %s\n", name));
  next = index + 1;
}
