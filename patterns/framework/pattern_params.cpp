// The parameter walk of the pattern factories: names, value forms, handle
// checks and the family's reports.
#include "patterns/framework/pattern_params.h"

#include <cstring>
#include <string>

#include "scene/scene.h"

KvPatternParams::KvPatternParams(KvScene *scene_, const KvArgList &args_, const char *location_)
    : scene(scene_),
      args(args_),
      location(location_),
      handler(scene_ ? scene_->GetErrorHandler() : KvDefaultErrorHandler),
      size(args_.GetSize()),
      index(0),
      name("") {}

void KvPatternParams::Report(const char *message) {
  KvError error(message, location, 1);
  handler(error);
}

bool KvPatternParams::NextName() {
  const KvArgType &entry = args.Get(index);
  if (entry.type != KV_ARG_STRING) {
    Report("wrong type for parameter id");
    index++;
    return false;
  }
  // The empty text holds no string.
  const char *text = entry.GetString();
  name = text ? text : "";
  return true;
}

bool KvPatternParams::Is(const char *candidate) const { return std::strcmp(name, candidate) == 0; }

void KvPatternParams::Unknown() {
  Report(KvFormatMessage("unknown parameter %s\n", name).c_str());
  index++;
}

void KvPatternParams::WrongType() {
  Report(KvFormatMessage("wrong type for \"%s\" parameter", name).c_str());
  index++;
}

void KvPatternParams::RampReport(const char *format) {
  Report(KvFormatMessage(format, name).c_str());
}

template <class T>
bool KvPatternParams::Single(long kind, T (KvArgType::*get)() const, T &value) {
  if (Kind(1) != kind)
    return false;
  value = (Value(1).*get)();
  Take(1);
  return true;
}

bool KvPatternParams::Int(long &value) { return Single(KV_ARG_INT, &KvArgType::GetInt, value); }
bool KvPatternParams::Number(double &value) {
  return Single(KV_ARG_FLOAT, &KvArgType::GetFloat, value);
}
bool KvPatternParams::Color(KvVector3 &value) {
  return Single(KV_ARG_VECTOR3, &KvArgType::GetVector3, value);
}
bool KvPatternParams::Vector2(KvVector2 &value) {
  return Single(KV_ARG_VECTOR2, &KvArgType::GetVector2, value);
}
bool KvPatternParams::Matrix3(KvMatrix3 &value) {
  return Single(KV_ARG_MATRIX3, &KvArgType::GetMatrix3, value);
}

bool KvPatternParams::String(const char *&value) {
  if (Kind(1) != KV_ARG_STRING)
    return false;
  const char *text = Value(1).GetString();
  value = text ? text : "";
  Take(1);
  return true;
}

bool KvPatternParams::Keyword(const char *const *keywords, long count, long &value) {
  if (Kind(1) != KV_ARG_STRING)
    return false;
  const char *text = Value(1).GetString();
  for (long k = 0; k < count; k++) {
    if (std::strcmp(text ? text : "", keywords[k]) == 0) {
      value = k;
      Take(1);
      return true;
    }
  }
  return false;
}

bool KvPatternParams::Type(const char *const *names, long count, long &type) {
  const char *other;
  if (Int(type) || Keyword(names, count, type))
    return true;
  // Any other string is consumed and reported; the type stays.
  if (!String(other))
    return false;
  Report("unknown type");
  return true;
}

bool KvPatternParams::ResolvePattern(long handle, KvPattern *&pattern) {
  if (!scene || handle < 0 || handle >= scene->GetPatternCount()) {
    Report(KvFormatMessage("bad pattern handle %ld for \"%s\" parameter", handle, name).c_str());
    return false;
  }
  pattern = scene->GetPattern(handle);
  return true;
}

bool KvPatternParams::Pattern(KvPattern *&pattern) {
  long handle;
  if (!Int(handle))
    return false;
  ResolvePattern(handle, pattern);
  return true;
}

bool KvPatternParams::Texture(KvTexture *&texture) {
  long handle;
  if (!Int(handle))
    return false;
  if (!scene || handle < 0 || handle >= scene->GetTextureCount())
    Report(KvFormatMessage("bad texture handle %ld for \"%s\" parameter", handle, name).c_str());
  else
    texture = scene->GetTexture(handle);
  return true;
}

bool KvPatternParams::NumberOrPattern(double &value, KvPattern *&pattern) {
  return Number(value) || Pattern(pattern);
}

bool KvPatternParams::ColorOrPattern(KvVector3 &value, KvPattern *&pattern) {
  return Color(value) || Pattern(pattern);
}

bool KvPatternParams::Ramp(KvFloatGradient &ramp) {
  return RampForms<double>(
      [&](double t, double below, double above) { return ramp.SetEntry(t, below, above); });
}

bool KvPatternParams::Ramp(KvColorGradient &ramp) {
  return RampForms<KvVector3>([&](double t, const KvVector3 &below, const KvVector3 &above) {
    return ramp.SetEntry(t, below, above);
  });
}

bool KvPatternParams::DepthRamp(KvFloatGradient &ramp, double &amount) {
  return Ramp(ramp) || Number(amount);
}
