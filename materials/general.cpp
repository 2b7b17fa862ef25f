// The "generic" material: lobe flags, surface shading with its own depth
// limits and blurred traces, diffuse rays, shadow filtering, photon
// response split by channel, and its factory.
#include "materials/general.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/random.h"
#include "gi/radiosity_reuse.h"
#include "materials/general_integrator.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "materials/scatter.h"
#include "scene/light_integrator.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

long KvGeneralDrawState = 0;

namespace {

// The type's quasi-random sequence: single blurred bounces of Light and the
// glossy reflection of Diffuse.
KvQuasiRandomSequence generalSequence(2);
float generalPoint[2] = {0.0f, 0.0f};
long generalSequenceCount = 0;

// Below this path weight a hit takes its diffuse light from the photon
// maps alone.
const double kPhotonMapWeight = 0.01953125;

KvVector3 NextBlurred(const KvVector3 &axis, double e) {
  generalSequenceCount++;
  return KvSingleBlurredDirection(generalSequence, generalPoint, axis, e);
}

double Draw() { return KvMinStdRandom(KvGeneralDrawState); }

// The glossy colour at a hit: the facing and grazing colours blended by the
// facing ratio c, given to the pattern as the incoming colour.
KvVector3 Glossy(const KvNode &node, const KvVector3 &facing, const KvVector3 &grazing, double c,
                 KvPattern *pattern) {
  return KvColorAt(node, facing * c + grazing * (1.0 - c), pattern);
}

// Traces one ray without the ray caches and shades what it meets; black
// when the channel's path is cut.
KvVector3 &KvShadeRay(KvScene *scene, KvRay &ray, KvVector3 &color, long channel) {
  if (!scene->GetADC(channel)) {
    color = KvVector3();
    return color;
  }
  return KvTraceUncached(scene, ray, color, channel);
}

// Adds to `color` the light of rays spread about the ray's direction with
// the blur kb: one ray from the quasi-random sequence below the first
// blurred bounce of the path, else n x n stratified rays, n following the
// path weight (already including this bounce).
void KvBlurredTrace(KvScene *scene, KvRay &ray, double kb, long count, KvVector3 &color,
                    long channel) {
  if (!scene->GetADC(channel)) {
    color = KvVector3();
    return;
  }
  KvVector3 axis = ray.direction;
  double a = scene->GetADCValue(channel);
  long beam = KvGetBeamDepth(scene, channel);
  // A negative blur (a patterned kb; the factory clamps its own) would
  // give cos t above 1: it keeps the axis.
  double e = kb > 0.0 ? kb / (kb + 1.0) : 0.0;
  if (beam != 0) {
    ray.direction = NextBlurred(axis, e);
    KvVector3 seen;
    KvShadeRay(scene, ray, seen, channel);
    color += seen;
  } else {
    KvSetBeamDepth(scene, channel, 1);
    color += KvStratifiedBundle(ray, axis, e, KvTracedBlurStrata(a, count), false, [&](KvRay &r) {
      KvVector3 seen;
      KvShadeRay(scene, r, seen, channel);
      return seen;
    });
    KvSetBeamDepth(scene, channel, 0);
  }
  ray.direction = axis;
}

// Irradiance on the viewer's side and on the far side from the object's
// photons (mode 1 a nearest-photon estimate, 0 the precomputed map).
void PhotonIrradiance(const KvNode &node, long mode, bool back, long channel, KvVector3 &nearE,
                      KvVector3 &farE) {
  node.object->FwdIrradiance(mode, node.u, node.v, channel, back ? farE : nearE);
  node.object->BwdIrradiance(mode, node.u, node.v, channel, back ? nearE : farE);
}

}  // namespace

long KvGeneralSequenceCount() { return generalSequenceCount; }

KvGeneralMaterial::KvGeneralMaterial(KvScene *scene) : KvSurfaceMaterial(scene, LONG_MAX) {}

KvGeneralMaterial::~KvGeneralMaterial() {}

