// Shading dispatch of a hit record: path bookkeeping, the default interface's
// switches, the parametric normal, displacement and bump around the
// material's work, and the medium's interior along the ray segment.
#include "scene/node.h"

#include "gi/default_interface.h"
#include "interiors/interior.h"
#include "lights/photon.h"
#include "lights/photon_emission.h"
#include "materials/material.h"
#include "scene/object.h"
#include "scene/scene.h"

namespace {

KvDefaultInterface *DefaultInterface(KvScene *scene) {
  return static_cast<KvDefaultInterface *>(scene->GetDefaultSlot());
}

// Puts the parametric normal, displacement and bump into the record for the
// duration of one material call and restores point and normal afterwards
// (the parametric normal stays).
class PreparedHit {
 public:
  // `lastUse` (with the shading call's channel): the caller reads nothing
  // of the record after the call, so that what the material does not read
  // need not be worked out.
  __attribute__((always_inline))
  PreparedHit(KvNode &node, const KvDefaultInterface *di, bool lastUse = false, long channel = 0)
      : node_(node) {
    // The material's Light may run on the record as the hit left it (see
    // KvMaterial::LightReadsSurface, which answers for the surface's normal
    // and for displacement and bump too).
    if (lastUse && !node.material->LightReadsSurface(node, channel)) {
      node.normalPending = 1;
      return;
    }
    node.normalPending = 0;
    node.ResolveUV();
    if (node.object && node.object->IsSurface())
      node.object->NParametrize(node.u, node.v, node.normal);
    // A material whose Displace and Bump give the point and normal back as
    // they are leaves the record as it is: nothing to do or to restore.
    if (!di->displacementOn || !node.material->MovesHit())
      return;
    restore_ = true;
    keptPoint_ = node.point;
    keptNormal_ = node.normal;
    KvVector3 p, n;
    node.material->Displace(node, p, n);
    node.point = p;
    node.normal = n;
    KvVector3 bumped = n;
    node.material->Bump(node, bumped);
    node.normal = bumped;
  }
  ~PreparedHit() {
    if (!restore_)
      return;
    node_.point = keptPoint_;
    node_.normal = keptNormal_;
  }
  PreparedHit(const PreparedHit &) = delete;
  PreparedHit &operator=(const PreparedHit &) = delete;

 private:
  KvNode &node_;
  bool restore_ = false;
  KvVector3 keptPoint_;
  KvVector3 keptNormal_;
};

// The interior of the medium the channel's path is in, or null.
KvInterior *Medium(KvScene *scene, long channel) {
  KvMaterial *m = scene->GetTransmissionOut(channel);
  return m ? m->interior : nullptr;
}

}  // namespace

// Shared walk of Light and Diffuse: path bracket, depth cut, material call
// (done by `shade` on the prepared record) and the medium's filter.  A
// record without material has full coverage when `coverage` is given.
// KvNode::MissShadesClear answers ahead for a record without material:
// the two change together.
template <class Shade>
static __attribute__((always_inline)) inline KvVector3 &ShadeAlongRay(KvNode &node, KvScene *scene,
                                                                      KvVector3 &color,
                                                                      long channel,
                                                                      double *coverage,
                                                                      bool lastUse, Shade shade) {
  KvDefaultInterface *di = DefaultInterface(scene);
  scene->PathBegin(channel);
  long depth = scene->PathDepth(channel);
  if (!scene->GetADC(channel) || depth > di->traceDepth) {
    scene->PathEnd(channel);
    color = KvVector3(0.0, 0.0, 0.0);
    return color;
  }
  node.channel = channel;
  KvVector3 c(0.0, 0.0, 0.0);
  if (node.material) {
    PreparedHit prepared(node, di, lastUse, channel);
    shade(c);
  } else if (coverage) {
    *coverage = 1.0;
  }
  KvInterior *interior = di->volumesOn ? Medium(scene, channel) : nullptr;
  if (interior)
    interior->Volume(node.origin, node.geometricPoint, c, color, channel);
  else
    color = c;
  scene->PathEnd(channel);
  return color;
}

bool KvNode::MissShadesClear(KvScene *scene, long channel) {
  // ShadeAlongRay without a material: its depth cut, taken on the depth
  // after its PathBegin, leaves the coverage as it was; its medium filters
  // the segment (which may add light and read TAGs).  Only the plain case
  // answers true.
  const KvDefaultInterface *di = DefaultInterface(scene);
  if (!scene->GetADC(channel) || scene->PathDepth(channel) + 1 > di->traceDepth)
    return false;
  return !(di->volumesOn && Medium(scene, channel));
}

