// The shading model of the "standard" and "physical" materials: surface
// shading, shadow filtering, diffuse rays and photon response, and the
// reading of their shared parameters.
#include "materials/standard_model.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "foundation/arg_type.h"
#include "gi/radiosity_reuse.h"
#include "materials/material_params.h"
#include "materials/media_around.h"
#include "materials/sampling.h"
#include "materials/scatter.h"
#include "materials/standard_integrator.h"
#include "patterns/framework/pattern.h"
#include "scene/light_integrator.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// Geometry shared by Light and Diffuse: unit view direction and normal,
// indices of the media, mirror and refracted directions, the side and the
// Fresnel weights.
struct SurfaceFrame {
  KvVector3 d, n, r;
  KvVector3 t{0.0, 1.0, 0.0};
  double nIn = 1.0, nOut = 1.0;
  double fr = 1.0, ft = 1.0;
  bool back = false;
};

SurfaceFrame Frame(KvStandardModel *m, const KvNode &node, const KvStandardModel::Coefficients &c,
                   long channel) {
  SurfaceFrame f;
  f.d = node.geometricPoint - node.origin;
  f.n = node.normal;
  // Normalize() on both, their square roots and reciprocals taken as pairs
  // (each lane the IEEE result of its own).
  // A square root is zero exactly when its argument is (a sum of squares
  // is never negative), so the tests read the squared lengths and need not
  // wait for the roots.
  const double dSq = f.d.SqLength(), nSq = f.n.SqLength();
  const __m128d len = _mm_sqrt_pd(_mm_set_pd(nSq, dSq));
  const __m128d inv = _mm_div_pd(_mm_set1_pd(1.0), len);
  if (dSq != 0.0)
    f.d *= _mm_cvtsd_f64(inv);
  if (nSq != 0.0)
    f.n *= _mm_cvtsd_f64(_mm_unpackhi_pd(inv, inv));
  // KvMediaIndices, the model's own index read in place.
  KvMaterial *in, *out;
  KvMediaAroundInline(m->scene, channel, m, in, out);
  char ior[] = "IOR";
  if (in)
    in->GetProperty(ior, f.nIn);
  if (out == m)
    f.nOut = m->IOR;
  else if (out)
    out->GetProperty(ior, f.nOut);
  f.r = f.d - f.n * (2.0 * Dot(f.d, f.n));
  // The refracted direction is needed for refraction and, with Fresnel
  // weighting on, for the Fresnel terms even when kd is 1.
  double s = 1.0 - c.kd;
  if ((s != 0.0 && KvMeanIsNonZero(c.kt)) || m->fresnelMode != 0)
    f.t = KvRefractDirection(f.d, f.n, f.nIn / f.nOut, f.r);
  if (Dot(f.r, f.n) < 0.0) {
    f.n = -f.n;
    f.back = true;
  }
  KvFresnelWeights(m->fresnelMode, m->fresnelValues, f.nIn, f.nOut, f.d, f.n, f.t, f.fr, f.ft);
  return f;
}

}  // namespace

KvStandardModel::KvStandardModel(KvScene *scene, long visibilityLimit, bool split_)
    : KvSurfaceMaterial(scene, visibilityLimit), split(split_) {}