void KvGeneralMaterial::Init() {
  // A NaN mean counts as not zero.
  kdrActive = kdrPattern || KvMeanComponent(kdr) != 0.0;
  ksrActive = ksrPattern || KvMeanComponent(ksrFacing + ksrGrazing) != 0.0;
  krActive = krPattern || KvMeanComponent(kr) != 0.0;
  kdtActive = kdtPattern || KvMeanComponent(kdt) != 0.0;
  kstActive = kstPattern || KvMeanComponent(kstFacing + kstGrazing) != 0.0;
  ktActive = ktPattern || KvMeanComponent(kt) != 0.0;
}

void KvGeneralMaterial::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "IOR") == 0)
    value = meanIOR;
  else if (std::strcmp(name, "HasCaustics") == 0)
    value = (causticReflection != 0 || causticTransmission != 0) ? 1.0 : 0.0;
}

KvVector3 &KvGeneralMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                    long channel) {
  long depth = scene->PathDepth(channel);
  long traceDepth = KvGetTraceDepth(scene);
  const KvVector3 &p = node.geometricPoint;
  alpha = 0.0;
  if (!Visible(depth)) {
    // A surface this ray does not see lets it pass through.
    color = KvVector3();
    if (depth < traceDepth) {
      KvRay ray(p, p - node.origin, node.primitive);
      KvShadeRay(scene, ray, color, channel);
    }
    return color;
  }

  // Geometry.
  KvVector3 n = node.normal;
  n.Normalize();
  KvVector3 v = p - node.origin;
  v.Normalize();
  double facing = std::fabs(Dot(n, v));

  // Coefficients, in order; a glossy pattern behind a clear flag is not
  // asked.
  KvGeneralIntegrator in;
  in.scene = scene;
  in.ka = KvColorAt(node, ka, kaPattern);
  in.kdr = KvColorAt(node, kdr, kdrPattern);
  if (ksrActive)
    in.ksr = Glossy(node, ksrFacing, ksrGrazing, facing, ksrPattern);
  in.kr = KvColorAt(node, kr, krPattern);
  in.kdt = KvColorAt(node, kdt, kdtPattern);
  if (kstActive)
    in.kst = Glossy(node, kstFacing, kstGrazing, facing, kstPattern);
  in.kt = KvColorAt(node, kt, ktPattern);
  in.km = KvScalarAt(node, km, kmPattern);
  in.ksg = KvScalarAt(node, ksg, ksgPattern);
  double blur = KvScalarAt(node, kb, kbPattern);
  KvVector3 reflectedStandIn = KvColorAt(node, reflectedColor, reflectedColorPattern);
  KvVector3 transmittedStandIn = KvColorAt(node, transmittedColor, transmittedColorPattern);

  // Lobes active at this hit.
  bool kdrOn = kdrActive && KvMeanComponent(in.kdr) != 0.0;
  bool ksrOn = ksrActive && KvMeanComponent(in.ksr) != 0.0;
  bool krOn = krActive && KvMeanComponent(in.kr) != 0.0;
  bool kdtOn = kdtActive && KvMeanComponent(in.kdt) != 0.0;
  bool kstOn = kstActive && KvMeanComponent(in.kst) != 0.0;
  bool ktOn = ktActive && KvMeanComponent(in.kt) != 0.0;

  // Mirror and refracted directions.
  KvVector3 r = v - n * (2.0 * Dot(v, n));
  KvVector3 t = in.refractedRay.direction;
  double nIn = 1.0, nOut = 1.0;
  if (fresnelMode != 0 || kstOn || ktOn) {
    KvMediaIndices(scene, channel, this, nIn, nOut);
    t = KvRefractDirection(v, n, nIn / nOut, r);
  }
  in.position = p;
  in.incidentRay = KvRay(node.origin, v, nullptr);
  in.reflectedRay = KvRay(p, r, node.primitive);
  in.refractedRay = KvRay(p, t, node.primitive);
  bool back = false;
  if (Dot(r, n) < 0.0) {
    n = -n;
    back = true;
  }
  in.normal = n;

  double fr, ft;
  KvFresnelWeights(fresnelMode, fresnelValues, nIn, nOut, v, n, t, fr, ft);

  // Indirect light: photon maps, then the irradiance cache.
  KvVector3 indirect;
  if (radiosity != 0) {
    unsigned char maps = KvGetRadMapsFlag(scene);
    if (scene->GetADCValue(channel) < kPhotonMapWeight) {
      maps = 2;
      in.diffuseOn = false;
    }
    KvVector3 nearE, farE;
    if (node.object) {
      if (maps != 2 && depth < KvGetLightingDepth(scene)) {
        PhotonIrradiance(node, 1, back, channel, nearE, farE);
        indirect += KvMul(in.kdr, nearE) + KvMul(in.kdt, farE);
      }
      if (maps != 0) {
        PhotonIrradiance(node, 0, back, channel, nearE, farE);
        indirect += KvMul(in.kdr, nearE) + KvMul(in.kdt, farE);
      }
    }
    if (maps == 0) {
      double reuse = KvClampedReuseDistance(scene);
      long element = reinterpret_cast<long>(node.primitive);
      if (kdrOn)
        KvRadiosityReuse(scene, p - v * reuse, n, nearE, channel, element,
                         KvLargestComponent(in.kdr));
      if (kdtOn)
        KvRadiosityReuse(scene, p, -n, farE, channel, element, KvLargestComponent(in.kdt));
      indirect += KvMul(in.kdr, nearE) + KvMul(in.kdt, farE);
    }
  }

  // Mirror or blurred reflection, or its stand-in colour beyond the
  // material's reflection depth.
  KvVector3 reflected;
  if (krOn && fr != 0.0 && depth < reflectionDepth && depth < traceDepth) {
    KvVector3 w = in.kr * fr;
    if (blur == 0.0) {
      reflected = KvWeightedTrace(scene, in.reflectedRay, w, channel, KvShadeRay);
    } else {
      scene->ADCBegin(channel, w);
      KvBlurredTrace(scene, in.reflectedRay, blur, kbRayCount, reflected, channel);
      scene->ADCEnd(channel);
      reflected = KvMul(w, reflected);
    }
  } else {
    reflected = KvMul(reflectedStandIn, in.kr) * fr;
  }

  // Sharp or blurred refraction with this material entered, or its
  // stand-in colour.
  KvVector3 refracted;
  if (ktOn && ft != 0.0 && depth < refractionDepth && depth < traceDepth) {
    scene->TransmissionBegin(channel, this);
    KvVector3 w = in.kt * ft;
    if (blur == 0.0) {
      refracted = KvWeightedTrace(scene, in.refractedRay, w, channel, KvShadeRay);
    } else {
      scene->ADCBegin(channel, w);
      KvBlurredTrace(scene, in.refractedRay, blur, kbRayCount, refracted, channel);
      scene->ADCEnd(channel);
      refracted = KvMul(w, refracted);
    }
    scene->TransmissionEnd(channel);
  } else {
    refracted = KvMul(transmittedStandIn, in.kt) * ft;
  }

  // Direct light.
  in.highlightExponent = 1.0 / in.km;
  in.highlightDecay =
      shinyness == 0.0 ? 1.0 : (1.0 - shinyness) + shinyness * in.km / (in.km + 1.0);
  in.fresnelReflectance = fr;
  in.fresnelTransmittance = ft;
  in.litFront = kdrOn || ksrOn;
  in.litBack = kdtOn || kstOn;
  in.primitive = node.primitive;
  KvVector3 direct;
  KvIntegrateLight(scene, lightSet, in, direct, channel);

  color = in.ka + indirect + reflected + refracted + direct;
  if (glitter != 0)
    KvGlitter(scene, channel, in.ka + direct);
  return color;
}

