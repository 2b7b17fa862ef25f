// The shadow, displacement, bump and property answers of the stylised
// materials.
#include "materials/stylised_material.h"

#include <cstring>

#include "patterns/framework/pattern.h"
#include "scene/node.h"

KvVector3 &KvStylisedMaterial::Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) {
  out = in * (1.0 - shadowing);
  return out;
}

KvVector3 &KvStylisedMaterial::Displace(const KvNode &node, KvVector3 &point) {
  point = node.point;
  if (displacement)
    displacement->Displace(node, point);
  return point;
}

KvVector3 &KvStylisedMaterial::Bump(const KvNode &node, KvVector3 &normal) {
  normal = node.normal;
  if (bump)
    bump->Bump(node, normal);
  return normal;
}

unsigned char KvStylisedMaterial::IsDisplaced(const KvNode &) { return displacement != nullptr; }
unsigned char KvStylisedMaterial::IsDisplaced() { return displacement != nullptr; }

void KvStylisedMaterial::GetProperty(char *name, const KvNode &, double &value) {
  if (std::strcmp(name, "opaqueness") == 0)
    value = shadowing == 0.0 ? 0.0 : 1.0;
}

void KvStylisedMaterial::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "IOR") == 0)
    value = 1.0;
}
