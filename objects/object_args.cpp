// Shared reading of object factory parameter lists.
#include "objects/object_args.h"

#include <cmath>

#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/scene.h"

KvObjectArgs::KvObjectArgs(KvScene *scene, const KvArgList &args, const char *location)
    : scene_(scene),
      args_(args),
      location_(location),
      handler_(scene ? scene->GetErrorHandler() : KvDefaultErrorHandler),
      size_(args.GetSize()) {
  if (!handler_)
    handler_ = KvDefaultErrorHandler;
  refused_ = !KvArgListIsFinite(args, [this](const std::string &m) { Report(m); });
}

bool KvObjectArgs::AllOfKind(long i, long k, long kind) const {
  if (i < 0 || i + k > size_)
    return false;
  for (long j = i; j < i + k; j++)
    if (args_.Get(j).type != kind)
      return false;
  return true;
}

void KvObjectArgs::Report(const char *message) const {
  KvError error(message, location_, 1);
  handler_(error);
}

void KvObjectArgs::Warn(const char *message) const {
  KvError error(message, location_, 0);
  handler_(error);
}

void KvObjectArgs::ReportUnknown(const char *name) const {
  Report(KvFormatMessage("unknown parameter %s\n", name));
}

void KvObjectArgs::ReportArraySize(const char *parameter) const {
  Report(KvFormatMessage("wrong array size for \"%s\" parameter", parameter));
}

void KvObjectArgs::ReportType(const char *parameter) const {
  Report(KvFormatMessage("wrong type for \"%s\" parameter", parameter));
}

void KvObjectArgs::ReportValue(const char *parameter) const {
  Report(KvFormatMessage("bad value for \"%s\" parameter", parameter));
}

long KvObjectArgs::ReadFloat(long i, const char *parameter, double &out) const {
  if (i + 1 >= size_) {
    ReportType(parameter);
    return i + 1;
  }
  if (Kind(i + 1) != KV_ARG_FLOAT) {
    ReportType(parameter);
    return i + 2;
  }
  out = args_.Get(i + 1).GetFloat();
  return i + 2;
}

long KvObjectArgs::ReadSize(long i, const char *parameter, double &out, bool positive) const {
  double value = out;
  long next = ReadFloat(i, parameter, value);
  if (value == out)
    return next;
  // A zero or non-finite size would put an infinite reciprocal into the
  // shape's arithmetic and NaN into its hits; a negative one, where only a
  // positive extent is meaningful, leaves a shape no ray can meet.
  if (value == 0.0 || !std::isfinite(value) || (positive && value < 0.0))
    ReportValue(parameter);
  else
    out = value;
  return next;
}

const char *KvObjectArgs::Name(long i) const {
  const KvArgType &entry = args_.Get(i);
  if (entry.type != KV_ARG_STRING) {
    Report("wrong type for parameter id");
    return nullptr;
  }
  const char *name = entry.GetString();
  return name ? name : "";
}

long KvObjectArgs::ReadVector2s(long i, long k, const char *parameter, double *out) const {
  if (i + 1 >= size_) {
    ReportType(parameter);
    return i + 1;
  }
  const KvArgType &first = args_.Get(i + 1);
  if (first.type == KV_ARG_VECTOR2_ARRAY) {
    long count = first.GetArraySize();
    if (count != k)
      ReportArraySize(parameter);
    const KvVector2 *values = first.GetVector2Array();
    for (long j = 0; j < k && j < count; j++) {
      out[2 * j] = values[j].x;
      out[2 * j + 1] = values[j].y;
    }
    return i + 2;
  }
  if (AllOfKind(i + 1, k, KV_ARG_VECTOR2)) {
    for (long j = 0; j < k; j++) {
      KvVector2 value = args_.Get(i + 1 + j).GetVector2();
      out[2 * j] = value.x;
      out[2 * j + 1] = value.y;
    }
    return i + k + 1;
  }
  if (AllOfKind(i + 1, 2 * k, KV_ARG_FLOAT)) {
    for (long j = 0; j < 2 * k; j++)
      out[j] = args_.Get(i + 1 + j).GetFloat();
    return i + 2 * k + 1;
  }
  ReportType(parameter);
  return i + 1;
}

long KvObjectArgs::ReadVector3s(long i, long k, const char *parameter, KvVector3 *out) const {
  // A name that ends the list has no value to read.
  if (i + 1 >= size_) {
    ReportType(parameter);
    return i + 1;
  }
  const KvArgType &first = args_.Get(i + 1);
  if (first.type == KV_ARG_VECTOR3_ARRAY) {
    long count = first.GetArraySize();
    if (count != k)
      ReportArraySize(parameter);
    const KvVector3 *values = first.GetVector3Array();
    for (long j = 0; j < k && j < count; j++)
      out[j] = values[j];
    return i + 2;
  }
  if (AllOfKind(i + 1, k, KV_ARG_VECTOR3)) {
    for (long j = 0; j < k; j++)
      out[j] = args_.Get(i + 1 + j).GetVector3();
    return i + k + 1;
  }
  if (first.type == KV_ARG_FLOAT_ARRAY) {
    long count = first.GetArraySize();
    if (count != 3 * k)
      ReportArraySize(parameter);
    const double *values = first.GetFloatArray();
    for (long j = 0; j < 3 * k && j < count; j++)
      out[j / 3][static_cast<int>(j % 3)] = values[j];
    return i + 2;
  }
  ReportType(parameter);
  return i + 1;
}

KvObject *KvObjectArgs::Object(long handle, const char *parameter) const {
  if (scene_ && handle >= 0 && handle < scene_->GetObjectCount()) {
    KvObject *object = scene_->GetObject(handle);
    scene_->GetInternal()->objectOperands.Add(object->nesting);
    return object;
  }
  Report(KvFormatMessage("bad object handle %ld for \"%s\" parameter", handle, parameter));
  return nullptr;
}
