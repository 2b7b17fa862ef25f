// Direct light of one light sample on a "standard" or "physical" surface, and the shared
// fall-off and gain curves.
#include "materials/standard_integrator.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "lights/light.h"
#include "lights/point.h"
#include "materials/sampling.h"
#include "scene/fresnel.h"
#include "scene/light_loop.h"

namespace {

// Whether a and b hold the same bits in every component.
inline bool KvSameBits(const KvVector3 &a, const KvVector3 &b) {
  uint64_t x[3], y[3];
  std::memcpy(x, &a.x, 8);
  std::memcpy(x + 1, &a.y, 8);
  std::memcpy(x + 2, &a.z, 8);
  std::memcpy(y, &b.x, 8);
  std::memcpy(y + 1, &b.y, 8);
  std::memcpy(y + 2, &b.z, 8);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2])) == 0;
}

// pow(t, e); an exponent of exactly 1 gives t without the call (pow(x, 1)
// is x for every x, the sign of a zero, infinities and NaNs included).
inline double PowOrSelf(double t, double e) { return e == 1.0 ? t : std::pow(t, e); }

// log(b) of the last bias parameter: a gain curve keeps its parameter over
// many samples, so the logarithm is taken once per parameter value.  (The
// renderer is single-threaded.)
double lastBias = 0.5;
double lastBiasLog = std::log(0.5);

inline double BiasLog(double b) {
  if (b != lastBias) {
    lastBiasLog = std::log(b);
    lastBias = b;
  }
  return lastBiasLog;
}

}  // namespace

double KvLightDecay(KvLight *light) {
  // A point light answers "decay" with its decay: read it without asking by
  // name.  Only the exact type: a subclass may answer otherwise.
  if (const KvPointLight *point = KvExactPointLight(light))
    return point->GetDecay();
  double d = 2.0;
  char decay[] = "decay";
  light->GetProperty(decay, d);
  return d;
}

void KvLightFallOffs(KvLight *light, double *sample, const KvVector3 &position,
                     double highlightDecay, double &fd, double &fs) {
  fd = 1.0;
  fs = 1.0;
  if (light->HasPosition()) {
    KvVector3 p;
    light->GetPosition(sample, p);
    double d = KvLightDecay(light);
    double r = (p - position).Length();
    fd = KvFallOff(r, d);
    fs = highlightDecay == 1.0 ? fd : KvFallOff(r, d * highlightDecay);
  }
}

namespace {

inline double Bias(double t, double b) {
  // The parameter is clamped to [0, 1]: outside it the exponent is the log
  // of a negative number (NaN) or pow meets a zero base with a negative
  // exponent (infinity).
  if (b >= 1.0)
    return 1.0;
  if (b <= 0.0)
    return 0.0;
  return PowOrSelf(t, BiasLog(b) * _KvBias_Const);
}

// KvGain, inline for the highlight of every light sample.
[[gnu::always_inline]] inline double Gain(double p, double ksg) {
  // A patterned ksg outside [0, 1] would make the bias curve NaN.
  ksg = ksg < 0.0 ? 0.0 : (ksg > 1.0 ? 1.0 : ksg);
  // The lower half of the curve or the upper, mirrored: one Bias either
  // way, on an argument and a result picked without a jump (which half a
  // highlight falls in is a coin toss).
  const __m128d lower = _mm_cmplt_sd(_mm_set_sd(p), _mm_set_sd(0.5));
  auto pick = [lower](double low, double high) {
    return _mm_cvtsd_f64(
        _mm_or_pd(_mm_and_pd(lower, _mm_set_sd(low)), _mm_andnot_pd(lower, _mm_set_sd(high))));
  };
  const double half = Bias(pick(2.0 * p, 2.0 - 2.0 * p), 1.0 - ksg) / 2.0;
  return pick(half, 1.0 - half);
}

}  // namespace

double KvBias(double t, double b) { return Bias(t, b); }

double KvGain(double p, double ksg) { return Gain(p, ksg); }