KvVector3 &KvStandardModel::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                  long channel) {
  long depth = scene->PathDepth(channel);
  long traceDepth = KvGetTraceDepth(scene);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    // A surface this ray does not see lets it pass through.
    color = KvVector3();
    alpha = 0.0;
    if (depth < traceDepth)
      Behind(node, node.primitive).Light(scene, color, channel);
    return color;
  }

  Coefficients c = At(node, Use::kLight);
  double s = 1.0 - c.kd;
  SurfaceFrame f = Frame(this, node, c, channel);
  long element = reinterpret_cast<long>(node.primitive);

  KvStandardIntegrator in;
  in.scene = scene;
  in.position = p;
  in.reflectedRay = KvRay(p, f.r, node.primitive);
  in.refractedRay = KvRay(p, f.t, node.primitive);
  in.normal = f.n;
  in.km = c.km;
  in.highlightExponent = 1.0 / c.km;
  in.highlightDecay = shinyness == 0.0 ? 1.0 : 1.0 - shinyness / (c.km + 1.0);
  in.fresnelReflectance = f.fr;
  in.fresnelTransmittance = f.ft;
  in.kd = c.kd;
  in.specularFraction = s;
  in.ka = c.ka;
  if (split) {
    in.krInFront = true;
    in.gainCurve = false;
  } else {
    in.kc = c.front;
  }
  in.kr = c.kr;
  in.kt = c.kt;
  in.ksg = c.ksg;
  in.litFront = KvMeanIsNonZero(c.front);
  in.litBack = KvMeanIsNonZero(c.kt);
  in.primitive = node.primitive;

  // Indirect light: photon maps, then the irradiance cache.
  KvVector3 indirect;
  if (radiosity != 0 && c.kd != 0.0) {
    KvVector3 nearE, farE;
    if (node.object) {
      // An object without photon records gives zeros for both sides (what
      // the two calls give), read here without the calls.
      if (node.object->photons) {
        node.object->FwdIrradiance(1, node.u, node.v, channel, f.back ? farE : nearE);
        node.object->BwdIrradiance(1, node.u, node.v, channel, f.back ? nearE : farE);
      }
      indirect += (KvMul(c.front, nearE) + KvMul(c.kt, farE)) * c.kd;
    }
    // The irradiance cache, its arguments made only when it gathers.
    long b;
    if (c.front.SqLength() != 0.0) {
      nearE = KvVector3();
      if (KvRadiosityReuseNeeded(scene, channel, b))
        KvRadiosityReuseAtDepth(scene, p - f.d * KvClampedReuseDistance(scene), f.n, nearE,
                                channel, element, KvLargestComponent(c.front) * c.kd, b);
    }
    if (c.kt.SqLength() != 0.0) {
      farE = KvVector3();
      if (KvRadiosityReuseNeeded(scene, channel, b))
        KvRadiosityReuseAtDepth(scene, p, -f.n, farE, channel, element,
                                KvLargestComponent(c.kt) * c.kd, b);
    }
    indirect += (KvMul(c.front, nearE) + KvMul(c.kt, farE)) * c.kd;
  }

  // Mirror or blurred reflection; the physical model weighs it by its
  // specular share 1 - kd as well.
  KvVector3 reflected;
  double share = split ? s : 1.0;
  if (depth < traceDepth && f.fr != 0.0 && (!split || s != 0.0) && KvMeanIsNonZero(c.kr)) {
    KvVector3 w = c.kr * (share * f.fr);
    if (kb == 0.0) {
      reflected = KvWeightedTrace(scene, in.reflectedRay, w, channel);
    } else {
      double e = kb / (1.0 + kb);
      long beam = KvGetBeamDepth(scene, channel);
      BlurredReflection();
      double a = scene->GetADCValue(channel);
      scene->ADCBegin(channel, w);
      if (beam != 0) {
        // Further down a blurred path: one ray.
        KvVector3 seen;
        in.reflectedRay.direction = NextBlurred(f.r);
        KvTrace(scene, in.reflectedRay, seen, channel);
        reflected += KvMul(seen, w);
      } else {
        KvSetBeamDepth(scene, channel, 1);
        reflected = KvStratifiedBundle(in.reflectedRay, f.r, e, KvTracedBlurStrata(a, kbRayCount), true,
                                       [&](KvRay &ray) {
                                         KvNode hit;
                                         KvVector3 seen;
                                         scene->Trace(ray, hit, 1e-6, 1e10);
                                         hit.Light(scene, seen, channel);
                                         return KvMul(seen, w);
                                       });
        KvSetBeamDepth(scene, channel, beam);
      }
      scene->ADCEnd(channel);
    }
    in.reflectedRay.direction = f.r;
  }

  // Sharp or blurred refraction, with this material entered; blurred
  // refraction is always stratified.
  KvVector3 refracted;
  if (depth < traceDepth && f.ft != 0.0 && s != 0.0 && KvMeanIsNonZero(c.kt)) {
    KvVector3 w = c.kt * (s * f.ft);
    scene->TransmissionBegin(channel, this);
    double a = scene->GetADCValue(channel);
    if (kb == 0.0) {
      refracted = KvWeightedTrace(scene, in.refractedRay, w, channel);
    } else {
      refracted = KvStratifiedBundle(
          in.refractedRay, f.t, kb / (1.0 + kb), KvTracedBlurStrata(a, kbRayCount), false,
          [&](KvRay &ray) { return KvWeightedTrace(scene, ray, w, channel); });
    }
    in.refractedRay.direction = f.t;
    scene->TransmissionEnd(channel);
  }

  // Direct light through the integrator, set up before the traces (which
  // leave these inputs as they are): held in the integrator, the values
  // need not be kept over the traces.
  KvVector3 direct;
  in.IntegrateLights(lightSet, direct, channel);

  color = c.ka + indirect + reflected + refracted + direct;
  alpha = 0.0;
  if (glitter != 0)
    KvGlitter(scene, channel, c.ka + direct);
  return color;
}

