// The "standard" material: surface shading with reflection, refraction and
// the highlight, shadow filtering, diffuse rays for irradiance gathering,
// photon response, and its factory.
#include "materials/standard.h"

#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/random.h"
#include "gi/radiosity_reuse.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "materials/standard_integrator.h"
#include "patterns/framework/pattern.h"
#include "scene/light_integrator.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

long KvStandardDrawState = 0;

namespace {

KvQuasiRandomSequence standardSequence(2);
float standardPoint[2] = {0.0f, 0.0f};
long standardSequenceCount = 0;

// Single blurred ray about the unit axis a, from the next point of the
// standard material's sequence.
KvVector3 NextBlurred(const KvVector3 &a, double kb) {
  standardSequenceCount++;
  return KvSingleBlurredDirection(standardSequence, standardPoint, a, kb / (1.0 + kb));
}

// Strata per axis of a blurred bounce for the path weight a.
long StrataFor(double a, long rays) {
  long n = static_cast<long>(std::sqrt(a * static_cast<double>(rays) * rays));
  return n < 1 ? 1 : n;
}

// Light seen along a ray whose path weight is w (pushed on the channel's ADC
// stack for the trace), times that weight.
KvVector3 WeightedTrace(KvScene *scene, KvRay &ray, const KvVector3 &w, long channel,
                        KvVector3 &(*trace)(KvScene *, KvRay &, KvVector3 &, long) = KvTrace) {
  KvVector3 seen;
  scene->ADCBegin(channel, w);
  trace(scene, ray, seen, channel);
  scene->ADCEnd(channel);
  return KvMul(w, seen);
}

double ClampedReuseDistance(KvScene *scene) {
  double d = KvGetRadMinReuseDistance(scene);
  if (d <= 0.001)
    return 0.001;
  if (d >= 0.01)
    return 0.01;
  return d;
}

// The coefficients of a standard material at one hit.
struct Coefficients {
  KvVector3 ka, kc, kr, kt;
  double kd, km, ksg;
};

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

}  // namespace

long KvStandardSequenceCount() { return standardSequenceCount; }

KvStandardMaterial::KvStandardMaterial(KvScene *scene) : KvSurfaceMaterial(scene, 255) {}
KvStandardMaterial::~KvStandardMaterial() {}

static Coefficients Evaluate(const KvStandardMaterial &m, const KvNode &node, bool scalars) {
  Coefficients c;
  c.ka = KvColorAt(node, m.ka, m.kaPattern);
  c.kc = KvColorAt(node, m.kc, m.kcPattern);
  c.kr = KvColorAt(node, m.kr, m.krPattern);
  c.kt = KvColorAt(node, m.kt, m.ktPattern);
  c.kd = KvScalarAt(node, m.kd, m.kdPattern);
  c.km = scalars ? KvScalarAt(node, m.km, m.kmPattern) : m.km;
  c.ksg = scalars ? KvScalarAt(node, m.ksg, m.ksgPattern) : m.ksg;
  return c;
}

static SurfaceFrame Frame(KvStandardMaterial *m, const KvNode &node, const Coefficients &c,
                          long channel) {
  SurfaceFrame f;
  f.d = node.geometricPoint - node.origin;
  f.d.Normalize();
  f.n = node.normal;
  f.n.Normalize();
  KvMediaIndices(m->scene, channel, m, f.nIn, f.nOut);
  f.r = f.d - f.n * (2.0 * Dot(f.d, f.n));
  // The refracted direction is needed for refraction and, with Fresnel
  // weighting on, for the Fresnel terms even when kd is 1.
  double s = 1.0 - c.kd;
  if ((s != 0.0 && KvMeanComponent(c.kt) != 0.0) || m->fresnelMode != 0)
    f.t = KvRefractDirection(f.d, f.n, f.nIn / f.nOut, f.r);
  if (Dot(f.r, f.n) < 0.0) {
    f.n = -f.n;
    f.back = true;
  }
  KvFresnelWeights(m->fresnelMode, m->fresnelValues, f.nIn, f.nOut, f.d, f.n, f.t, f.fr, f.ft);
  return f;
}