[[gnu::always_inline]] inline void KvStandardIntegrator::PointGeometry(const KvLight *light,
                                                                       const KvVector3 &at,
                                                                       double decay,
                                                                       PointTerms &t) const {
  KvVector3 l = position - at;
  // The distance to the light is |l| (the length of light - position too:
  // a difference and its negation square alike); l.Normalize() with it.
  // The squared length is the one KvPointLight::EmitAt tests.
  double sq = l.SqLength();
  double r = std::sqrt(sq);
  double fd, fs;
  fd = KvFallOff(r, decay);
  fs = highlightDecay == 1.0 ? fd : KvFallOff(r, decay * highlightDecay);
  // l.NormalizeBy(r), tested on sq: r is 0 exactly when sq is.
  if (sq != 0.0)
    l *= 1.0 / r;
  double cosine = Dot(l, normal);
  // The side the light arrives on picks the colour, lobe axis and weight.
  const KvVector3 *axis;
  if ((cosine < 0.0) & litFront) {
    t.back = false;
    axis = &reflectedRay.direction;
    t.w = fresnelReflectance;
  } else if ((cosine > 0.0) & litBack) {
    t.back = true;
    axis = &refractedRay.direction;
    t.w = fresnelTransmittance;
  } else {
    t.lit = false;
    return;
  }
  t.lit = true;
  // l is (position - light) * (1 / r) here, the shadow ray's direction
  // before its normalisation; the steps after it run now, beside the rest
  // of the loop, instead of at the head of the shadow ray's trace.
  KvShadowRayAheadOf(l, r, t.shadowRay);
  t.near = KvAtLight(sq);
  t.a = std::fabs(cosine);
  t.fs = fs;
  t.diffuse = t.a * kd * fd;
  t.s = -Dot(l, *axis);
  t.specular = (t.s > 0.0) & (specularFraction != 0.0) & (t.w != 0.0);
  t.highlightSet = false;
}

[[gnu::always_inline]] inline void KvStandardIntegrator::PointSample(
    KvPointLight *point, PointTerms &t, KvVector3 &out, long channel, unsigned char shadow,
    const KvVector3 *estimate) const {
  if (!t.lit) {
    out = KvVector3();
    return;
  }
  // The light's sample at the position (EmitAt; the terms know its distance
  // test), and whether its mean is nonzero (known for the radiance itself).
  KvVector3 c;
  KvPointLight::Emitted emitted =
      point->EmitNear(t.near, position, c, channel, shadow, reinterpret_cast<long>(primitive),
                      &t.shadowRay);
  // The estimate, this sample with flag 0, was worked out from the same
  // terms on the radiance itself (the light is not near: a near light
  // gives black either way).  A sample whose colour has the radiance's very
  // bits goes through the same steps below to the same value: the mean's
  // test on c is the one RadianceMeanIsNonZero holds for the radiance, and
  // the highlight, once set, is kept.
  if (estimate && emitted != KvPointLight::Emitted::kBlack &&
      KvSameBits(c, point->GetRadiance())) {
    out = *estimate;
    return;
  }
  const KvVector3 &front = krInFront ? kr : kc;
  KvVector3 cq = KvMul(c, t.back ? kt : front);
  out = cq * t.diffuse;
  if (t.specular && (emitted == KvPointLight::Emitted::kRadiance ? point->RadianceMeanIsNonZero()
                                                                 : KvMeanIsNonZero(c))) {
    if (!t.highlightSet) {
      double x = PowOrSelf(t.s, highlightExponent);
      double g = gainCurve ? Gain(x, ksg) : x;
      t.highlight = t.a * g * specularFraction * t.w * t.fs;
      t.highlightSet = true;
    }
    out += cq * t.highlight;
  }
}

