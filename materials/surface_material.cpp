// The shared part of the "standard" and "diffuse" materials.
#include "materials/surface_material.h"

#include <cstring>

#include "materials/material_params.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"

KvSurfaceMaterial::KvSurfaceMaterial(KvScene *scene, long visibilityLimit)
    : KvMaterial(scene), visibilityMax(visibilityLimit), visibilityDefaultMax(visibilityLimit) {}

KvVector3 &KvSurfaceMaterial::Displace(const KvNode &node, KvVector3 &point) {
    point = node.point;
    if (displacement)
        displacement->Displace(node, point);
    return point;
}

KvVector3 &KvSurfaceMaterial::Bump(const KvNode &node, KvVector3 &normal) {
    normal = node.normal;
    if (bump)
        bump->Bump(node, normal);
    return normal;
}

unsigned char KvSurfaceMaterial::IsDisplaced(const KvNode &) { return displacement != nullptr; }
unsigned char KvSurfaceMaterial::IsDisplaced() { return displacement != nullptr; }

void KvSurfaceMaterial::GetProperty(char *name, const KvNode &, double &value) {
    if (std::strcmp(name, "opaqueness") == 0)
        value = shadowing;
}

bool KvReadSurfaceParameter(KvMaterialParameterWalk &walk, KvSurfaceMaterial *m) {
    if (walk.Is("ka")) {
        walk.ColorOrPattern([m](auto value) { m->SetKa(value); });
    } else if (walk.Is("kr")) {
        walk.ColorOrPattern([m](auto value) { m->SetKr(value); });
    } else if (walk.Is("displacement")) {
        KvPattern *pattern;
        if (walk.Pattern(pattern))
            m->SetDisplacement(pattern);
    } else if (walk.Is("bump")) {
        KvPattern *pattern;
        if (walk.Pattern(pattern))
            m->SetBump(pattern);
    } else if (walk.Is("radiosity")) {
        long value;
        if (walk.Int(value))
            m->SetRadiosity(value);
    } else if (walk.Is("shadowing")) {
        double value;
        if (walk.Float(value))
            m->SetShadow(value);
    } else if (walk.Is("visibility")) {
        long lo, hi = m->visibilityDefaultMax;
        if (walk.Int(lo, hi))
            m->SetVisibility(lo, hi);
    } else if (walk.Is("empty")) {
        walk.Flag();
        m->SetEmpty();
    } else {
        return false;
    }
    return true;
}
