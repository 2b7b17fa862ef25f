// The light factories' parameter walk: names, typed value forms, reports.
#include "lights/light_params.h"

#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/factor_ceiling.h"
#include "foundation/parameter_name.h"
#include "lights/light.h"
#include "scene/scene.h"

KvLightParameterWalk::KvLightParameterWalk(KvScene *scene, const KvArgList &args,
                                           const char *location)
    : scene_(scene),
      args_(args),
      location_(location),
      handler_(scene->GetErrorHandler()),
      size_(args.GetSize()),
      index_(-1),
      next_(0),
      name_("") {
  refused_ = !KvArgListIsFinite(args, [this](const std::string &m) { Report(m); });
}

bool KvLightParameterWalk::Next() {
  // A name that no form consumed is passed over.
  if (next_ == index_)
    next_ = index_ + 1;
  while (next_ < size_) {
    index_ = next_;
    const KvArgType &entry = args_.Get(index_);
    if (entry.type == KV_ARG_STRING) {
      const char *text = entry.GetString();
      name_ = text ? text : "";
      return true;
    }
    Report("wrong type for parameter id");
    next_ = index_ + 1;
  }
  index_ = next_;
  name_ = "";
  return false;
}

bool KvLightParameterWalk::Is(const char *name) const { return KvParameterIs(name_, name); }

bool KvLightParameterWalk::Has(long offset, long kind) const {
  long i = index_ + offset;
  return i >= 0 && i < size_ && args_.Get(i).type == kind;
}

const char *KvLightParameterWalk::StringAt(long offset) const {
  const char *text = args_.Get(index_ + offset).GetString();
  return text ? text : "";
}

void KvLightParameterWalk::Take(long values) { next_ = index_ + 1 + values; }

void KvLightParameterWalk::Report(const std::string &message) {
  KvError error(message.c_str(), location_, 1);
  handler_(error);
}

bool KvLightParameterWalk::WithinReach(const KvVector3 *points, long count) {
  for (long i = 0; i < count; ++i) {
    const KvVector3 &p = points[i];
    if (std::fabs(p.x) <= KV_LIGHT_REACH && std::fabs(p.y) <= KV_LIGHT_REACH &&
        std::fabs(p.z) <= KV_LIGHT_REACH)
      continue;
    Report(KvFormatMessage("position (%g, %g, %g) has a coordinate beyond %g", p.x, p.y, p.z,
                           KV_LIGHT_REACH));
    return false;
  }
  return true;
}

void KvLightParameterWalk::WrongType() {
  Report(std::string("wrong type for \"") + name_ + "\" parameter");
  Take(0);
}

void KvLightParameterWalk::Unknown() {
  // Built as a string: a name of any length fits.
  Report(std::string("unknown parameter ") + name_ + "\n");
  Take(0);
}

bool KvLightParameterWalk::Vector(KvVector3 &out) {
  if (!Has(1, KV_ARG_VECTOR3)) {
    WrongType();
    return false;
  }
  out = args_.Get(index_ + 1).GetVector3();
  Take(1);
  return true;
}

bool KvLightParameterWalk::Vectors(KvVector3 *out, long count) {
  for (long k = 1; k <= count; ++k) {
    if (!Has(k, KV_ARG_VECTOR3)) {
      WrongType();
      return false;
    }
  }
  for (long k = 0; k < count; ++k)
    out[k] = args_.Get(index_ + 1 + k).GetVector3();
  Take(count);
  return true;
}

bool KvLightParameterWalk::Position(const KvLight *light, KvVector3 &out) {
  KvVector3 p;
  if (!Vector(p))
    return false;
  out = light->lcs ? light->lcs->Point(p) : p;
  return true;
}