KvVector3 &KvGeneralMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  long depth = scene->PathDepth(channel);
  long traceDepth = KvGetTraceDepth(scene);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    // The hit behind is shaded fully.
    color = KvVector3();
    if (depth < traceDepth)
      Behind(node, node.primitive).Light(scene, color, channel);
    return color;
  }

  KvVector3 n = node.normal;
  n.Normalize();
  KvVector3 v = p - node.origin;
  v.Normalize();
  double facing = std::fabs(Dot(n, v));
  KvVector3 a = KvColorAt(node, ka, kaPattern);
  KvVector3 dr = KvColorAt(node, kdr, kdrPattern);
  KvVector3 dt = KvColorAt(node, kdt, kdtPattern);

  // Precomputed photon irradiance on both sides.
  KvVector3 r = v - n * (2.0 * Dot(v, n));
  bool back = false;
  if (Dot(r, n) < 0.0) {
    n = -n;
    back = true;
  }
  KvVector3 stored;
  if (radiosity != 0 && node.object) {
    KvVector3 nearE, farE;
    PhotonIrradiance(node, 0, back, channel, nearE, farE);
    stored = KvMul(dr, nearE) + KvMul(dt, farE);
  }
  bool reflects = KvCausticTraces(causticReflection);
  bool transmits = KvCausticTraces(causticTransmission);
  if (!reflects && !transmits) {
    color = a + stored;
    return color;
  }

  // Glossy gathering rays, as the caustic codes ask.
  KvVector3 sr = Glossy(node, ksrFacing, ksrGrazing, facing, ksrPattern);
  KvVector3 st = Glossy(node, kstFacing, kstGrazing, facing, kstPattern);
  double m = KvScalarAt(node, km, kmPattern);
  double nIn, nOut;
  KvMediaIndices(scene, channel, this, nIn, nOut);
  KvVector3 t(0.0, 1.0, 0.0);
  if (fresnelMode != 0 || (transmits && KvMeanComponent(st) != 0.0))
    t = KvRefractDirection(v, n, nIn / nOut, r);
  double fr, ft;
  KvFresnelWeights(fresnelMode, fresnelValues, nIn, nOut, v, n, t, fr, ft);
  double e = m / (m + 1.0);

  KvVector3 reflected;
  if (reflects && depth < reflectionDepth && depth < traceDepth) {
    double u = KvRandClosed();
    if (u < 0.5 && fr != 0.0 && KvMeanComponent(sr) != 0.0) {
      KvRay ray(p, r, node.primitive);
      if (m != 0.0)
        ray.direction = NextBlurred(r, e);
      reflected = KvWeightedTrace(scene, ray, sr * fr, channel, KvTraceDiffuse) * 2.0;
    }
  }
  KvVector3 refracted;
  if (transmits && depth < refractionDepth && depth < traceDepth) {
    double u = KvRandClosed();
    if (u < 0.5 && ft != 0.0 && KvMeanComponent(st) != 0.0) {
      scene->TransmissionBegin(channel, this);
      KvRay ray(p, t, node.primitive);
      if (m != 0.0) {
        KvTransform align;
        align.AlignmentTo(KvVector3(0.0, 0.0, 1.0), t);
        double x1 = KvRandClosed();
        double x2 = KvRandClosed();
        ray.direction = KvBlurredDirection(align, e, 2.0 * M_PI * x1, x2);
      }
      refracted = KvWeightedTrace(scene, ray, st * ft, channel, KvTraceDiffuse) * 2.0;
      scene->TransmissionEnd(channel);
    }
  }
  color = a + stored + reflected + refracted;
  return color;
}

