// Scene functions: the recursive trace with its optional ray-colour caches,
// the diffuse trace, glitter, the default interface's settings and flags,
// the per-channel pixel TAGs and the library's texts.
#include "scene/scene_functions.h"

#include <cmath>

#include "gi/cache.h"
#include "gi/default_interface.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

namespace {

KvDefaultInterface *DI(KvScene *scene) {
  return static_cast<KvDefaultInterface *>(scene->GetDefaultSlot());
}

double FloatTag(KvScene *scene, long channel, long tag) {
  double value = 0.0;
  scene->GetTAG(channel, tag, value);
  return value;
}

long IntTag(KvScene *scene, long channel, long tag) {
  long value = 0;
  scene->GetTAG(channel, tag, value);
  return value;
}

// Traces the ray from scratch and shades what it meets; "Pixel-D" holds the
// path's distance including this hit while the hit is shaded.
KvVector3 &TraceAndShade(KvScene *scene, KvDefaultInterface *di, KvRay &ray, KvVector3 &color,
                         long channel) {
  KvFreshNodeStore fresh;
  KvNode &node = fresh.Node();
  bool hit;
  {
    // The record goes to LightLast alone (the TAG reads its distance),
    // whose shading resolves surface parameters where they are read.
    KvDeferUV deferred;
    hit = scene->Trace(ray, node, 1e-6, 1e10);
  }
  double before = 0.0;
  if (hit) {
    before = FloatTag(scene, channel, di->pixelDTag);
    scene->SetTAG(channel, di->pixelDTag, before + node.distance);
  }
  node.LightLast(scene, color, channel);
  if (hit)
    scene->SetTAG(channel, di->pixelDTag, before);
  return color;
}

// What a cache lookup chose for the store that may follow it.
struct CacheLookup {
  KvRay ray;
  long id = 0;
  long slot = 0;
};

}  // namespace

KvVector3 &KvTraceUncached(KvScene *scene, KvRay &ray, KvVector3 &color, long channel) {
  return TraceAndShade(scene, DI(scene), ray, color, channel);
}

KvVector3 &KvTrace(KvScene *scene, KvRay &ray, KvVector3 &color, long channel) {
  if (!scene->GetADC(channel)) {
    color = KvVector3(0.0, 0.0, 0.0);
    return color;
  }
  KvDefaultInterface *di = DI(scene);
  long depth = scene->PathDepth(channel);
  const long n = di->cacheCount;
  if (n <= 0 || !di->rayCaches || depth == 0)
    return TraceAndShade(scene, di, ray, color, channel);

  // Bright paths match more strictly.
  const double a = scene->GetADCValue(channel);
  const double tol =
      di->cacheMinTolerance + (1.0 - a) * (di->cacheMaxTolerance - di->cacheMinTolerance);
  const KvVector3 &o = ray.origin;
  const KvVector3 &d = ray.direction;
  double length = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z + d.x * d.x + d.y * d.y + d.z * d.z);
  double x = length * di->cacheKeyScale;
  // A key that names no cache (a negative tolerance setting, a ray that is
  // not finite) is traced without the caches.
  if (!(x >= 0.0) || !std::isfinite(x))
    return TraceAndShade(scene, di, ray, color, channel);
  double whole = std::floor(x);
  double f = x - whole;
  long b = (long)std::fmod(whole, (double)n);
  long nb;
  double nbDistance;
  if (f >= 0.5) {
    nb = b + 1;
    nbDistance = 1.0 - f;
  } else {
    nb = b - 1;
    nbDistance = f;
  }
  bool withNeighbour = nbDistance <= tol && nb >= 0;
  if (nb == n)
    nb = 0;

  KvCache &cache = di->rayCaches[b];
  KvVector3 c1, c2;
  double w1 = 0.0, w2 = 0.0;
  long clockBefore = cache.clock;
  if (!cache.GetColor(tol, ray, depth, c1, w1))
    w1 = 0.0;
  // A lookup that ran chose the slot and remembered the ray for the store.
  bool looked = cache.clock != clockBefore;
  CacheLookup lookup;
  if (looked) {
    lookup.ray = cache.lastRay;
    lookup.id = cache.lastId;
    lookup.slot = cache.lruSlot;
  }
  if (withNeighbour) {
    if (!di->rayCaches[nb].GetColor(tol, ray, depth, c2, w2))
      w2 = 0.0;
    if (w1 + w2 > 0.0) {
      color = (c1 * w1 + c2 * w2) * (1.0 / (w1 + w2));
      return color;
    }
  } else if (w1 > 0.0) {
    color = c1;
    return color;
  }
  TraceAndShade(scene, di, ray, color, channel);
  // Nested traces may have looked the same cache up since: store under this
  // lookup's ray, id and slot.
  if (looked) {
    cache.lastRay = lookup.ray;
    cache.lastId = lookup.id;
    cache.lruSlot = lookup.slot;
    cache.SetColor(color);
  }
  return color;
}

