// Adaptive subdivision of a rectangle of a two-dimensional light's (u, v)
// domain for the light loop: a piece is halved while its edges look large
// from the shading point (or are long, for integrators without a
// position), or while its quarters differ by more than the lighting
// threshold; the integrator is asked for the light of every final piece.
#ifndef VADODURIV_LIGHTS_CELL_SUBDIVISION_H
#define VADODURIV_LIGHTS_CELL_SUBDIVISION_H

#include "foundation/vector.h"

class KvScene;
class KvLight;
class KvLightIntegrator;

// The emitting surface of a two-dimensional light.
class KvLightSurface {
 public:
  virtual ~KvLightSurface() {}
  // The point of the surface at (u, v), in scene space.
  virtual void Interpolate(double u, double v, KvVector3 &out) const = 0;
  // The point the piece [ua, ub] x [va, vb] lights from, in scene space.
  // Every term of the piece's light is taken there (the distance to the
  // shaded point, the way to it, a cosine at the emitter, the shadow ray),
  // so that a symmetric light falls symmetrically and the sum over the
  // pieces approaches the surface's light as they shrink.  By default the
  // surface's point at the rectangle's centre.
  virtual void PieceCentre(double ua, double va, double ub, double vb, KvVector3 &out) const;
};

// Halvings of the domain along each axis beyond which a piece is evaluated
// whole: a shading point on the surface or at a corner keeps the angles of
// the pieces around it large at every scale.
const int KV_MAX_CELL_HALVINGS = 16;

// Extents along u and v of the rectangle: the larger angle each pair of
// edges subtends at the integrator's position (or the larger edge length),
// and the upper and lower bounds that go with them at ADC value `a`.
void KvCellMeasures(KvScene *scene, const KvLightSurface &surface, double ua, double va, double ub,
                    double vb, KvLightIntegrator *integrator, double a, double &mu, double &mv,
                    double &amax, double &amin);

// The light of the rectangle [ua, ub] x [va, vb] of `light` in `out`, the
// sum over its adaptive pieces (65536 at most); du and dv count the halvings
// made so far.
void KvSubdivideCell(KvScene *scene, KvLight *light, const KvLightSurface &surface, double ua,
                     double va, double ub, double vb, KvLightIntegrator *integrator, KvVector3 &out,
                     long channel, unsigned char flag, int du = 0, int dv = 0);

#endif