bool KvLightParameterWalk::NonZeroVector(KvVector3 &out) {
  KvVector3 v;
  if (!Vector(v))
    return false;
  // Also a vector so short that its length rounds to 0: it cannot be
  // made a unit direction.
  if (v.Length() == 0.0) {
    Report(std::string("bad value for \"") + name_ + "\" parameter");
    return false;
  }
  // A direction whose squares overflow would be normalised to 0: it is
  // taken at the size of its largest component, which keeps its sense.
  if (!std::isfinite(v.SqLength()))
    v *= 1.0 / KvLargestMagnitude(v);
  out = v;
  return true;
}

bool KvLightParameterWalk::Direction(const KvLight *light, KvVector3 &out) {
  KvVector3 d;
  if (!Vector(d))
    return false;
  out = light->lcs ? light->lcs->Direction(d) : d;
  return true;
}

bool KvLightParameterWalk::Float(double &out) {
  if (!Has(1, KV_ARG_FLOAT)) {
    WrongType();
    return false;
  }
  out = args_.Get(index_ + 1).GetFloat();
  Take(1);
  return true;
}

bool KvLightParameterWalk::Floats(double &a, double &b) {
  if (!Has(1, KV_ARG_FLOAT) || !Has(2, KV_ARG_FLOAT)) {
    Report(std::string("wrong types for \"") + name_ + "\" parameter");
    Take(0);
    return false;
  }
  a = args_.Get(index_ + 1).GetFloat();
  b = args_.Get(index_ + 2).GetFloat();
  Take(2);
  return true;
}

bool KvLightParameterWalk::Int(long &out) {
  if (!Has(1, KV_ARG_INT)) {
    WrongType();
    return false;
  }
  out = args_.Get(index_ + 1).GetInt();
  Take(1);
  return true;
}

bool KvLightParameterWalk::Byte(unsigned char &out) {
  long v;
  if (!Int(v))
    return false;
  out = static_cast<unsigned char>(v & 0xFF);
  return true;
}

bool KvLightParameterWalk::Switch(unsigned char &out) {
  long v;
  if (!Int(v))
    return false;
  out = v != 0 ? 1 : 0;
  return true;
}

bool KvLightParameterWalk::Color(KvVector3 &out) {
  KvVector3 c;
  if (!Vector(c))
    return false;
  out = KvClampFactor(handler_, location_, name_, c);
  return true;
}

bool KvLightParameterWalk::ColorOrPattern(KvVector3 &color, KvPattern *&pattern) {
  if (Has(1, KV_ARG_VECTOR3))
    return Color(color);
  if (!Has(1, KV_ARG_INT)) {
    WrongType();
    return false;
  }
  long handle = args_.Get(index_ + 1).GetInt();
  Take(1);
  if (handle < 0 || handle >= scene_->GetPatternCount()) {
    Report(std::string("bad pattern handle ") + std::to_string(handle) + " for \"" + name_ +
           "\" parameter");
    return false;
  }
  pattern = scene_->GetPattern(handle);
  return true;
}

bool KvLightParameterWalk::File(std::string &file, unsigned char &mode) {
  long m = -1;
  if (Has(1, KV_ARG_STRING) && Has(2, KV_ARG_INT)) {
    m = args_.Get(index_ + 2).GetInt() & 0xFF;
  } else if (Has(1, KV_ARG_STRING) && Has(2, KV_ARG_STRING)) {
    const char *word = StringAt(2);
    if (std::strcmp(word, "save") == 0)
      m = 2;
    else if (std::strcmp(word, "load") == 0)
      m = 1;
  }
  if (m < 0) {
    Report(std::string("wrong type for \"") + name_ + "\" parameter");
    // Both value entries are passed over when they exist.
    Take(index_ + 2 < size_ ? 2 : size_ - index_ - 1);
    return false;
  }
  file = StringAt(1);
  mode = static_cast<unsigned char>(m);
  Take(2);
  return true;
}

long KvLightParameterWalk::ClampCount(long value, long lo, long hi) {
  return KvClampCount(handler_, location_, name_, value, lo, hi);
}