static __attribute__((always_inline)) inline KvVector3 &LightOf(KvNode &node, KvScene *scene,
                                                                KvVector3 &color, long ch,
                                                                bool lastUse) {
  return ShadeAlongRay(node, scene, color, ch, nullptr, lastUse, [&](KvVector3 &c) {
    double coverage = 1.0;
    node.material->Light(node, c, coverage, ch);
  });
}

static __attribute__((always_inline)) inline KvVector3 &LightOf(KvNode &node, KvScene *scene,
                                                                KvVector3 &color, double &coverage,
                                                                long ch, bool lastUse) {
  return ShadeAlongRay(node, scene, color, ch, &coverage, lastUse,
                       [&](KvVector3 &c) { node.material->Light(node, c, coverage, ch); });
}

KvVector3 &KvNode::Light(KvScene *scene, KvVector3 &color, long ch) {
  return LightOf(*this, scene, color, ch, false);
}

KvVector3 &KvNode::Light(KvScene *scene, KvVector3 &color, double &coverage, long ch) {
  return LightOf(*this, scene, color, coverage, ch, false);
}

KvVector3 &KvNode::LightLast(KvScene *scene, KvVector3 &color, long ch) {
  return LightOf(*this, scene, color, ch, true);
}

KvVector3 &KvNode::LightLast(KvScene *scene, KvVector3 &color, double &coverage, long ch) {
  return LightOf(*this, scene, color, coverage, ch, true);
}

KvVector3 &KvNode::Diffuse(KvScene *scene, KvVector3 &color, long ch) {
  return ShadeAlongRay(*this, scene, color, ch, nullptr, false,
                       [&](KvVector3 &c) { material->Diffuse(*this, c, ch); });
}

KvVector3 &KvNode::Shadow(KvScene *scene, KvVector3 light, KvVector3 &result, long ch) {
  KvDefaultInterface *di = DefaultInterface(scene);
  if (!di->shadowsOn) {
    result = light;
    return result;
  }
  if (!scene->GetADC(ch)) {
    result = light * 0.5;
    return result;
  }
  channel = ch;
  if (KvInterior *interior = Medium(scene, ch)) {
    interior->Shadow(origin, geometricPoint, light, result, ch);
    // The light is used up in the medium: less than 1/256 of what came in
    // is left (a share of it, so that a weak light meets the surface as a
    // strong one does).
    if (result.SqLength() < light.SqLength() * (1.0 / 65536.0))
      return result;
    light = result;
  }
  if (!material) {
    result = light;
    return result;
  }
  if (!material->ShadowReadsHit()) {
    // Neither the filter nor displacement and bump read anything of the
    // hit: the parametric normal and the surface parameters are not worked
    // out for it.  (The query would leave the parametric normal in the
    // record; the shadow walk reads only the record's point and material
    // afterwards.)
    material->Shadow(*this, light, result, ch);
    return result;
  }
  PreparedHit prepared(*this, di);
  material->Shadow(*this, light, result, ch);
  return result;
}

void KvNode::React(KvScene *scene, KvPhoton photon, long ch) {
  if (!material)
    return;
  // A photon path whose transmission stack is full ends here.
  if (KvTransmissionFull(scene, ch))
    return;
  channel = ch;
  scene->PathBegin(ch);
  {
    PreparedHit prepared(*this, DefaultInterface(scene));
    material->React(*this, photon, ch);
  }
  scene->PathEnd(ch);
}

KvVector3 &KvNode::Radiosity(KvScene *scene, KvVector3 &a, KvVector3 &b) {
  if (!material)
    return a;
  return material->Radiosity(*this, a, b);
}

KvVector3 &KvNode::Bump(KvScene *scene, KvVector3 &n) {
  n = normal;
  if (material && DefaultInterface(scene)->displacementOn)
    material->Bump(*this, n);
  return n;
}

KvVector3 &KvNode::Displace(KvScene *scene, KvVector3 &p) {
  p = point;
  if (material && DefaultInterface(scene)->displacementOn)
    material->Displace(*this, p);
  return p;
}

bool KvDeferUV::on = false;

void KvNode::ResolvePendingUV() {
  if (object)
    object->ResolveUV(*this);
  uvPending = 0;
}

void KvNode::Spawn(KvScene *scene) {
  if (material)
    material->Spawn(*this);
}
