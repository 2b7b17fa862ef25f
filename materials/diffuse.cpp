// The "diffuse" material, its light integrator and its factory.
#include "materials/diffuse.h"

#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/random.h"
#include "gi/default_interface.h"
#include "gi/radiosity_reuse.h"
#include "lights/light.h"
#include "lights/point.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "materials/standard_integrator.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

long KvDiffuseDrawState = 0;

namespace {

// Whether every component of v * s (the product c *= s makes) is finite.
bool FiniteTimes(const KvVector3 &v, double s) {
  KvVector3 p = v * s;
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool IsBlack(const KvVector3 &c) { return c.x == 0.0 && c.y == 0.0 && c.z == 0.0; }

// Whether every component is finite: a finite component times 0 is a zero,
// an infinite or NaN one a NaN, and a sum of zeros is a zero (of either
// sign, equal to 0) while a sum with a NaN is a NaN.
inline bool FiniteComponents(const KvVector3 &v) {
  return v.x * 0.0 + v.y * 0.0 + v.z * 0.0 == 0.0;
}

// The cosine between the normal and the direction from a point light to the
// shading point, with the squared distance and the distance.
[[gnu::always_inline]] inline double LightCosine(const KvVector3 &position, const KvVector3 &normal,
                                                 const KvPointLight *point, double &sq,
                                                 double &len) {
  KvVector3 l = position - point->GetPositionValue();
  // at - position squares as l does: its squared length and length are
  // those of l before l is normalised.
  sq = l.SqLength();
  len = std::sqrt(sq);
  l.NormalizeBy(len);
  return Dot(l, normal);
}

// The terms of a point light's sample at a shading point (position, unit
// normal facing the viewer) of reflectance kr.
void PointTermsAt(KvScene *scene, const KvVector3 &position, const KvVector3 &normal,
                  const KvVector3 &kr, const KvPointLight *point,
                  KvDiffuseIntegrator::PointTerms &t) {
  double sq, len;
  double cosine = LightCosine(position, normal, point, sq, len);
  t.lit = !(cosine >= 0.0);
  if (!t.lit)
    return;
  double d = point->GetDecay();
  double q = d == 2.0 ? sq : std::pow(len, d);
  t.fallOff = 1.0 / (q > 1e-8 ? q : 1e-8);
  t.cosine = std::fabs(cosine);
  t.zeroAnyway = scene && IsBlack(kr) && std::isfinite(t.cosine) &&
                 FiniteTimes(point->GetRadiance(), t.fallOff) && KvShadowsOnlyAttenuate(scene);
}

// Whether the light loop of a surface that reflects nothing sums to +0
// without being run: every light of the set is an exact point light that
// either does not light the point (its samples are +0) or whose samples
// are zeros whatever the shadow ray meets (PointTerms::zeroAnyway; its
// unshadowed estimate, radiance or black times the fall-off, is finite
// too).  The loop adds zeros of either sign to a sum starting at +0, which
// stays +0, and with no light tested stops at the first shadow-tested
// light (the rest estimated at 0 cannot matter) or at the end of the list,
// adding nothing more.  The loop's only other trace is the scene's light
// grid, which the caller builds as the loop would.
bool DirectLightIsZero(KvScene *scene, const KvPointerArray<KvLight *> &lightSet,
                       const KvVector3 &position, const KvVector3 &normal, const KvVector3 &kr) {
  if (!IsBlack(kr) || !KvShadowsOnlyAttenuate(scene))
    return false;
  // The normal's part of the test below, the same for every light.
  const bool normalFinite = FiniteComponents(normal);
  for (long i = 0; i < lightSet.GetSize(); ++i) {
    const KvPointLight *point = KvExactPointLight(lightSet[i]);
    if (!point)
      return false;
    if (point->RadianceBoundedByFallOff()) {
      // PointTermsAt's lit and zeroAnyway without the fall-off: the scene
      // is non-null and its shadows only attenuate (tested above), kr is
      // black, and the fall-off, 1 / max(q, 1e-8) for a q that is >= 0,
      // infinite or NaN, lies in [0, 1 / 1e-8], so the radiance times it is
      // finite as the radiance times that bound is (a rounded product grows
      // with its factor's magnitude).
      // The test below fails for every finite cosine, and the cosine is
      // finite when the normal and position - light have finite components:
      // a vector scaled by LightCosine (NormalizeBy) then has components of
      // magnitude below 1e8 (at most about 1 unless its squares underflow,
      // and a length of its squares of 0 or infinity leaves it as it is or
      // makes it zero), so their dot product is finite.
      if (normalFinite && FiniteComponents(position - point->GetPositionValue()))
        continue;
      double sq, len;
      double cosine = LightCosine(position, normal, point, sq, len);
      if (!(cosine >= 0.0) && !std::isfinite(std::fabs(cosine)))
        return false;
      continue;
    }
    KvDiffuseIntegrator::PointTerms t;
    PointTermsAt(scene, position, normal, kr, point, t);
    if (t.lit && !t.zeroAnyway)
      return false;
  }
  return true;
}

// DirectLightIsZero's answer where it is true by its first shortcut for
// every light: an exact point light whose radiance times the largest
// fall-off is finite, with the normal and position - light finite.  That
// shortcut reads only whether the normal's components are finite, which its
// sign does not change, so the answer holds for the normal and its
// negation alike.  False says nothing: DirectLightIsZero decides then.
// `normalFinite`: whether the normal's components are finite.
bool DirectLightIsZeroOnEitherSide(KvScene *scene, const KvPointerArray<KvLight *> &lightSet,
                                   const KvVector3 &position, bool normalFinite,
                                   const KvVector3 &kr) {
  if (!IsBlack(kr) || !normalFinite || !KvShadowsOnlyAttenuate(scene))
    return false;
  for (long i = 0; i < lightSet.GetSize(); ++i) {
    const KvPointLight *point = KvExactPointLight(lightSet[i]);
    if (!point || !point->RadianceBoundedByFallOff() ||
        !FiniteComponents(position - point->GetPositionValue()))
      return false;
  }
  return true;
}

}  // namespace

void KvDiffuseIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                                       unsigned char shadow) const {
  long tag = reinterpret_cast<long>(primitive);
  KvVector3 c;
  KvVector3 l;
  // A point light is read in place; any other light through its interface.
  // Within a light loop its geometry, which the shadow flag does not
  // change, is worked out once for the estimate and the shadow-tested
  // sample; the terms are the same values either way.
  if (KvPointLight *point = KvExactPointLight(light)) {
    PointTerms spare;
    PointTerms *t = kept_.Find(*this, point);
    if (!t) {
      t = kept_.Add(*this, point, &spare);
      PointTermsAt(scene, position, normal, kr, point, *t);
    }
    if (!t->lit) {
      out = KvVector3();
      return;
    }
    // A surface that reflects nothing (kr zero), lit by a point light whose
    // unshadowed sample times the fall-off is finite, in a scene whose
    // shadow filters only attenuate: the shadow-tested sample c has
    // |c_i| <= |radiance_i|, so c_i * fallOff is finite too (rounding keeps
    // the order of magnitudes), times kr_i it is a zero, and times the
    // finite cosine still a zero.  Within a light loop such a sample only
    // goes into the loop's sum and, by its length (+0), into the light
    // tested so far; a zero of either sign leaves both as they are (they
    // start at +0 and are never -0), so the shadow ray is not cast and +0
    // stands for the zeros.
    if (shadow && inLightLoop && t->zeroAnyway) {
      out = KvVector3();
      return;
    }
    point->EmitAt(position, c, channel, shadow, tag);
    c *= t->fallOff;
    out = KvMul(c, kr) * t->cosine;
    return;
  }
  if (!light->HasDirection()) {
    light->Emit(sample, position, c, channel, shadow, tag);
    out = KvMul(c, kr);
    return;
  }
  light->GetDirection(sample, position, l);
  l.Normalize();
  double cosine = Dot(l, normal);
  // Light from behind or in the tangent plane: no sample is asked for.
  if (cosine >= 0.0) {
    out = KvVector3();
    return;
  }
  light->Emit(sample, position, c, channel, shadow, tag);
  if (light->HasPosition()) {
    double d = KvLightDecay(light);
    KvVector3 p;
    light->GetPosition(sample, p);
    KvVector3 delta = p - position;
    double q = d == 2.0 ? delta.SqLength() : std::pow(delta.Length(), d);
    c *= 1.0 / (q > 1e-8 ? q : 1e-8);
  }
  out = KvMul(c, kr) * std::fabs(cosine);
}

void KvGeomViewIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out,
                                        long channel, unsigned char shadow) const {
  long tag = reinterpret_cast<long>(primitive);
  KvVector3 c;
  if (!light->HasDirection()) {
    light->Emit(sample, position, c, channel, shadow, tag);
    out = KvMul(c, base);
    return;
  }
  KvVector3 l;
  light->GetDirection(sample, position, l);
  l.Normalize();
  double cosine = Dot(l, normal);
  if (cosine >= 0.0) {
    out = KvVector3();
    return;
  }
  light->Emit(sample, position, c, channel, shadow, tag);
  double fd, fs;
  KvLightFallOffs(light, sample, position, highlightDecay, fd, fs);
  KvVector3 lit = KvMul(c, base) * std::fabs(cosine);
  out = lit * fd;
  double s = -Dot(l, reflected);
  if (s > 0.0)
    out += lit * (0.5 * std::pow(s, highlightExponent) * fs);
}

KvDiffuseMaterial::KvDiffuseMaterial(KvScene *scene) : KvSurfaceMaterial(scene, 256) {}

KvVector3 &KvDiffuseMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                    long channel) {
  long depth = scene->PathDepth(channel);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    // Invisible to this ray: it goes on through the surface.
    color = KvVector3();
    alpha = 0.0;
    if (depth < KvGetTraceDepth(scene))
      Behind(node, nullptr).Light(scene, color, channel);
    return color;
  }
  KvVector3 a = KvColorAt(node, ka, kaPattern);
  KvVector3 r = KvColorAt(node, kr, krPattern);
  // A record left pending: LightReadsSurface found that no step below
  // reads the normal's value or the surface parameters (no photon records,
  // no gathering, and a zero direct light by the first shortcut, which the
  // finite unit normal passes), so those steps are not taken and the
  // normal is not read.
  const bool pending = node.normalPending;
  KvVector3 n;
  if (!pending) {
    n = node.normal;
    n.Normalize();
  }
  // The unit view direction v, the side and the normal turned towards the
  // viewer, worked out (by pure arithmetic, once) before the first step
  // that reads them; a surface that reflects nothing, without photon
  // records or a gathering, may not read them at all.
  KvVector3 v;
  bool back = false;
  bool sided = false;
  auto side = [&]() {
    if (sided)
      return;
    sided = true;
    v = p - node.origin;
    v.Normalize();
    KvVector3 mirror = v - n * (2.0 * Dot(v, n));
    back = Dot(mirror, n) < 0.0;
    if (back)
      n = -n;
  };

  KvVector3 indirect;
  if (node.object) {
    // The irradiance cache, its arguments made only when it gathers.
    KvVector3 e, f;
    long b;
    if (!pending && KvRadiosityReuseNeeded(scene, channel, b)) {
      side();
      KvRadiosityReuseAtDepth(scene, p - v * KvClampedReuseDistance(scene), n, e, channel,
                              reinterpret_cast<long>(node.primitive), KvLargestComponent(r), b);
    }
    // An object without photon records gives zeros (what either call
    // gives), as f holds already.
    if (!pending && node.object->photons) {
      side();
      if (back)
        node.object->BwdIrradiance(1, node.u, node.v, channel, f);
      else
        node.object->FwdIrradiance(1, node.u, node.v, channel, f);
    }
    indirect = KvMul(e + f, r);
  }

  KvVector3 direct;
  bool zero = false;
  if (lightSet && lightSet->GetSize() > 0) {
    zero = pending || DirectLightIsZeroOnEitherSide(scene, *lightSet, p, FiniteComponents(n), r);
    if (!zero) {
      side();
      zero = DirectLightIsZero(scene, *lightSet, p, n, r);
    }
  }
  if (zero) {
    // The loop's sum is +0, as direct already is; the grid is read in
    // place to see whether it is built.
    if (!static_cast<KvDefaultInterface *>(scene->GetDefaultSlot())->lightGrid)
      KvBuildLightGrid(scene);
  } else {
    side();
    KvDiffuseIntegrator integrator;
    integrator.scene = scene;
    integrator.position = p;
    integrator.normal = n;
    integrator.ka = a;
    integrator.kr = r;
    integrator.primitive = node.primitive;
    KvIntegrateLight(scene, lightSet, integrator, direct, channel);
  }

  color = a + indirect + direct;
  alpha = 0.0;
  return color;
}