void KvStandardIntegrator::IntegrateLights(const KvPointerArray<KvLight *> *lightSet,
                                           KvVector3 &sum, long channel) {
  const int kMost = 8;
  const long n = lightSet ? lightSet->GetSize() : 0;
  if (n == 0 || n > kMost) {
    KvIntegrateLight(scene, lightSet, *this, sum, channel);
    return;
  }
  KvPointLight *points[kMost];
  for (long i = 0; i < n; ++i) {
    points[i] = KvExactPointLight((*lightSet)[i]);
    if (!points[i]) {
      KvIntegrateLight(scene, lightSet, *this, sum, channel);
      return;
    }
  }
  // What KvIntegrateLight does for this integrator: its loop, each light
  // evaluated as Illumination evaluates an exact point light, the terms
  // worked out when the loop takes the light up and kept for the loop (no
  // other call reaches this integrator meanwhile, and the terms depend on
  // nothing the loop's shadow rays change).
  struct PointSource {
    PointSource(const KvStandardIntegrator &in_, const KvPointerArray<KvLight *> &set_,
                KvPointLight **points_)
        : in(in_), set(set_), points(points_) {}
    const KvStandardIntegrator &in;
    const KvPointerArray<KvLight *> &set;
    KvPointLight **points;
    // Each light's terms are written by Candidate before they are read:
    // raw room, not zeroed.
    alignas(PointTerms) unsigned char room[kMost * sizeof(PointTerms)];
    PointTerms &Terms(long i) { return reinterpret_cast<PointTerms *>(room)[i]; }

    KvLight *Light(long i) const { return set[i]; }
    bool Shadows(long i) const { return points[i]->KvPointLight::HasShadows(); }
    [[gnu::always_inline]] void Candidate(long i) {
      in.PointGeometry(points[i], points[i]->GetPositionValue(), points[i]->GetDecay(), Terms(i));
    }
    [[gnu::always_inline]] void Evaluate(long i, KvVector3 &r, long ch, unsigned char f) {
      in.PointSample(points[i], Terms(i), r, ch, f, nullptr);
    }
    [[gnu::always_inline]] void EvaluateTested(long i, KvVector3 &r, long ch,
                                               const KvVector3 &estimate) {
      in.PointSample(points[i], Terms(i), r, ch, 1, &estimate);
    }
  };
  sum = KvVector3(0.0, 0.0, 0.0);
  PointSource source(*this, *lightSet, points);
  long lit[kMost];
  // The estimates are written before they are read: raw room, not zeroed.
  alignas(KvVector3) unsigned char estimates[kMost * sizeof(KvVector3)];
  double S[kMost];
  KvLightLoop(scene, n, source, &position, sum, channel, lit,
              reinterpret_cast<KvVector3 *>(estimates), S);
}

void KvStandardIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out,
                                        long channel, unsigned char shadow) const {
  long tag = reinterpret_cast<long>(primitive);
  KvVector3 c;
  const KvVector3 &front = krInFront ? kr : kc;
  // A point light is read in place; within a light loop its geometry, which
  // the shadow flag does not change, is worked out once for the estimate and
  // the shadow-tested sample.  The terms are the same values either way.
  if (KvPointLight *point = KvExactPointLight(light)) {
    KeptTerms spare;
    KeptTerms *k = kept_.Find(*this, point);
    if (!k) {
      k = kept_.Add(*this, point, &spare);
      PointGeometry(point, point->GetPositionValue(), point->GetDecay(), k->Terms());
    }
    PointSample(point, k->Terms(), out, channel, shadow, nullptr);
    return;
  }

  // Ambient light: no normal, fall-off or highlight.
  if (!light->HasDirection()) {
    light->Emit(sample, position, c, channel, shadow, tag);
    out = KvMul(c, front + kt);
    return;
  }
  KvVector3 l;
  double fd, fs;
  light->GetDirection(sample, position, l);
  KvLightFallOffs(light, sample, position, highlightDecay, fd, fs);
  l.Normalize();
  double cosine = Dot(l, normal);

  // The side the light arrives on picks the colour, lobe axis and weight.
  const KvVector3 *q, *axis;
  double w;
  if (cosine < 0.0 && litFront) {
    q = &front;
    axis = &reflectedRay.direction;
    w = fresnelReflectance;
  } else if (cosine > 0.0 && litBack) {
    q = &kt;
    axis = &refractedRay.direction;
    w = fresnelTransmittance;
  } else {
    out = KvVector3();
    return;
  }

  light->Emit(sample, position, c, channel, shadow, tag);
  double a = std::fabs(cosine);
  KvVector3 cq = KvMul(c, *q);
  out = cq * (a * kd * fd);
  double s = -Dot(l, *axis);
  if (s > 0.0 && specularFraction != 0.0 && w != 0.0 && KvMeanIsNonZero(c)) {
    double x = PowOrSelf(s, highlightExponent);
    double g = gainCurve ? KvGain(x, ksg) : x;
    out += cq * (a * g * specularFraction * w * fs);
  }
}