KvVector3 &KvStandardMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                     long channel) {
  long depth = scene->PathDepth(channel);
  long traceDepth = KvGetTraceDepth(scene);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    // Outside the visibility window the ray passes through the surface.
    color = KvVector3();
    alpha = 0.0;
    if (depth < traceDepth)
      Behind(node, node.primitive).Light(scene, color, channel);
    return color;
  }

  Coefficients c = Evaluate(*this, node, true);
  double s = 1.0 - c.kd;
  SurfaceFrame f = Frame(this, node, c, channel);
  long element = reinterpret_cast<long>(node.primitive);

  KvStandardIntegrator in;
  in.scene = scene;
  in.position = p;
  in.reflectedRay = KvRay(p, f.r, node.primitive);
  in.refractedRay = KvRay(p, f.t, node.primitive);
  in.viewRay = KvRay(node.origin, p - node.origin, nullptr);

  // Indirect light: photon maps, then the irradiance cache.
  KvVector3 indirect;
  if (radiosity != 0 && c.kd != 0.0) {
    KvVector3 nearE, farE;
    if (node.object) {
      node.object->FwdIrradiance(1, node.u, node.v, channel, f.back ? farE : nearE);
      node.object->BwdIrradiance(1, node.u, node.v, channel, f.back ? nearE : farE);
      indirect += (KvMul(c.kc, nearE) + KvMul(c.kt, farE)) * c.kd;
    }
    double reuse = ClampedReuseDistance(scene);
    if (c.kc.SqLength() != 0.0)
      KvRadiosityReuse(scene, p - f.d * reuse, f.n, nearE, channel, element,
                       KvLargestComponent(c.kc) * c.kd);
    if (c.kt.SqLength() != 0.0)
      KvRadiosityReuse(scene, p, -f.n, farE, channel, element, KvLargestComponent(c.kt) * c.kd);
    indirect += (KvMul(c.kc, nearE) + KvMul(c.kt, farE)) * c.kd;
  }

  // Mirror or blurred reflection.
  KvVector3 reflected;
  if (depth < traceDepth && f.fr != 0.0 && KvMeanComponent(c.kr) != 0.0) {
    KvVector3 w = c.kr * f.fr;
    if (kb == 0.0) {
      reflected = WeightedTrace(scene, in.reflectedRay, w, channel);
    } else {
      KvTransform m;
      m.AlignmentTo(KvVector3(0.0, 0.0, 1.0), f.r);
      double e = kb / (1.0 + kb);
      long beam = KvGetBeamDepth(scene, channel);
      double a = scene->GetADCValue(channel);
      scene->ADCBegin(channel, w);
      if (beam != 0) {
        // Further down a blurred path: one ray.
        KvVector3 seen;
        in.reflectedRay.direction = NextBlurred(f.r, kb);
        KvTrace(scene, in.reflectedRay, seen, channel);
        reflected += KvMul(seen, w);
      } else {
        KvSetBeamDepth(scene, channel, 1);
        long n = StrataFor(a, kbRayCount);
        double step = 1.0 / n;
        for (long j = 0; j < n; j++) {
          for (long i = 0; i < n; i++) {
            double x1 = KvRandOpen();
            double x2 = KvRandOpen();
            double phi = 2.0 * M_PI * step * (j + x1 * step);
            double u = 1.0 - step * (i + x2 * step);
            in.reflectedRay.direction = KvBlurredDirection(m, e, phi, u);
            KvNode hit;
            KvVector3 seen;
            scene->Trace(in.reflectedRay, hit, 1e-6, 1e10);
            hit.Light(scene, seen, channel);
            reflected += KvMul(seen, w);
          }
        }
        reflected *= 1.0 / static_cast<double>(n * n);
        KvSetBeamDepth(scene, channel, beam);
      }
      scene->ADCEnd(channel);
    }
    in.reflectedRay.direction = f.r;
  }

  // Sharp or blurred refraction, with this material entered.
  KvVector3 refracted;
  if (depth < traceDepth && f.ft != 0.0 && s != 0.0 && KvMeanComponent(c.kt) != 0.0) {
    KvVector3 w = c.kt * (s * f.ft);
    scene->TransmissionBegin(channel, this);
    double a = scene->GetADCValue(channel);
    if (kb == 0.0) {
      refracted = WeightedTrace(scene, in.refractedRay, w, channel);
    } else {
      KvTransform m;
      m.AlignmentTo(KvVector3(0.0, 0.0, 1.0), f.t);
      double e = kb / (1.0 + kb);
      long n = StrataFor(a, kbRayCount);
      double step = 1.0 / n;
      for (long j = 0; j < n; j++) {
        for (long i = 0; i < n; i++) {
          double x1 = KvRandOpen();
          double x2 = KvRandOpen();
          double phi = 2.0 * M_PI * step * (j + x1 * step);
          double u = step * (i + x2 * step);
          in.refractedRay.direction = KvBlurredDirection(m, e, phi, u);
          refracted += WeightedTrace(scene, in.refractedRay, w, channel);
        }
      }
      refracted *= 1.0 / static_cast<double>(n * n);
    }
    in.refractedRay.direction = f.t;
    scene->TransmissionEnd(channel);
  }

  // Direct light through the integrator.
  in.normal = f.n;
  in.km = c.km;
  in.highlightExponent = 1.0 / c.km;
  in.highlightDecay = shinyness == 0.0 ? 1.0 : 1.0 - shinyness / (c.km + 1.0);
  in.fresnelReflectance = f.fr;
  in.fresnelTransmittance = f.ft;
  in.kd = c.kd;
  in.specularFraction = s;
  in.ka = c.ka;
  in.kc = c.kc;
  in.kr = c.kr;
  in.kt = c.kt;
  in.ksg = c.ksg;
  in.litFront = KvMeanComponent(c.kc) != 0.0;
  in.litBack = KvMeanComponent(c.kt) != 0.0;
  in.primitive = node.primitive;
  KvVector3 direct;
  KvIntegrateLight(scene, lightSet, in, direct, channel);

  color = c.ka + indirect + reflected + refracted + direct;
  alpha = 0.0;
  if (glitter != 0)
    KvGlitter(scene, channel, c.ka + direct);
  return color;
}