bool KvDiffuseMaterial::LightReadsSurface(const KvNode &node, long channel) const {
  // Light's steps that read the record beyond its point, origin, object and
  // primitive, taken in its order: the pass behind an invisible surface,
  // the coefficients' patterns, the photon irradiance, the gathering (whose
  // test is made here in Light's stead, as Light would make it: the steps
  // before it read no TAG, nor do the tests here before it), and the direct
  // light unless its first shortcut answers zero, which of the normal reads
  // only that its components are finite, as the surface vouches for the
  // parametric normal.  (Normalising a vector with finite components keeps
  // them finite: see DirectLightIsZero.)  Without patterns displacement
  // and bump leave the hit as it is.
  if (!Visible(scene->PathDepth(channel)) || kaPattern || krPattern || displacement || bump)
    return true;
  if (!node.object || node.object->photons || !node.object->IsSurface() ||
      !node.object->ParametricNormalIsFinite(node))
    return true;
  long b;
  if (KvRadiosityReuseNeeded(scene, channel, b))
    return true;
  return !(lightSet && lightSet->GetSize() > 0 &&
           DirectLightIsZeroOnEitherSide(scene, *lightSet, node.geometricPoint, true, kr));
}

KvVector3 &KvDiffuseMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  long depth = scene->PathDepth(channel);
  const KvVector3 &p = node.geometricPoint;
  if (!Visible(depth)) {
    color = KvVector3();
    if (depth < KvGetTraceDepth(scene))
      Behind(node, nullptr).Diffuse(scene, color, channel);
    return color;
  }
  KvVector3 a = KvColorAt(node, ka, kaPattern);
  KvVector3 r = KvColorAt(node, kr, krPattern);
  KvVector3 n = node.normal;
  n.Normalize();
  KvVector3 w = p - node.origin;
  KvVector3 mirror = w - n * (2.0 * Dot(w, n));
  bool back = Dot(mirror, n) < 0.0;

  KvVector3 indirect;
  if (node.object) {
    KvVector3 f;
    if (back)
      node.object->BwdIrradiance(0, node.u, node.v, channel, f);
    else
      node.object->FwdIrradiance(0, node.u, node.v, channel, f);
    indirect = KvMul(f, r);
  }
  color = a + indirect;
  return color;
}