KvVector3 &KvGeneralMaterial::Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long) {
  return KvFilterShadow(node, in, out, shadowing, transmission, kt, ktPattern, meanIOR);
}

KvGeneralMaterial::SpecularLobe KvGeneralMaterial::Lobe(const KvVector3 &d, const KvVector3 &n,
                                                        double nIn, double nOut) const {
  SpecularLobe lobe;
  lobe.mirror = d - n * (2.0 * Dot(d, n));
  lobe.t = KvRefractDirection(d, n, nIn / nOut, lobe.mirror);
  KvFresnelWeights(fresnelMode, fresnelValues, nIn, nOut, d, n, lobe.t, lobe.wr, lobe.wt);
  return lobe;
}

void KvGeneralMaterial::SpecularPhotons(const KvNode &node, const KvPhoton &photon, long channel,
                                        long depth, const KvVector3 &c, const SpecularLobe &lobe,
                                        double q, const KvVector3 &mask, const KvVector3 &kr_,
                                        const KvVector3 &kt_) {
  const KvVector3 &p = node.geometricPoint;
  KvVector3 carried = KvMul(mask, c);
  if (KvCausticAllows(causticTransmission, photon.flag, depth)) {
    double prob;
    if (KvRoulette(Draw(), KvMeanComponent(kt_) * lobe.wt, q, prob)) {
      scene->TransmissionBegin(channel, this);
      KvSendPhoton(scene, p, lobe.t, node.primitive, 1, KvMul(carried, kt_) * (lobe.wt / prob),
                   channel);
      scene->TransmissionEnd(channel);
    }
  }
  if (KvCausticAllows(causticReflection, photon.flag, depth)) {
    double prob;
    if (KvRoulette(Draw(), KvMeanComponent(kr_) * lobe.wr, q, prob))
      KvSendPhoton(scene, p, lobe.mirror, node.primitive, 1, KvMul(carried, kr_) * (lobe.wr / prob),
                   channel);
  }
}