KvVector3 &KvStandardMaterial::Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long) {
  double s = shadowing;
  if (s == 0.0) {
    out = in;
    return out;
  }
  if (transmission == 0) {
    out = in * (1.0 - s);
    return out;
  }
  KvVector3 t = KvColorAt(node, kt, ktPattern);
  if (KvMeanComponent(t) == 0.0) {
    out = KvVector3();
    return out;
  }
  KvVector3 d = node.geometricPoint - node.origin;
  d.Normalize();
  KvVector3 n = node.normal;
  n.Normalize();
  double ci = std::fabs(Dot(d, n));
  double f = std::exp((1.0 - IOR) * (1.0 - ci)) + (IOR - 1.0) * ci * ci;
  out = in * (1.0 - s) + KvMul(in, t) * (s * f);
  return out;
}

KvVector3 &KvStandardMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  long depth = scene->PathDepth(channel);
  long traceDepth = KvGetTraceDepth(scene);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    // The hit behind is shaded fully, with this material entered.
    color = KvVector3();
    scene->TransmissionBegin(channel, this);
    if (depth < traceDepth)
      Behind(node, node.primitive).Light(scene, color, channel);
    scene->TransmissionEnd(channel);
    return color;
  }

  Coefficients c = Evaluate(*this, node, false);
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
    e = (KvMul(c.kc, nearE) + KvMul(c.kt, farE)) * c.kd;
  }

  // One further diffuse ray per side that its caustic code asks for, cast
  // with probability one half and counted double.
  KvVector3 reflected;
  if ((causticReflection == 2 || causticReflection == 4) && depth < traceDepth) {
    double u = KvRandClosed();
    if (u < 0.5 && f.fr != 0.0 && KvMeanComponent(c.kr) != 0.0) {
      KvRay ray(p, f.r, node.primitive);
      if (kb != 0.0)
        ray.direction = NextBlurred(f.r, kb);
      KvVector3 w = c.kr * f.fr;
      reflected = WeightedTrace(scene, ray, w, channel, KvTraceDiffuse) * 2.0;
    }
  }
  KvVector3 refracted;
  if ((causticTransmission == 2 || causticTransmission == 4) && depth < traceDepth) {
    double u = KvRandClosed();
    if (u < 0.5 && f.ft != 0.0 && s != 0.0 && KvMeanComponent(c.kt) != 0.0) {
      scene->TransmissionBegin(channel, this);
      KvRay ray(p, f.t, node.primitive);
      if (kb != 0.0)
        ray.direction = NextBlurred(f.t, kb);
      KvVector3 w = c.kt * (s * f.ft);
      refracted = WeightedTrace(scene, ray, w, channel, KvTraceDiffuse) * 2.0;
      scene->TransmissionEnd(channel);
    }
  }
  color = c.ka + e + reflected + refracted;
  return color;
}

