// The photon-emission steps shared by the lights that shoot photons from a
// position: the jitter generator, the energy share, the visibility probe,
// the bounded photon budget, the Hilbert-ordered cell list, the hand-over of
// a photon to the surface it hit and the progress lines on stderr.
#ifndef VADODURIV_LIGHTS_PHOTON_EMISSION_H
#define VADODURIV_LIGHTS_PHOTON_EMISSION_H

#include <cstdint>
#include <ctime>

#include "foundation/vector.h"
#include "lights/hilbert_sequence.h"

class KvScene;
class KvNode;

// 1 / pi, the radiance factor of the lights with a position.
const double KV_INV_PI = 0.3183098861837907;
// Scale of a raw generator value to [0, 1).
const double KV_PHOTON_RANDOM_SCALE = 4.656615043651154e-10;

// Jitter generator of one Spawn: a Park-Miller state that starts at 0, drawn
// in pairs with the state XORed with 12345986 before and after each pair.
struct KvPhotonRandom {
  long state = 0;
  // Two fractions in [0, 1).
  void Pair(double &r1, double &r2);
};

// Sum of the "energy" property over every light of the scene (a light that
// does not answer adds 0).
double KvLightEnergySum(KvScene *scene);

// Cells of a width x height grid in Hilbert-curve order, recorded by the
// light's own walker.  Ok() is false when the array could not be had.
class KvPhotonCells {
 public:
  KvPhotonCells(KvHilbertCellList &walker, long width, long height);
  ~KvPhotonCells() { delete[] cells_; }
  KvPhotonCells(const KvPhotonCells &) = delete;
  KvPhotonCells &operator=(const KvPhotonCells &) = delete;

  bool Ok() const { return cells_ != nullptr; }
  long Count() const { return count_; }
  long X(long i) const { return cells_[i][0]; }
  long Y(long i) const { return cells_[i][1]; }

 private:
  uint16_t (*cells_)[2];
  long count_;
};

// Direction of cell (x, y) of a hemisphere grid with cell sizes du (azimuth)
// and dv (height), jittered by r1 and r2: z = 1 - dv (y + r2), phi = 2 pi du
// (x + r1).
KvVector3 KvHemisphereDirection(double du, double dv, long x, long y, double r1, double r2);

// Fraction of probe rays from `origin` that hit something: a 200 x 50 grid
// over each hemisphere (upper, then lower), each hit adding 5e-5; at least
// 1e-8.  The cells are recorded by the light's walker.
double KvSphereVisibility(KvScene *scene, const KvVector3 &origin, KvPhotonRandom &random,
                          KvHilbertCellList &walker);

// Most photons per hemisphere-pair budget a light may ask for, per photon
// of the scene's budget, and in all.
const double KV_PHOTON_BUDGET_FACTOR = 32.0;
const long KV_PHOTON_BUDGET_LIMIT = 1L << 26;

// The budget N from its real-valued quotient: truncated toward zero; a
// quotient that is not a number or lies outside the 32-bit range counts as
// below the minimum 64; above KV_PHOTON_BUDGET_FACTOR times the scene's
// photon count (and KV_PHOTON_BUDGET_LIMIT) it is lowered, with a warning
// at `location` to the scene's error handler.
long KvPhotonBudget(KvScene *scene, double quotient, const char *location);

// Builds the photon of a hit (object, flag 0, surface position, direction,
// colour) and hands it to the hit's material.
void KvDeliverPhoton(KvScene *scene, KvNode &node, const KvVector3 &direction,
                     const KvVector3 &color, long channel);

// True when the channel's transmission stack has no room for another
// material: a path that would cross one more surface stops there.
bool KvTransmissionFull(KvScene *scene, long channel);

// The progress lines of a photon emission or depth-map build on stderr:
// the header when made, a timed line at most every 10 seconds (looked at
// when the loop index i is a multiple of 1000) showing `done` of `total`,
// the final line with a newline.  Step with i = 0 looks at the clock every
// time, for loops that report once per row.  `unit` names what is counted
// ("photon", or "cell" for a depth-map build).
class KvPhotonProgress {
 public:
  explicit KvPhotonProgress(const char *header, const char *unit = "photon");
  void Start();  // the emission begins: the clock starts
  void Step(long i, long done, long total);
  void Finish(long total);
  // The closing newline alone, for emissions that end without a final line.
  void End();

 private:
  void Line(long done, long total, time_t now);
  time_t start_, last_;
  const char *unit_;
};

// The photon emission of a light that shoots from one position: the
// visibility probe, the light's share of the scene's budget by its energy
// 4 |color| (a light that does not answer "energy" is left out of the
// total), then a jittered 4g x g grid over each hemisphere in Hilbert order
// (8 g^2 rays), each hit taking color x solid angle / pi, scaled by
// distance^(2 - decay) when decay is not 2.  `location` heads the progress
// lines and names the budget's warning.
void KvEmitSpherePhotons(KvScene *scene, const char *location, const KvVector3 &position,
                         const KvVector3 &color, double decay, KvHilbertCellList &probeWalker,
                         KvHilbertCellList &walker);

// The untimed progress line of emissions that report once per row:
// "\rphoton <done> / <total>", after the 20-blank erase when `erase` is set.
void KvPhotonRowLine(long done, long total, bool erase);

#endif
