// KvBeamTree: the beam cache, a loose octree of colour samples each taken at
// a point and in a direction (the irradiance cache's octree over a
// single-precision record), and KvBeamReuse, which interpolates a colour for
// a new point, direction and spread from the samples near it.  The samples'
// places and the nodes' cells are kept relative to the root's anchor, so
// that a cache over a scene far from the origin keeps its samples as
// finely apart as one near it.
#ifndef VADODURIV_GI_BEAM_TREE_H
#define VADODURIV_GI_BEAM_TREE_H

#include <cmath>

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/vector.h"

class KvScene;

struct KvBeamSample {
  KvBeamSample *next = nullptr;  // owns the rest of the list
  float position[3] = {0, 0, 0};  // relative to the tree's anchor (KvBeamTree::Place)
  float direction[3] = {0, 0, 0};  // unit length
  float color[3] = {0, 0, 0};
  float radius = 0.0f;  // validity radius; the sample's cube is position +- radius
  float spread = 0.0f;  // used only for queries whose spread lies within 0.1
  long depth = 0;
  float weight = 0.0f;

  KvBeamSample() = default;
  // Copies the values; the copy starts a list of its own.
  KvBeamSample(const KvBeamSample &o);
  KvBeamSample &operator=(const KvBeamSample &) = delete;
  ~KvBeamSample();
};

// The position the shared loose octree places and searches by, widened.
inline KvVector3 KvLoosePosition(const KvBeamSample *s) {
  return KvVector3(s->position[0], s->position[1], s->position[2]);
}

class KvBeamTree {
 public:
  long capacity = 0;     // split threshold
  long sampleCount = 0;  // samples in this node's own list
  long keptCount = 0;    // own samples that cannot move to a child
  KvBeamSample *samples = nullptr;
  KvBeamTree *children = nullptr;  // eight or none
  KvVector3 boxMin, boxMax;  // the cell, relative to the root's anchor
  KvMutex lock;
  // The root's: the point the places and cells are kept relative to, the
  // far anchor of the root's box (KvFarAnchor: the origin for a box near
  // it, whose places are then the world's).
  KvVector3 anchor;

  KvBeamTree() = default;
  // A root over the world box from lo to hi, its places told apart at
  // `finest` (KvFarAnchor).
  KvBeamTree(const KvVector3 &lo, const KvVector3 &hi, long capacity, double finest = HUGE_VAL);
  ~KvBeamTree();
  KvBeamTree(const KvBeamTree &) = delete;
  KvBeamTree &operator=(const KvBeamTree &) = delete;

  // Writes a world point into a sample's position, relative to the anchor.
  void Place(float position[3], const KvVector3 &world) const {
    KvPlaceRelative(position, world, anchor);
  }

  // Stores a copy, locking each node on the way down.
  void Insert(const KvBeamSample &sample);
  // Takes the sample over; no locks.
  void Insert(KvBeamSample *sample);

  // Appends the samples within r of the world point p taken at a depth up
  // to depth with weight at least weight - 1e-8; unless all is set, only
  // those whose own radius covers p.  Holds the root's lock.
  void Search(const KvVector3 &p, double r, long depth, double weight,
              KvPointerArray<KvBeamSample *> &out, unsigned char all);
  // The same below this node for the query box (minimum, maximum), p and
  // the box relative to the root's anchor; no lock.
  void Search(const KvVector3 &p, double r, long depth, double weight, KvVector3 *box,
              KvPointerArray<KvBeamSample *> &out, unsigned char all);
};

// Interpolates the colour at the world point p seen along direction d with
// the given spread from the samples of tree, for the channel's ADC value.  Returns 1
// with the colour, or with black when the ADC value makes the lookup
// unnecessary; 0 with black on a miss.
long KvBeamReuse(KvScene *scene, KvBeamTree *tree, KvVector3 p, KvVector3 d, double spread,
                 KvVector3 &color, long channel);

#endif