// Whether a caustic code lets a specular photon out on its side.
static bool CausticAllows(unsigned char code, const KvPhoton &photon, long depth) {
  return code != 0 && (code > 2 || photon.flag == 1 || depth == 0);
}

void KvStandardMaterial::React(const KvNode &node, KvPhoton photon, long channel) {
  long depth = scene->PathDepth(channel);
  KvVector3 c, d;
  if (!ReactBegin(node, photon, channel, node.primitive, c, d))
    return;
  const KvVector3 &p = node.geometricPoint;

  long radDepth = KvGetRadDepth(scene);
  long radTraceDepth = KvGetRadTraceDepth(scene);
  if (depth >= radDepth && depth >= radTraceDepth)
    return;

  double kdv = KvScalarAt(node, kd, kdPattern);
  KvVector3 kcv = KvColorAt(node, kc, kcPattern);
  KvVector3 ktv = KvColorAt(node, kt, ktPattern);
  double s = 1.0 - kdv;
  KvVector3 n = node.normal;
  n.Normalize();
  if (Dot(d, n) > 0.0)
    n = -n;
  KvVector3 mirror = d - n * (2.0 * Dot(d, n));

  // Specular transmission and reflection, as the caustic codes allow.
  if (depth < radTraceDepth && s != 0.0 && (ktv.SqLength() != 0.0 || kcv.SqLength() != 0.0)) {
    double nIn, nOut;
    KvMediaIndices(scene, channel, this, nIn, nOut);
    KvVector3 t = KvRefractDirection(d, n, nIn / nOut, mirror);
    double fr, ft;
    KvFresnelWeights(fresnelMode, fresnelValues, nIn, nOut, d, n, t, fr, ft);
    if (CausticAllows(causticTransmission, photon, depth)) {
      double u = KvRandClosed();
      double x = KvMeanComponent(ktv) * s * ft;
      double prob = 0.95 * x < 0.95 ? 0.95 * x : 0.95;
      if (u < prob) {
        scene->TransmissionBegin(channel, this);
        KvSendPhoton(scene, p, t, node.primitive, 1, KvMul(c, ktv) * (s * ft / prob), channel);
        scene->TransmissionEnd(channel);
      }
    }
    if (CausticAllows(causticReflection, photon, depth)) {
      double u = KvRandClosed();
      double x = KvMeanComponent(kcv) * s * fr;
      double prob = 0.95 * x < 0.95 ? 0.95 * x : 0.95;
      if (u < prob)
        KvSendPhoton(scene, p, mirror, node.primitive, 1, KvMul(c, kcv) * (s * fr / prob), channel);
    }
  }

  // Diffuse reflection and transmission.
  if (depth < radDepth) {
    double u = KvRandClosed();
    double x = KvMeanComponent(kcv) * kdv;
    double prob = 0.9 * x < 0.9 ? 0.9 * x : 0.9;
    if (u < prob)
      KvSendPhoton(scene, p, KvCosineDirectionAbout(KvStandardDrawState, n), node.primitive, 0,
                   KvMul(c, kcv) * (kdv / prob), channel);
    u = KvRandClosed();
    x = KvMeanComponent(ktv) * kdv;
    prob = 0.9 * x < 0.9 ? 0.9 * x : 0.9;
    if (u < prob)
      KvSendPhoton(scene, p, KvCosineDirectionAbout(KvStandardDrawState, -n), node.primitive, 0,
                   KvMul(c, ktv) * (kdv / prob), channel);
  }
}

