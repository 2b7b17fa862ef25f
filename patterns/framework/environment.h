// What the environment patterns "envmap" and "envcube" share: the
// reflection and refraction weights (a colour, or a pattern fed with that
// colour), the index of refraction, the Fresnel flag with its floors, the
// reflected and refracted directions at a hit, and the weighted sum of the
// two looked-up terms.  Each pattern supplies its own lookup of a direction.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_ENVIRONMENT_H
#define VADODURIV_PATTERNS_FRAMEWORK_ENVIRONMENT_H

#include "foundation/vector.h"
#include "materials/sampling.h"
#include "scene/node.h"

class KvPattern;
class KvPatternParams;

struct KvEnvironmentTerms {
  KvVector3 reflection{1, 1, 1};
  KvVector3 refraction{0, 0, 0};
  KvPattern *reflectionPattern = nullptr;
  KvPattern *refractionPattern = nullptr;
  double ior = 1.0;
  unsigned char fresnel = 0;
  // Reflection floor, refraction floor.
  double floors[2] = {0.0, 0.0};

  void SetFresnel(unsigned char flag, double reflectionFloor, double refractionFloor) {
    fresnel = flag;
    floors[0] = reflectionFloor;
    floors[1] = refractionFloor;
  }

  // The readers of "reflection", "refraction", "IOR" and "fresnel".
  bool ReadReflection(KvPatternParams &params);
  bool ReadRefraction(KvPatternParams &params);
  bool ReadIOR(KvPatternParams &params);
  bool ReadFresnel(KvPatternParams &params);

  // The reflected direction r and refracted direction t of the unit view
  // direction d at the unit normal n (the mirror direction on total
  // internal reflection; the index is 1/IOR on both sides), and the
  // Fresnel factors (1 and 1 with the flag off).
  void Directions(const KvVector3 &d, const KvVector3 &n, KvVector3 &r, KvVector3 &t, double &kr,
                  double &kt) const;

  // out = v_r w_r Kr + v_t w_t Kt: the weights are taken at the caller's
  // hit, and lookup(e, in, v) gives the value along e only for a term whose
  // weight is not 0, the reflection first.
  template <class Lookup>
  double &Sum(const KvNode &node, double in, const KvVector3 &d, const KvVector3 &n, Lookup lookup,
              double &out) const {
    KvVector3 r, t;
    double kr, kt;
    Directions(d, n, r, t, kr, kt);
    double wr = KvScalarAt(node, reflection.SqLength(), reflectionPattern);
    double wt = KvScalarAt(node, refraction.SqLength(), refractionPattern);
    double vr = 0.0, vt = 0.0;
    if (wr != 0.0)
      lookup(r, in, vr);
    if (wt != 0.0)
      lookup(t, in, vt);
    out = vr * wr * kr + vt * wt * kt;
    return out;
  }

  template <class Lookup>
  KvVector3 &Sum(const KvNode &node, const KvVector3 &in, const KvVector3 &d, const KvVector3 &n,
                 Lookup lookup, KvVector3 &out) const {
    KvVector3 r, t;
    double kr, kt;
    Directions(d, n, r, t, kr, kt);
    KvVector3 wr = KvColorAt(node, reflection, reflectionPattern);
    KvVector3 wt = KvColorAt(node, refraction, refractionPattern);
    KvVector3 vr, vt;
    if (Dot(wr, wr) != 0.0)
      lookup(r, in, vr);
    if (Dot(wt, wt) != 0.0)
      lookup(t, in, vt);
    out = KvVector3(vr.x * wr.x * kr + vt.x * wt.x * kt, vr.y * wr.y * kr + vt.y * wt.y * kt,
                    vr.z * wr.z * kr + vt.z * wt.z * kt);
    return out;
  }
};

#endif
