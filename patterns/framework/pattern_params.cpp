// The parameter walk of the pattern factories: names, value forms, handle
// checks and the family's reports.
#include "patterns/framework/pattern_params.h"

#include <cstring>
#include <string>

#include "foundation/factor_ceiling.h"
#include "foundation/parameter_name.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

KvPatternParams::KvPatternParams(KvScene *scene_, const KvArgList &args_, const char *location_)
    : scene(scene_),
      args(args_),
      location(location_),
      handler(scene_ ? scene_->GetErrorHandler() : KvDefaultErrorHandler),
      size(args_.GetSize()),
      index(0),
      name(""),
      refused(false) {
  refused = !KvArgListIsFinite(args, [this](const std::string &m) { Report(m.c_str()); });
}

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

void KvPatternParams::Seek(long at) {
  index = at;
  const char *text = at >= 0 && Kind(0) == KV_ARG_STRING ? Value(0).GetString() : nullptr;
  name = text ? text : "";
}

bool KvPatternParams::Is(const char *candidate) const { return KvParameterIs(name, candidate); }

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
  if (!Single(KV_ARG_VECTOR3, &KvArgType::GetVector3, value))
    return false;
  value = KvClampFactor(handler, location, name, value);
  return true;
}
bool KvPatternParams::Point(KvVector3 &value) {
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
  scene->GetInternal()->patternOperands.Add(pattern->nesting);
  return true;
}

static bool KvAllOfKind(const KvPatternParams &p, long kind, long n) {
  for (long k = 1; k <= n; k++)
    if (p.Kind(k) != kind)
      return false;
  return true;
}

bool KvPatternParams::Ints(long *values, long n) {
  if (!KvAllOfKind(*this, KV_ARG_INT, n))
    return false;
  for (long k = 0; k < n; k++)
    values[k] = Value(k + 1).GetInt();
  Take(n);
  return true;
}

bool KvPatternParams::Numbers(double *values, long n) {
  if (!KvAllOfKind(*this, KV_ARG_FLOAT, n))
    return false;
  for (long k = 0; k < n; k++)
    values[k] = Value(k + 1).GetFloat();
  Take(n);
  return true;
}

bool KvPatternParams::Colors(KvVector3 *values, long n) {
  if (!Points(values, n))
    return false;
  for (long k = 0; k < n; k++)
    values[k] = KvClampFactor(handler, location, name, values[k]);
  return true;
}

bool KvPatternParams::Points(KvVector3 *values, long n) {
  if (!KvAllOfKind(*this, KV_ARG_VECTOR3, n))
    return false;
  for (long k = 0; k < n; k++)
    values[k] = Value(k + 1).GetVector3();
  Take(n);
  return true;
}

bool KvPatternParams::Patterns(KvPattern **patterns, long n) {
  if (!KvAllOfKind(*this, KV_ARG_INT, n))
    return false;
  // Every handle is checked (and each bad one reported) before any is set.
  bool good = true;
  KvPattern *checked;
  for (long k = 1; k <= n; k++)
    good = ResolvePattern(Value(k).GetInt(), checked) && good;
  if (good)
    for (long k = 1; k <= n; k++)
      ResolvePattern(Value(k).GetInt(), patterns[k - 1]);
  Take(n);
  return true;
}

bool KvPatternParams::IntAndNumbers(long &value, double *numbers, long n) {
  if (Kind(1) != KV_ARG_INT)
    return false;
  value = Value(1).GetInt();
  long given = 0;
  while (given < n && Kind(2 + given) == KV_ARG_FLOAT) {
    numbers[given] = Value(2 + given).GetFloat();
    given++;
  }
  for (long k = given; k < n; k++)
    numbers[k] = 0.0;
  Take(1 + given);
  return true;
}

bool KvPatternParams::Refuse(long n) {
  WrongType();
  index += n;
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
    KvVector3 b = KvClampFactor(handler, location, name, below);
    return ramp.SetEntry(t, b, KvClampFactor(handler, location, name, above));
  });
}

bool KvPatternParams::DepthRamp(KvFloatGradient &ramp, double &amount) {
  return Ramp(ramp) || Number(amount);
}
