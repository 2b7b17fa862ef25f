// The parameter walk shared by the material factories.
#include "materials/material_params.h"

#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/parameter_name.h"
#include "patterns/framework/pattern_gradients.h"
#include "patterns/framework/pattern_params.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

KvMaterialParameterWalk::KvMaterialParameterWalk(KvScene *scene, const KvArgList &args,
                                                 const char *location)
    : scene_(scene),
      args_(args),
      location_(location),
      handler_(scene ? scene->GetErrorHandler() : KvDefaultErrorHandler),
      size_(args.GetSize()),
      index_(-1),
      next_(0),
      name_("") {
  refused_ = !KvArgListIsFinite(args, [this](const std::string &m) { Report(m); });
}

bool KvMaterialParameterWalk::Next() {
  // A name nobody consumed moves on by one entry.
  if (next_ <= index_)
    next_ = index_ + 1;
  while (next_ < size_) {
    index_ = next_;
    const KvArgType &entry = args_.Get(index_);
    if (entry.type == KV_ARG_STRING) {
      const char *text = entry.GetString();
      name_ = text ? text : "";
      return true;
    }
    // Not a name: reported and skipped, never read as another kind.
    name_ = "";
    Report("wrong type for parameter id");
    next_ = index_ + 1;
  }
  index_ = size_;
  return false;
}

bool KvMaterialParameterWalk::Is(const char *name) const { return KvParameterIs(name_, name); }

bool KvMaterialParameterWalk::Has(long offset, long kind) const {
  long i = index_ + offset;
  return i >= 0 && i < size_ && args_.Get(i).type == kind;
}

long KvMaterialParameterWalk::IntAt(long offset) const {
  return args_.Get(index_ + offset).GetInt();
}

double KvMaterialParameterWalk::FloatAt(long offset) const {
  return args_.Get(index_ + offset).GetFloat();
}

KvVector3 KvMaterialParameterWalk::VectorAt(long offset) const {
  return args_.Get(index_ + offset).GetVector3();
}

void KvMaterialParameterWalk::Take(long values) { next_ = index_ + 1 + values; }

void KvMaterialParameterWalk::Report(const std::string &message) {
  KvError error(message.c_str(), location_, 1);
  handler_(error);
}

double KvMaterialParameterWalk::Clamp(double value, double lo, double hi) {
  if (value >= lo && value <= hi)
    return value;
  double clamped = value < lo ? lo : hi;
  KvWarnClamped(handler_, location_, name_, value, clamped);
  return clamped;
}

long KvMaterialParameterWalk::ClampCount(long value, long lo, long hi) {
  return KvClampCount(handler_, location_, name_, value, lo, hi);
}

void KvMaterialParameterWalk::WrongType() {
  next_ = index_ + 1;
  Report(std::string("wrong type for \"") + name_ + "\" parameter");
}

void KvMaterialParameterWalk::Unknown() {
  next_ = index_ + 1;
  Report(std::string("unknown parameter ") + name_ + "\n");
}

bool KvMaterialParameterWalk::ReadPatternHandle(KvPattern *&pattern) {
  long handle = IntAt(1);
  Take(1);
  if (!scene_ || handle < 0 || handle >= scene_->GetPatternCount()) {
    Report("bad pattern handle " + std::to_string(handle) + " for \"" + name_ + "\" parameter");
    return false;
  }
  pattern = scene_->GetPattern(handle);
  return true;
}

int KvMaterialParameterWalk::ReadColorOrPattern(KvVector3 &color, KvPattern *&pattern) {
  if (Has(1, KV_ARG_VECTOR3)) {
    color = args_.Get(index_ + 1).GetVector3();
    Take(1);
    return 1;
  }
  if (Has(1, KV_ARG_INT))
    return ReadPatternHandle(pattern) ? 2 : 0;
  WrongType();
  return 0;
}

int KvMaterialParameterWalk::ReadScalarOrPattern(double &value, KvPattern *&pattern) {
  if (Has(1, KV_ARG_FLOAT)) {
    value = FloatAt(1);
    Take(1);
    return 1;
  }
  if (Has(1, KV_ARG_INT))
    return ReadPatternHandle(pattern) ? 2 : 0;
  WrongType();
  return 0;
}

