// Shared sampling functions and shading steps of the material types.
#include "materials/sampling.h"

#include <cmath>
#include <cstdlib>

#include "foundation/random.h"
#include "lights/photon.h"
#include "lights/photon_emission.h"
#include "materials/material.h"
#include "patterns/framework/pattern.h"
#include "scene/fresnel.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

KvVector3 &KvCosineDirection(long &state, KvVector3 &direction) {
  double u1 = KvMinStdRandom(state);
  double u2 = KvMinStdRandom(state);
  double phi = 2.0 * M_PI * u1;
  double s = std::sqrt(u2);
  direction = KvVector3(std::cos(phi) * s, std::sin(phi) * s, std::sqrt(1.0 - u2));
  return direction;
}

KvVector3 KvCosineDirectionAbout(long &state, const KvVector3 &n) {
  KvVector3 local;
  KvCosineDirection(state, local);
  KvTransform m;
  m.AlignmentTo(KvVector3(0.0, 0.0, 1.0), n);
  return m.Direction(local);
}

KvVector3 KvBlurredDirection(const KvTransform &m, double e, double phi, double u) {
  double c = std::pow(u, e);
  double s2 = 1.0 - c * c;
  double s = std::sqrt(s2 > 0.0 ? s2 : 0.0);
  return m.Direction(KvVector3(s * std::cos(phi), s * std::sin(phi), c));
}

KvVector3 KvSingleBlurredDirection(KvQuasiRandomSequence &sequence, float last[2],
                                   const KvVector3 &a, double e) {
  // An exhausted sequence writes nothing: the previous point is used again.
  sequence.GetNext(last);
  KvTransform m;
  m.AlignmentTo(KvVector3(0.0, 0.0, 1.0), a);
  return KvBlurredDirection(m, e, 2.0 * M_PI * last[0], last[1]);
}

KvVector3 KvPatternColorAt(const KvNode &node, const KvVector3 &value, KvPattern *pattern) {
  KvVector3 out = value;
  pattern->Evaluate(node, value, out);
  return out;
}

double KvPatternScalarAt(const KvNode &node, double value, KvPattern *pattern) {
  double out = value;
  pattern->Evaluate(node, value, out);
  return out;
}

void KvMediaAround(KvScene *scene, long channel, KvMaterial *self, KvMaterial *&in,
                   KvMaterial *&out) {
  // With self pushed, the stack's reduced top is self unless self closes
  // the medium the path is in, and the material below it is that medium:
  // read without the push where the stack has room and self closes nothing.
  if (!KvTransmissionFull(scene, channel)) {
    in = scene->GetTransmissionOut(channel);
    if (in != self) {
      out = self;
      return;
    }
  }
  scene->TransmissionBegin(channel, self);
  in = scene->GetTransmissionIn(channel);
  out = scene->GetTransmissionOut(channel);
  scene->TransmissionEnd(channel);
}

void KvMediaIndices(KvScene *scene, long channel, KvMaterial *self, double &nIn, double &nOut) {
  KvMaterial *in, *out;
  KvMediaAround(scene, channel, self, in, out);
  nIn = 1.0;
  nOut = 1.0;
  char ior[] = "IOR";
  if (in)
    in->GetProperty(ior, nIn);
  if (out)
    out->GetProperty(ior, nOut);
}

KvVector3 KvRefractDirection(const KvVector3 &d, const KvVector3 &n, double eta,
                             const KvVector3 &mirror) {
  KvVector3 dn = d, nn = n;
  dn.Normalize();
  nn.Normalize();
  // Make the normal face the incoming direction.
  double ci = Dot(dn, nn);
  if (ci > 0.0)
    nn = -nn;
  else
    ci = -ci;
  double k = eta * eta * (ci * ci - 1.0) + 1.0;
  if (k < 0.0)
    return mirror;
  KvVector3 t = dn * eta + nn * (eta * ci - std::sqrt(k));
  t.Normalize();
  return t;
}

void KvFresnelWeights(long mode, const double floors[2], double nIn, double nOut,
                      const KvVector3 &d, const KvVector3 &n, const KvVector3 &t, double &fr,
                      double &ft) {
  fr = 1.0;
  ft = 1.0;
  if (mode == 0)
    return;
  KvFresnel(nIn, nOut, d, n, t, fr, ft);
  fr = floors[0] + (1.0 - floors[0]) * fr;
  ft = floors[1] + (1.0 - floors[1]) * ft;
}

KvVector3 &KvFilterShadow(const KvNode &node, const KvVector3 &in, KvVector3 &out, double s,
                          unsigned char transmission, const KvVector3 &kt, KvPattern *ktPattern,
                          double ior) {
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
  double f = std::exp((1.0 - ior) * (1.0 - ci)) + (ior - 1.0) * ci * ci;
  out = in * (1.0 - s) + KvMul(in, t) * (s * f);
  return out;
}

void KvSendPhoton(KvScene *scene, const KvVector3 &origin, const KvVector3 &direction,
                  void *primitive, long flag, const KvVector3 &color, long channel) {
  KvRay ray(origin, direction, primitive);
  KvNode hit;
  if (!scene->Trace(ray, hit, 1e-6, 1e10))
    return;
  KvPhoton photon{};
  photon.object = hit.object;
  photon.flag = flag;
  photon.SetPosition(hit.u, hit.v);
  photon.SetDirection(ray.direction);
  photon.SetColor(color);
  hit.React(scene, photon, channel);
}

double KvClampedReuseDistance(KvScene *scene) {
  double d = KvGetRadMinReuseDistance(scene);
  if (d <= 0.001)
    return 0.001;
  if (d >= 0.01)
    return 0.01;
  return d;
}

double KvRandClosed() { return std::rand() * _KvRandom_Const; }
double KvRandOpen() { return std::rand() * _KvRandom_Const_1; }
