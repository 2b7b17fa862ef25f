// The parameter walk of the pattern factories: names, value forms, handle
// checks and the family's reports.
#include "patterns/framework/pattern_params.h"

#include <cstring>
#include <string>

#include "scene/scene.h"

KvPatternParams::KvPatternParams(KvScene *scene_, const KvArgList &args_, const char *location_)
    : scene(scene_), args(args_), location(location_),
      handler(scene_ ? scene_->GetErrorHandler() : KvDefaultErrorHandler),
      size(args_.GetSize()), index(0), name("") {}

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

bool KvPatternParams::Int(long &value) {
    if (Kind(1) != KV_ARG_INT)
        return false;
    value = Value(1).GetInt();
    Take(1);
    return true;
}

bool KvPatternParams::Number(double &value) {
    if (Kind(1) != KV_ARG_FLOAT)
        return false;
    value = Value(1).GetFloat();
    Take(1);
    return true;
}

bool KvPatternParams::Color(KvVector3 &value) {
    if (Kind(1) != KV_ARG_VECTOR3)
        return false;
    value = Value(1).GetVector3();
    Take(1);
    return true;
}

bool KvPatternParams::Vector2(KvVector2 &value) {
    if (Kind(1) != KV_ARG_VECTOR2)
        return false;
    value = Value(1).GetVector2();
    Take(1);
    return true;
}

bool KvPatternParams::Matrix3(KvMatrix3 &value) {
    if (Kind(1) != KV_ARG_MATRIX3)
        return false;
    value = Value(1).GetMatrix3();
    Take(1);
    return true;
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

bool KvPatternParams::ResolvePattern(long handle, KvPattern *&pattern) {
    if (!scene || handle < 0 || handle >= scene->GetPatternCount()) {
        Report(KvFormatMessage("bad pattern handle %ld in \"%s\" parameter", handle, name).c_str());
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
        Report(KvFormatMessage("bad texture handle %ld in \"%s\" parameter", handle, name).c_str());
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
    return RampForms<double>([&](double t, double below, double above) {
        return ramp.SetEntry(t, below, above);
    });
}

bool KvPatternParams::Ramp(KvColorGradient &ramp) {
    return RampForms<KvVector3>([&](double t, const KvVector3 &below, const KvVector3 &above) {
        return ramp.SetEntry(t, below, above);
    });
}

bool KvPatternParams::DepthRamp(KvFloatGradient &ramp, double &amount) {
    return Ramp(ramp) || Number(amount);
}