bool KvMaterialParameterWalk::Pattern(KvPattern *&pattern) {
  if (!Has(1, KV_ARG_INT)) {
    WrongType();
    return false;
  }
  return ReadPatternHandle(pattern);
}

bool KvMaterialParameterWalk::ResolveMaterial(long handle, const KvMaterial *self,
                                              KvMaterial *&material) {
  long count = scene_ ? scene_->GetMaterialCount() : 0;
  // The material being made receives the next handle when the scene
  // lists it.
  if (self &&
      (handle == count || (handle >= 0 && handle < count && scene_->GetMaterial(handle) == self))) {
    Report(std::string("wrong type for \"") + name_ + "\" parameter");
    return false;
  }
  if (handle < 0 || handle >= count) {
    Report("bad material handle " + std::to_string(handle) + " for \"" + name_ + "\" parameter");
    return false;
  }
  material = scene_->GetMaterial(handle);
  scene_->GetInternal()->materialOperands.Add(material->nesting);
  return true;
}

bool KvMaterialParameterWalk::Material(KvMaterial *&material, const KvMaterial *self) {
  if (!Has(1, KV_ARG_INT)) {
    WrongType();
    return false;
  }
  long handle = IntAt(1);
  Take(1);
  return ResolveMaterial(handle, self, material);
}

bool KvMaterialParameterWalk::MaterialRamp(KvMaterialGradient &ramp, const KvMaterial *self) {
  // The ramp forms are the pattern walk's, read over the same list from
  // the current name, with this factory's location and handler.
  KvPatternParams forms(scene_, args_, location_);
  forms.Seek(index_);
  bool read = forms.RampForms<long>([&](double t, long below, long above) {
    KvMaterial *a = nullptr, *b = nullptr;
    bool good = ResolveMaterial(below, self, a);
    // A single-material key names its handle once.
    if (above == below)
      b = a;
    else
      good = ResolveMaterial(above, self, b) && good;
    // A key left out for a refused handle does not fill the ramp.
    return !good || ramp.SetEntry(t, a, b);
  });
  if (!read) {
    WrongType();
    return false;
  }
  next_ = forms.Position();
  return true;
}

bool KvMaterialParameterWalk::Int(long &value) {
  if (!Has(1, KV_ARG_INT)) {
    WrongType();
    return false;
  }
  value = IntAt(1);
  Take(1);
  return true;
}

bool KvMaterialParameterWalk::Float(double &value) {
  if (!Has(1, KV_ARG_FLOAT)) {
    WrongType();
    return false;
  }
  value = FloatAt(1);
  Take(1);
  return true;
}

bool KvMaterialParameterWalk::Vector(KvVector3 &value) {
  if (!Has(1, KV_ARG_VECTOR3)) {
    WrongType();
    return false;
  }
  value = args_.Get(index_ + 1).GetVector3();
  Take(1);
  return true;
}

void KvMaterialParameterWalk::OptionalInt(long &second) {
  if (Has(2, KV_ARG_INT)) {
    second = IntAt(2);
    Take(2);
  }
}

bool KvMaterialParameterWalk::Int(long &value, long &second) {
  if (!Int(value))
    return false;
  OptionalInt(second);
  return true;
}

bool KvMaterialParameterWalk::Float(double &value, long &second) {
  if (!Float(value))
    return false;
  OptionalInt(second);
  return true;
}

bool KvMaterialParameterWalk::IntPair(long &first, long &second) {
  if (!Has(1, KV_ARG_INT) || !Has(2, KV_ARG_INT)) {
    WrongType();
    return false;
  }
  first = IntAt(1);
  second = IntAt(2);
  Take(2);
  return true;
}

bool KvMaterialParameterWalk::IntFloats(long &value, double &first, double &second) {
  if (!Int(value))
    return false;
  first = 0.0;
  second = 0.0;
  if (Has(2, KV_ARG_FLOAT)) {
    first = FloatAt(2);
    Take(2);
    if (Has(3, KV_ARG_FLOAT)) {
      second = FloatAt(3);
      Take(3);
    }
  }
  return true;
}