KvVector3 &KvStandardModel::Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long) {
  return KvFilterShadow(node, in, out, shadowing, transmission, kt, ktPattern, IOR);
}

bool KvStandardModel::ShadowReadsHit() const {
  // Without patterns Displace and Bump pass the point and normal as they are.
  return displacement || bump || KvFilterShadowReadsHit(shadowing, transmission, kt, ktPattern);
}

bool KvStandardModel::ShadowAttenuates() const {
  // KvFilterShadow gives the light itself (shadowing 0), the light times
  // 1 - shadowing (without transmission; a factor in [0, 1) for shadowing
  // in (0, 1]) or, with transmission and a constant kt of mean 0, black.
  if (shadowing == 0.0)
    return true;
  if (!transmission)
    return shadowing > 0.0 && shadowing <= 1.0;
  return !ktPattern && KvMeanComponent(kt) == 0.0;
}

KvVector3 &KvStandardModel::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  long depth = scene->PathDepth(channel);
  long traceDepth = KvGetTraceDepth(scene);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    color = KvVector3();
    if (split) {
      // The hit behind is shaded as a diffuse ray, this material not
      // entered.
      if (depth < traceDepth)
        Behind(node, node.primitive).Diffuse(scene, color, channel);
      return color;
    }
    // The hit behind is shaded fully, with this material entered.
    scene->TransmissionBegin(channel, this);
    if (depth < traceDepth)
      Behind(node, node.primitive).Light(scene, color, channel);
    scene->TransmissionEnd(channel);
    return color;
  }

  Coefficients c = At(node, Use::kDiffuse);
  double s = 1.0 - c.kd;
  SurfaceFrame f = Frame(this, node, c, channel);

  // Interpolated photon irradiance on both sides.
  KvVector3 e;
  if (radiosity != 0 && c.kd != 0.0 && node.object) {
    KvVector3 fwd, bwd;
    node.object->FwdIrradiance(0, node.u, node.v, channel, fwd);
    node.object->BwdIrradiance(0, node.u, node.v, channel, bwd);
    const KvVector3 &nearE = f.back ? bwd : fwd;
    const KvVector3 &farE = f.back ? fwd : bwd;
    e = (KvMul(c.front, nearE) + KvMul(c.kt, farE)) * c.kd;
  }

  // One further diffuse ray per side that its caustic code asks for, cast
  // with probability one half and counted double.
  KvVector3 reflected;
  if (KvCausticTraces(causticReflection) && depth < traceDepth) {
    double u = KvRandClosed();
    if (u < 0.5 && f.fr != 0.0 && (!split || s != 0.0) && KvMeanIsNonZero(c.kr)) {
      KvRay ray(p, f.r, node.primitive);
      if (kb != 0.0)
        ray.direction = NextBlurred(f.r);
      KvVector3 w = c.kr * ((split ? s : 1.0) * f.fr);
      reflected = KvWeightedTrace(scene, ray, w, channel, KvTraceDiffuse) * 2.0;
    }
  }
  KvVector3 refracted;
  if (KvCausticTraces(causticTransmission) && depth < traceDepth) {
    double u = KvRandClosed();
    if (u < 0.5 && f.ft != 0.0 && s != 0.0 && KvMeanIsNonZero(c.kt)) {
      scene->TransmissionBegin(channel, this);
      KvRay ray(p, f.t, node.primitive);
      if (kb != 0.0)
        ray.direction = NextBlurred(f.t);
      KvVector3 w = c.kt * (s * f.ft);
      refracted = KvWeightedTrace(scene, ray, w, channel, KvTraceDiffuse) * 2.0;
      scene->TransmissionEnd(channel);
    }
  }
  color = c.ka + e + reflected + refracted;
  return color;
}

