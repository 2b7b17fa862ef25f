// Material base: registration with the scene, the defaults of every shading
// operation, and the finite-difference displacement (parametric form on
// parametric surfaces, tangent-frame form elsewhere).
#include "materials/material.h"

#include "scene/node.h"
#include "scene/object.h"
#include "scene/scene.h"

KvMaterial::KvMaterial(KvScene *scene_)
    : scene(scene_), lcs(0), ilcs(0), lightSet(0), interior(0), empty(0) {
  if (scene)
    scene->CreateMaterial(this);
}

KvMaterial::~KvMaterial() {}
void KvMaterial::Init() {}
void KvMaterial::Spawn(const KvNode &) {}
void KvMaterial::React(const KvNode &, KvPhoton, long) {}

KvVector3 &KvMaterial::Light(const KvNode &, KvVector3 &color, double &, long) { return color; }

KvVector3 &KvMaterial::Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

KvVector3 &KvMaterial::Radiosity(const KvNode &, KvVector3 &a, KvVector3 &) { return a; }

KvVector3 &KvMaterial::Diffuse(const KvNode &, KvVector3 &color, long) { return color; }

KvVector3 &KvMaterial::Displace(const KvNode &node, KvVector3 &point) {
  point = node.point;
  return point;
}

KvVector3 &KvMaterial::Bump(const KvNode &node, KvVector3 &normal) {
  normal = node.normal;
  return normal;
}

unsigned char KvMaterial::IsDisplaced(const KvNode &) { return 0; }
unsigned char KvMaterial::IsDisplaced() { return 0; }
void KvMaterial::GetProperty(char *, const KvNode &, double &) {}
void KvMaterial::GetProperty(char *, const KvNode &, KvVector3 &) {}
void KvMaterial::GetProperty(char *, double &) {}
void KvMaterial::GetProperty(char *, KvVector3 &) {}

namespace {

KvVector3 CrossOf(const KvVector3 &a, const KvVector3 &b) {
  KvVector3 out;
  Cross(a, b, out);
  return out;
}

}  // namespace

void KvMaterial::Displace(const KvNode &node, KvVector3 &point, KvVector3 &normal) {
  if (!IsDisplaced(node)) {
    point = node.point;
    normal = node.normal;
    return;
  }

  if (node.object && node.object->IsSurface()) {
    // Parametric form: neighbours along u and v on the surface itself.
    const KvObject *object = node.object;
    KvNode h = node;
    object->Parametrize(h.u, h.v, h);
    KvVector3 n = h.normal;
    KvNode nu = h;
    KvNode nv = h;
    double du = node.du < 1e-6 ? 1e-6 : node.du;
    double dv = node.dv < 1e-6 ? 1e-6 : node.dv;
    object->Parametrize(h.u + du, h.v, nu);
    object->Parametrize(h.u, h.v + dv, nv);
    KvVector3 dpu = nu.point - h.point;
    KvVector3 dpv = nv.point - h.point;
    // Step over a degenerate parametrisation by doubling steps.
    for (double s = 2.0 * du; dpu.SqLength() < 1e-16 && s < 1.0; s *= 2.0) {
      object->Parametrize(h.u + s, h.v, nu);
      dpu = nu.point - h.point;
    }
    for (double s = 2.0 * dv; dpv.SqLength() < 1e-16 && s < 1.0; s *= 2.0) {
      object->Parametrize(h.u, h.v + s, nv);
      dpv = nv.point - h.point;
    }
    KvVector3 n0 = CrossOf(dpu, dpv);
    if (Dot(n0, n) < 0.0)
      n0 = -n0;
    KvVector3 p0, pu, pv;
    Displace(h, p0);
    Displace(nu, pu);
    Displace(nv, pv);
    KvVector3 nd = CrossOf(pu - p0, pv - p0);
    if (Dot(nd, n) < 0.0)
      nd = -nd;
    n.Normalize();
    n0.Normalize();
    nd.Normalize();
    normal = nd + (n - n0);
    point = p0;
    return;
  }

  // Tangent-frame form: neighbours 1e-6 away along two tangents.
  KvVector3 m = node.normal;
  KvVector3 t1 = CrossOf(KvVector3(1.0, 1.0, 1.0), m);
  // A normal along the diagonal takes the x axis as its helper instead.
  if (t1.Length() <= 1e-6 * m.Length())
    t1 = CrossOf(KvVector3(1.0, 0.0, 0.0), m);
  KvVector3 t2 = CrossOf(m, t1);
  t1.Normalize();
  t2.Normalize();
  t1 *= 1e-6;
  t2 *= 1e-6;
  KvNode h = node;
  KvNode a = node;
  KvNode b = node;
  a.point += t1;
  a.geometricPoint += t1;
  b.point += t2;
  b.geometricPoint += t2;
  KvVector3 d0, da, db;
  Displace(h, d0);
  Displace(a, da);
  Displace(b, db);
  KvVector3 nd = CrossOf(da - d0, db - d0);
  if (Dot(nd, m) < 0.0)
    nd = -nd;
  normal = nd;
  point = d0;
}

KvMaterialFactory::~KvMaterialFactory() {}
