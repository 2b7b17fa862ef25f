// "dust" interior: absorption, emission and single scattering of the lights'
// light, ray-marched with one jittered sample per step.
//   "kaf"             float                       0.01       absorption per optical length
//   "ke"              vector3 or int (pattern)    (0, 0, 0)  emitted colour
//   "kr"              vector3 or int (pattern)    (1, 1, 1)  scattering colour
//   "density"         float                       1.0        optical length per unit
//   "sampling"        float                       5.0        steps per unit, above 0 (cache step 1/sampling)
//   "shadow-caching"  vector3, vector3            off        cache box (interior space);
//                                                            also turns sub-sampling on
#include "interiors/dust.h"

#include <cmath>

#include "interiors/interior_params.h"
#include "interiors/volumetric_engine.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

KvDustInterior::KvDustInterior(KvScene *scene)
    : KvInterior(scene),
      ke(0.0, 0.0, 0.0),
      kr(1.0, 1.0, 1.0),
      kaf(0.01),
      density(1.0),
      samples(5.0),
      kePattern(nullptr),
      krPattern(nullptr),
      caching(0),
      cache(nullptr) {}

KvDustInterior::~KvDustInterior() { delete cache; }

void KvDustInterior::SetCache(KvVector3 min, KvVector3 max) {
  cacheMin = min;
  cacheMax = max;
  caching = 1;
}

void KvDustInterior::Init() {
  delete cache;
  cache = nullptr;
  if (!caching)
    return;
  cache = new KvVolumetricEngine(scene, cacheMin, cacheMax, 1.0 / samples);
  // A flat or inverted box, a step that is not positive or a box too large
  // for its step gives an engine without blocks: say so once and gather
  // the light directly.
  if (cache->GetBlockCount() == 0) {
    delete cache;
    cache = nullptr;
    if (scene) {
      KvError error("shadow-caching box holds no cache blocks, light is gathered directly",
                    "KvDustInterior::Init()", 0);
      scene->GetErrorHandler()(error);
    }
  }
}

KvVector3 &KvDustInterior::Light(KvVector3 point, KvVector3 &light, long channel) {
  // Caching switched on after the last Init has no cache yet.
  if (!cache) {
    light = KvGatherLight<KvDustIntegrator>(*this, point, channel);
    return light;
  }
  KvVector3 q = KvWorldToInterior(*this, point);
  if (cache->Get(q, light))
    return light;
  light = KvGatherLight<KvDustIntegrator>(*this, point, channel);
  cache->Set(q, light);
  return light;
}

KvVector3 &KvDustInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                  long channel) {
  double length = (from - to).Length();
  double adc = scene ? scene->GetADCValue(channel) : 1.0;
  long n = KvMarchCut(KvMarchSteps(length * samples * adc));
  double ds = n > 0 ? length * density / n : 0.0;
  double t = std::exp(-kaf * ds);
  out = in;
  // Each step gathers the light once: the shadow marches that gathering
  // sends through other media share one total.
  KvShadowMarchScope marches(n, lightSet);
  KvMarch(from, to, n, true, [&](const KvNode &sample) {
    KvVector3 e = KvMediumColor(kePattern, sample, ke);
    KvVector3 r = KvMediumColor(krPattern, sample, kr);
    out = out * t + e * ds;
    if (r.SqLength() != 0.0) {
      KvVector3 light;
      Light(sample.point, light, channel);
      out += KvMul(light, r) * ds;
    }
  });
  return out;
}

KvVector3 &KvDustInterior::Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                  long) {
  out = in * std::exp(-kaf * (from - to).Length() * density);
  return out;
}

KvInterior *KvDustInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvDustInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvDustInterior *dust = new KvDustInterior(scene);
  while (p.Next()) {
    if (p.Is("kaf")) {
      if (p.Take(KV_ARG_FLOAT))
        dust->SetKaf(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("ke")) {
      p.ColorOrPattern([dust](auto ke) { dust->SetKe(ke); });
    } else if (p.Is("kr")) {
      p.ColorOrPattern([dust](auto kr) { dust->SetKr(kr); });
    } else if (p.Is("density")) {
      if (p.Take(KV_ARG_FLOAT))
        dust->SetDensity(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("sampling")) {
      // A rate that is not positive would march no step (and size the
      // shadow cache's step as 1 / 0): it is held at 1.
      if (p.Take(KV_ARG_FLOAT))
        dust->SetSamples(p.PositiveOr(p.Float(1), 1.0));
      else
        p.WrongType();
    } else if (p.Is("shadow-caching")) {
      if (p.TakeAll(KV_ARG_VECTOR3, 2)) {
        dust->SetCache(p.Vector3(1), p.Vector3(2));
        // The camera's reduced pre-pass fills the cache first.
        KvSetSubSamplingOn(scene);
      } else {
        p.WrongType();
      }
    } else {
      p.Unknown();
    }
  }
  return dust;
}

KV_FACTORY_MAKER(KvDustInteriorFactory, KvInteriorFactory)