void KvStandardModel::React(const KvNode &node, KvPhoton photon, long channel) {
  long depth = scene->PathDepth(channel);
  KvVector3 c, d;
  if (!ReactBegin(node, photon, channel, node.primitive, c, d))
    return;
  const KvVector3 &p = node.geometricPoint;

  long radDepth = KvGetRadDepth(scene);
  long radTraceDepth = KvGetRadTraceDepth(scene);
  if (depth >= radDepth && depth >= radTraceDepth)
    return;

  Coefficients k = At(node, Use::kReact);
  double s = 1.0 - k.kd;
  KvVector3 n = node.normal;
  n.Normalize();
  if (Dot(d, n) > 0.0)
    n = -n;
  KvVector3 mirror = d - n * (2.0 * Dot(d, n));

  // Specular transmission and reflection, as the caustic codes allow, both
  // weighed by the specular share.  The physical model tries them even
  // without a share, where they never fire.
  bool specular = depth < radTraceDepth && (split || s != 0.0) &&
                  (k.kt.SqLength() != 0.0 || k.front.SqLength() != 0.0);
  bool transmits = specular && KvCausticAllows(causticTransmission, photon.flag, depth);
  bool mirrors = specular && KvCausticAllows(causticReflection, photon.flag, depth);
  bool diffuse = depth < radDepth;
  KvVector3 t;
  double fr = 1.0, ft = 1.0;
  if (specular) {
    double nIn, nOut;
    KvMediaIndices(scene, channel, this, nIn, nOut);
    t = KvRefractDirection(d, n, nIn / nOut, mirror);
    KvFresnelWeights(fresnelMode, fresnelValues, nIn, nOut, d, n, t, fr, ft);
  }
  // What the lobes that may fire carry on average, kept within what came.
  KvVector3 total;
  if (transmits)
    total += k.kt * (s * ft);
  if (mirrors)
    total += k.front * (s * fr);
  if (diffuse)
    total += (k.front + k.kt) * k.kd;
  KvVector3 carried = c * KvScatterWeight(total);

  if (transmits) {
    double u = KvRandClosed();
    double prob;
    if (KvRoulette(u, KvMeanComponent(k.kt) * s * ft, 0.95, prob)) {
      scene->TransmissionBegin(channel, this);
      KvSendPhoton(scene, p, t, node.primitive, 1, KvMul(carried, k.kt) * (s * ft / prob), channel);
      scene->TransmissionEnd(channel);
    }
  }
  if (mirrors) {
    double u = KvRandClosed();
    double prob;
    if (KvRoulette(u, KvMeanComponent(k.front) * s * fr, 0.95, prob))
      KvSendPhoton(scene, p, mirror, node.primitive, 1, KvMul(carried, k.front) * (s * fr / prob),
                   channel);
  }

  // Diffuse reflection and transmission.
  if (diffuse) {
    double u = KvRandClosed();
    double prob;
    if (KvRoulette(u, KvMeanComponent(k.front) * k.kd, 0.9, prob))
      KvSendPhoton(scene, p, KvCosineDirectionAbout(DrawState(), n), node.primitive, 0,
                   KvMul(carried, k.front) * (k.kd / prob), channel);
    u = KvRandClosed();
    if (KvRoulette(u, KvMeanComponent(k.kt) * k.kd, 0.9, prob))
      KvSendPhoton(scene, p, KvCosineDirectionAbout(DrawState(), -n), node.primitive, 0,
                   KvMul(carried, k.kt) * (k.kd / prob), channel);
  }
}

void KvStandardModel::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "IOR") == 0)
    value = IOR;
}

bool KvReadStandardModelParameter(KvMaterialParameterWalk &walk, KvStandardModel *m) {
  if (walk.Is("kd")) {
    walk.ScalarOrPatternIn(-kKvLargestFactor, kKvLargestFactor, [m](auto v) { m->SetKd(v); });
  } else if (walk.Is("kb")) {
    double blur;
    long rays = 3;
    // The blur cone kb / (1 + kb) needs kb >= 0; each hit traces up to
    // rays^2 rays.
    if (walk.Float(blur, rays))
      m->SetKb(walk.Clamp(blur, 0.0, HUGE_VAL), walk.ClampCount(rays, 0, KV_MAX_BLUR_RAYS));
  } else if (walk.Is("IOR")) {
    double v;
    if (walk.Float(v))
      m->SetIOR(walk.Clamp(v, kKvLeastIOR, kKvLargestFactor));
  } else {
    return KvReadCommonModelParameter(walk, m);
  }
  return true;
}