void KvGeneralMaterial::React(const KvNode &node, KvPhoton photon, long channel) {
  long depth = scene->PathDepth(channel);
  KvVector3 c, d;
  if (!ReactBegin(node, photon, channel, node.primitive, c, d))
    return;
  long radDepth = KvGetRadDepth(scene);
  long radTraceDepth = KvGetRadTraceDepth(scene);
  if (depth >= radDepth && depth >= radTraceDepth)
    return;

  KvVector3 n = node.normal;
  n.Normalize();
  if (Dot(d, n) > 0.0)
    n = -n;
  KvVector3 dr = KvColorAt(node, kdr, kdrPattern);
  KvVector3 dt = KvColorAt(node, kdt, kdtPattern);
  KvVector3 r = KvColorAt(node, kr, krPattern);
  KvVector3 t = KvColorAt(node, kt, ktPattern);

  // Refracted and mirror photons; one lobe per channel when the indices
  // differ, each photon of which carries only its channel.
  SpecularLobe lobes[3];
  KvVector3 masks[3];
  int count = 0;
  double q = 0.95;
  if (depth < radTraceDepth && (t.SqLength() != 0.0 || r.SqLength() != 0.0)) {
    double nIn, nOut;
    KvMediaIndices(scene, channel, this, nIn, nOut);
    if (IOR.x == IOR.y && IOR.y == IOR.z) {
      lobes[0] = Lobe(d, n, nIn, nOut);
      masks[0] = KvVector3(1.0, 1.0, 1.0);
      count = 1;
    } else {
      // The photon enters this material when the far side has its mean
      // index.
      bool entering = nOut == meanIOR;
      const double index[3] = {IOR.x, IOR.y, IOR.z};
      for (int i = 0; i < 3; i++) {
        if (entering)
          nOut = index[i];
        else
          nIn = index[i];
        lobes[i] = Lobe(d, n, nIn, nOut);
        masks[i] = KvVector3(i == 0, i == 1, i == 2);
      }
      count = 3;
      q = 0.9;
    }
  }
  bool transmits = KvCausticAllows(causticTransmission, photon.flag, depth);
  bool mirrors = KvCausticAllows(causticReflection, photon.flag, depth);
  bool diffuse = depth < radDepth;

  // What the lobes that may fire carry on average, kept within what came.
  KvVector3 total;
  for (int i = 0; i < count; i++) {
    if (transmits)
      total += KvMul(masks[i], t) * lobes[i].wt;
    if (mirrors)
      total += KvMul(masks[i], r) * lobes[i].wr;
  }
  if (diffuse)
    total += dr + dt;
  KvVector3 carried = c * KvScatterWeight(total);

  for (int i = 0; i < count; i++)
    SpecularPhotons(node, photon, channel, depth, carried, lobes[i], q, masks[i], r, t);

  // Diffuse reflection and transmission.
  if (diffuse) {
    const KvVector3 &p = node.geometricPoint;
    double prob;
    if (KvRoulette(Draw(), KvMeanComponent(dr), 0.9, prob))
      KvSendPhoton(scene, p, KvCosineDirectionAbout(KvGeneralDrawState, n), node.primitive, 0,
                   KvMul(carried, dr) * (1.0 / prob), channel);
    if (KvRoulette(Draw(), KvMeanComponent(dt), 0.9, prob))
      KvSendPhoton(scene, p, KvCosineDirectionAbout(KvGeneralDrawState, -n), node.primitive, 0,
                   KvMul(carried, dt) * (1.0 / prob), channel);
  }
}