void KvStandardMaterial::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "IOR") == 0)
    value = IOR;
}

KvStandardMaterialFactory::~KvStandardMaterialFactory() {}

KvMaterial *KvStandardMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvStandardMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvStandardMaterial *m = new KvStandardMaterial(scene);
  while (walk.Next()) {
    if (KvReadSurfaceParameter(walk, m))
      continue;
    if (walk.Is("kc")) {
      walk.ColorOrPattern([m](auto v) { m->SetKc(v); });
    } else if (walk.Is("kt")) {
      walk.ColorOrPattern([m](auto v) { m->SetKt(v); });
    } else if (walk.Is("kd")) {
      walk.ScalarOrPattern([m](auto v) { m->SetKd(v); });
    } else if (walk.Is("km")) {
      walk.ScalarOrPattern([m](auto v) { m->SetKe(v); });
    } else if (walk.Is("ksg")) {
      // The highlight gain is defined for ksg in [0, 1].
      walk.ScalarOrPatternIn(0.0, 1.0, [m](auto v) { m->SetKsg(v); });
    } else if (walk.Is("kb")) {
      double blur;
      long rays = 3;
      // The blur cone kb / (1 + kb) needs kb >= 0.
      if (walk.Float(blur, rays))
        m->SetKb(walk.Clamp(blur, 0.0, HUGE_VAL), rays);
    } else if (walk.Is("IOR")) {
      double v;
      if (walk.Float(v))
        m->SetIOR(v);
    } else if (walk.Is("fresnel")) {
      long mode;
      if (walk.Int(mode)) {
        double a = 0.0, b = 0.0;
        if (walk.Has(2, KV_ARG_FLOAT)) {
          a = walk.FloatAt(2);
          walk.Take(2);
          if (walk.Has(3, KV_ARG_FLOAT)) {
            b = walk.FloatAt(3);
            walk.Take(3);
          }
        }
        m->SetFresnel(mode, a, b);
      }
    } else if (walk.Is("transmission")) {
      long v;
      if (walk.Int(v))
        m->SetTransmission(v != 0 ? 1 : 0);
    } else if (walk.Is("shinyness")) {
      double v;
      if (walk.Float(v))
        m->SetShinyness(v);
    } else if (walk.Is("caustics")) {
      if (walk.Has(1, KV_ARG_INT) && walk.Has(2, KV_ARG_INT)) {
        m->SetCaustic(static_cast<unsigned char>(walk.IntAt(1) & 0xff),
                      static_cast<unsigned char>(walk.IntAt(2) & 0xff));
        walk.Take(2);
      } else {
        walk.WrongType();
      }
    } else if (walk.Is("glitter")) {
      long v;
      if (walk.Int(v))
        m->SetGlitter(v != 0 ? 1 : 0);
    } else {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvStandardMaterialFactory, KvMaterialFactory)