KvVector3 &KvTraceDiffuse(KvScene *scene, KvRay &ray, KvVector3 &color, long channel) {
  if (!scene->GetADC(channel)) {
    color = KvVector3(0.0, 0.0, 0.0);
    return color;
  }
  KvFreshNodeStore fresh;
  KvNode &node = fresh.Node();
  scene->Trace(ray, node, 1e-6, 1e10);
  return node.Diffuse(scene, color, channel);
}

bool KvTrace(KvScene *scene, KvRay &ray, KvNode &node, double tmin, double tmax) {
  return scene->Trace(ray, node, tmin, tmax);
}

bool KvShadowsOnlyAttenuate(KvScene *scene) { return scene->GetInternal()->shadowsOnlyAttenuate; }

void KvGlitter(KvScene *scene, long channel, const KvVector3 &color) {
  KvDefaultInterface *di = DI(scene);
  KvVector3 w;
  scene->GetADCValue(channel, w);
  scene->SetTAG(channel, di->glitterRTag,
                FloatTag(scene, channel, di->glitterRTag) + w.x * color.x);
  scene->SetTAG(channel, di->glitterGTag,
                FloatTag(scene, channel, di->glitterGTag) + w.y * color.y);
  scene->SetTAG(channel, di->glitterBTag,
                FloatTag(scene, channel, di->glitterBTag) + w.z * color.z);
}

void KvGetOuterMaterialStack(KvScene *scene, const KvVector3 &point, KvMaterialStack &stack) {
  scene->GetOuterMaterialStack(point, stack);
}

KvMaterial *KvGetOuterMaterial(KvScene *scene, const KvVector3 &point) {
  return scene->GetOuterMaterial(point);
}

void KvSetCache(KvScene *, const KvVector3 &) {}

long KvGetCache(KvScene *, KvRay &, long, KvVector3 &) { return 0; }

long KvGetTraceDepth(KvScene *s) { return DI(s)->traceDepth; }
unsigned char KvIsDisplacementOn(KvScene *s) { return DI(s)->displacementOn; }
unsigned char KvIsDisplacementOff(KvScene *s) { return DI(s)->displacementOn == 0; }
unsigned char KvAreShadowsOn(KvScene *s) { return DI(s)->shadowsOn; }
unsigned char KvAreShadowsOff(KvScene *s) { return DI(s)->shadowsOn == 0; }
unsigned char KvAreVolumesOn(KvScene *s) { return DI(s)->volumesOn; }
unsigned char KvAreVolumesOff(KvScene *s) { return DI(s)->volumesOn == 0; }
long KvGetProcessors(KvScene *s) { return DI(s)->processors; }
double KvGetLightingAccuracy(KvScene *s) { return DI(s)->lightingAccuracy; }
long KvGetLightingCount(KvScene *s) { return DI(s)->lightingCount; }
long KvGetLightingDepth(KvScene *s) { return DI(s)->lightingDepth; }
double KvGetLightingThreshold(KvScene *s) { return DI(s)->lightingThreshold; }
double KvGetLightingMaxPatchEdge(KvScene *s) { return DI(s)->lightingMaxPatchEdge; }
double KvGetLightingMinPatchEdge(KvScene *s) { return DI(s)->lightingMinPatchEdge; }
double KvGetLightingMaxAngle(KvScene *s) { return DI(s)->lightingMaxAngle; }
double KvGetLightingMinAngle(KvScene *s) { return DI(s)->lightingMinAngle; }
long KvGetLightingCells(KvScene *s) { return DI(s)->lightingCells; }
long KvGetRadDepth(KvScene *s) { return DI(s)->radiosityDepth; }
long KvGetRadTraceDepth(KvScene *s) { return DI(s)->radiosityTraceDepth; }
long KvGetRadType(KvScene *s) { return DI(s)->radiositySampling; }
long KvGetRadSamples(KvScene *s) { return DI(s)->radiositySamples; }
long KvGetRadIncrement(KvScene *s) { return DI(s)->radiosityIncrement; }
double KvGetRadThreshold(KvScene *s) { return DI(s)->radiosityThreshold; }
double KvGetRadBrightness(KvScene *s) { return DI(s)->radiosityBrightness; }
double KvGetRadMaxReuseDistance(KvScene *s) { return DI(s)->maxReuseDistance; }
double KvGetRadMinReuseDistance(KvScene *s) { return DI(s)->minReuseDistance; }
double KvGetRadMaxPatchEdge(KvScene *s) { return DI(s)->radiosityMaxPatchEdge; }
double KvGetRadMinPatchEdge(KvScene *s) { return DI(s)->radiosityMinPatchEdge; }
double KvGetRadPreview(KvScene *s) { return (double)DI(s)->radiosityPreview; }
unsigned char KvGetRadFileFlag(KvScene *s) { return DI(s)->radiosityFileMode; }
unsigned char KvGetRadMapsFlag(KvScene *s) { return DI(s)->radiosityMaps; }
long KvGetPhotonCount(KvScene *s) { return DI(s)->photonCount; }
long KvGetPhotonMapCount(KvScene *s, long second) { return DI(s)->photonMapCounts[second ? 1 : 0]; }
double KvGetMaxPhotonMapRadius(KvScene *s) { return DI(s)->maxPhotonMapRadius; }
double KvGetMinPhotonMapRadius(KvScene *s) { return DI(s)->minPhotonMapRadius; }