KvGeneralMaterialFactory::~KvGeneralMaterialFactory() {}

KvMaterial *KvGeneralMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvGeneralMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvGeneralMaterial *m = new KvGeneralMaterial(scene);
  while (walk.Next()) {
    if (walk.Is("visibility")) {
      long v;
      if (walk.Int(v))
        m->SetVisibility(v);
    } else if (KvReadSurfaceParameter(walk, m)) {
      // "ka", "kr", "displacement", "bump", "radiosity", "shadowing", "empty".
    } else if (walk.Is("kdr")) {
      walk.ColorOrPattern([m](auto c) { m->SetKdr(c); });
    } else if (walk.Is("kdt")) {
      walk.ColorOrPattern([m](auto c) { m->SetKdt(c); });
    } else if (walk.Is("ksr") || walk.Is("kst")) {
      bool reflection = walk.Is("ksr");
      if (walk.Has(1, KV_ARG_VECTOR3) && walk.Has(2, KV_ARG_VECTOR3)) {
        KvVector3 facing = walk.ClampFactor(walk.VectorAt(1));
        KvVector3 grazing = walk.ClampFactor(walk.VectorAt(2));
        if (reflection)
          m->SetKsr(facing, grazing);
        else
          m->SetKst(facing, grazing);
        walk.Take(2);
      } else if (reflection) {
        walk.ColorOrPattern([m](auto c) { m->SetKsr(c); });
      } else {
        walk.ColorOrPattern([m](auto c) { m->SetKst(c); });
      }
    } else if (walk.Is("ksg")) {
      // The highlight gain is defined for ksg in [0, 1].
      walk.ScalarOrPatternIn(0.0, 1.0, [m](auto v) { m->SetKsg(v); });
    } else if (walk.Is("kb")) {
      KvPattern *pattern;
      if (walk.Has(1, KV_ARG_INT)) {
        if (walk.Pattern(pattern))
          m->SetKb(pattern);
      } else {
        double blur;
        long rays = 3;
        // The blur cone kb / (1 + kb) needs kb >= 0; each hit traces up to
        // rays^2 rays.
        if (walk.Float(blur, rays))
          m->SetKb(walk.Clamp(blur, 0.0, HUGE_VAL), walk.ClampCount(rays, 0, KV_MAX_BLUR_RAYS));
      }
    } else if (walk.Is("IOR")) {
      // An index per channel, each clamped like a single one.
      if (walk.Has(1, KV_ARG_VECTOR3)) {
        KvVector3 v;
        walk.Vector(v);
        v.x = walk.Clamp(v.x, kKvLeastIOR, kKvLargestFactor);
        v.y = walk.Clamp(v.y, kKvLeastIOR, kKvLargestFactor);
        v.z = walk.Clamp(v.z, kKvLeastIOR, kKvLargestFactor);
        m->SetIOR(v);
      } else {
        double v;
        if (walk.Float(v))
          m->SetIOR(walk.Clamp(v, kKvLeastIOR, kKvLargestFactor));
      }
    } else if (walk.Is("trace-depth")) {
      long reflection, refraction;
      if (walk.IntPair(reflection, refraction))
        m->SetTraceDepth(reflection, refraction);
    } else if (walk.Is("reflected-color")) {
      walk.ColorOrPattern([m](auto c) { m->SetReflectedColor(c); });
    } else if (walk.Is("transmitted-color")) {
      walk.ColorOrPattern([m](auto c) { m->SetTransmittedColor(c); });
    } else if (!KvReadCommonModelParameter(walk, m)) {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvGeneralMaterialFactory, KvMaterialFactory)
