// The parameter walk shared by the interior factories.
#include "interiors/interior_params.h"

#include <cstring>
#include <string>

#include "foundation/parameter_name.h"
#include "interiors/interior.h"
#include "scene/internal_scene.h"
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

long KvInteriorParams::ClampCount(long value, long lo, long hi) const {
  return KvClampCount(handler, location, name, value, lo, hi);
}

double KvInteriorParams::ClampAbove(double value, double hi) const {
  if (!(value > hi))
    return value;
  KvWarnClamped(handler, location, name, value, hi);
  return hi;
}

double KvInteriorParams::PositiveOr(double value, double held) const {
  if (value > 0.0)
    return value;
  KvWarnClamped(handler, location, name, value, held);
  return held;
}

long KvInteriorParams::TruncatedAtLeast(double value, long lo) const {
  long truncated = static_cast<long>(value);
  if (truncated >= lo)
    return truncated;
  KvWarnClamped(handler, location, name, value, double(lo));
  return lo;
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

bool KvInteriorParams::Is(const char *candidate) const { return KvParameterIs(name, candidate); }

bool KvInteriorParams::Has(long offset, long kind) const {
  long i = index + offset;
  return i < size && args.Get(i).type == kind;
}

long KvInteriorParams::Int(long offset) const { return args.Get(index + offset).GetInt(); }

double KvInteriorParams::Float(long offset) const { return args.Get(index + offset).GetFloat(); }

KvVector3 KvInteriorParams::Vector3(long offset) const {
  return args.Get(index + offset).GetVector3();
}

bool KvInteriorParams::TakeHandle(const char *kind, long count, long &handle) {
  handle = Int(1);
  Accept(1);
  if (handle >= 0 && handle < count)
    return true;
  Report("bad " + std::string(kind) + " handle " + std::to_string(handle) + " for \"" + name +
         "\" parameter");
  return false;
}

KvPattern *KvInteriorParams::TakePattern() {
  long h;
  return TakeHandle("pattern", scene ? scene->GetPatternCount() : 0, h) ? scene->GetPattern(h)
                                                                        : nullptr;
}

KvMaterial *KvInteriorParams::TakeMaterial() {
  long h;
  return TakeHandle("material", scene ? scene->GetMaterialCount() : 0, h) ? scene->GetMaterial(h)
                                                                          : nullptr;
}

KvInterior *KvInteriorParams::TakeInterior() {
  long h;
  if (!TakeHandle("interior", scene ? scene->GetInteriorCount() : 0, h))
    return nullptr;
  KvInterior *interior = scene->GetInterior(h);
  scene->GetInternal()->interiorOperands.Add(interior->nesting);
  return interior;
}

bool KvInteriorParams::Take(long kind) {
  if (!Has(1, kind))
    return false;
  Accept(1);
  return true;
}

bool KvInteriorParams::TakeAll(long kind, long count) {
  for (long k = 1; k <= count; k++)
    if (!Has(k, kind))
      return false;
  Accept(count);
  return true;
}

bool KvInteriorParams::TakeTruncated(long &value) {
  if (!Take(KV_ARG_FLOAT)) {
    WrongType();
    return false;
  }
  double v = Float(1);
  // Only values whose truncation a 32-bit long holds are stored.
  if (!(v > -2147483649.0 && v < 2147483648.0)) {
    BadValue(1);
    return false;
  }
  value = static_cast<long>(v);
  return true;
}

void KvInteriorParams::Accept(long count, bool ok) {
  if (!ok)
    Report(std::string("wrong type for \"") + name + "\" parameter");
  next = index + 1 + count;
}

void KvInteriorParams::BadValue(long count) {
  Report(std::string("bad value for \"") + name + "\" parameter");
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