unsigned char KvGetSubSamplingFlag(KvScene *s) { return DI(s)->subSampling; }
void KvSetSubSamplingOn(KvScene *s) { DI(s)->subSampling = 1; }
unsigned char KvGetSubSamplingEvaluation(KvScene *s) { return DI(s)->subSamplingEvaluation; }
void KvSetSubSamplingEvaluation(KvScene *s, unsigned char on) { DI(s)->subSamplingEvaluation = on; }
unsigned char KvGetRadEvaluation(KvScene *s) { return DI(s)->radiosityEvaluation; }
void KvSetRadEvaluation(KvScene *s, unsigned char on) { DI(s)->radiosityEvaluation = on; }

long KvGetPixelX(KvScene *s, long ch) { return IntTag(s, ch, DI(s)->pixelXTag); }
void KvSetPixelX(KvScene *s, long ch, long x) { s->SetTAG(ch, DI(s)->pixelXTag, x); }
long KvGetPixelY(KvScene *s, long ch) { return IntTag(s, ch, DI(s)->pixelYTag); }
void KvSetPixelY(KvScene *s, long ch, long y) { s->SetTAG(ch, DI(s)->pixelYTag, y); }
void KvSetPixelXY(KvScene *s, long ch, long x, long y) {
  KvSetPixelX(s, ch, x);
  KvSetPixelY(s, ch, y);
}
double KvGetPixelU(KvScene *s, long ch) { return FloatTag(s, ch, DI(s)->pixelUTag); }
void KvSetPixelU(KvScene *s, long ch, double u) { s->SetTAG(ch, DI(s)->pixelUTag, u); }
double KvGetPixelV(KvScene *s, long ch) { return FloatTag(s, ch, DI(s)->pixelVTag); }
void KvSetPixelV(KvScene *s, long ch, double v) { s->SetTAG(ch, DI(s)->pixelVTag, v); }
double KvGetPixeldU(KvScene *s, long ch) { return FloatTag(s, ch, DI(s)->pixeldUTag); }
void KvSetPixeldU(KvScene *s, long ch, double du) { s->SetTAG(ch, DI(s)->pixeldUTag, du); }
double KvGetPixeldV(KvScene *s, long ch) { return FloatTag(s, ch, DI(s)->pixeldVTag); }
void KvSetPixeldV(KvScene *s, long ch, double dv) { s->SetTAG(ch, DI(s)->pixeldVTag, dv); }
void KvGetPixelUV(KvScene *s, long ch, double &u, double &v, double &du, double &dv) {
  u = KvGetPixelU(s, ch);
  v = KvGetPixelV(s, ch);
  du = KvGetPixeldU(s, ch);
  dv = KvGetPixeldV(s, ch);
}
void KvSetPixelUV(KvScene *s, long ch, double u, double v, double du, double dv) {
  KvSetPixelU(s, ch, u);
  KvSetPixelV(s, ch, v);
  KvSetPixeldU(s, ch, du);
  KvSetPixeldV(s, ch, dv);
}
double KvGetPixelR(KvScene *s, long ch) { return FloatTag(s, ch, DI(s)->pixelRTag); }
void KvSetPixelR(KvScene *s, long ch, double r) { s->SetTAG(ch, DI(s)->pixelRTag, r); }
double KvGetFOV(KvScene *s, long ch) { return FloatTag(s, ch, DI(s)->fovTag); }
void KvSetFOV(KvScene *s, long ch, double fov) { s->SetTAG(ch, DI(s)->fovTag, fov); }
long KvGetRadDepth(KvScene *s, long ch) { return IntTag(s, ch, DI(s)->radiosityDepthTag); }
void KvSetRadDepth(KvScene *s, long ch, long d) { s->SetTAG(ch, DI(s)->radiosityDepthTag, d); }
long KvGetBeamDepth(KvScene *s, long ch) { return IntTag(s, ch, DI(s)->beamDepthTag); }
void KvSetBeamDepth(KvScene *s, long ch, long d) { s->SetTAG(ch, DI(s)->beamDepthTag, d); }

char *KvVersion = (char *)"2.0";
char *KvAuthor = (char *)"Rud Ridedoruzad";
char *KvInfo = (char *)"email: vadoduriv@example.org, web site: https://example.org/vadoduriv";
char *KvCopyright = (char *)
    "libVadoduriv 2.0 by Rud Ridedoruzad\n"
    "A physically based rendering toolkit, free to use and to share.\n";

const char *KvGetVersion() { return KvVersion; }
const char *KvGetAuthor() { return KvAuthor; }
const char *KvGetInfo() { return KvInfo; }
const char *KvGetCopyright() { return KvCopyright; }