KvVector3 &KvDiffuseMaterial::Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) {
  out = shadowing == 0.0 ? in : KvVector3();
  return out;
}

void KvDiffuseMaterial::React(const KvNode &node, KvPhoton photon, long channel) {
  long depth = scene->PathDepth(channel);
  KvVector3 c, d;
  if (!ReactBegin(node, photon, channel, nullptr, c, d))
    return;
  const KvVector3 &p = node.geometricPoint;

  if (depth >= KvGetRadDepth(scene))
    return;
  KvVector3 r = KvColorAt(node, kr, krPattern);
  if (r.SqLength() == 0.0)
    return;
  double survive = 0.9 * KvMeanComponent(r);
  if (survive > 0.9)
    survive = 0.9;
  if (KvRandClosed() >= survive)
    return;
  KvVector3 n = node.normal;
  n.Normalize();
  if (Dot(n, d) > 0.0)
    n = -n;
  KvVector3 out = KvCosineDirectionAbout(KvDiffuseDrawState, n);
  KvSendPhoton(scene, p, out, nullptr, 0, KvMul(c, r) * (1.0 / survive), channel);
}

void KvDiffuseMaterial::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "IOR") == 0)
    value = 1.0;
}

KvMaterial *KvDiffuseMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvDiffuseMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvDiffuseMaterial *m = new KvDiffuseMaterial(scene);
  while (walk.Next()) {
    if (!KvReadSurfaceParameter(walk, m))
      walk.Unknown();
  }
  return m;
}

KV_FACTORY_MAKER(KvDiffuseMaterialFactory, KvMaterialFactory)
