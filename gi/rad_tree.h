// KvRadTree: the loose octree of the irradiance cache.  A sample is a cube
// (position plus and minus its validity radius) kept in the deepest node whose
// grown cell holds it; a node's list is ordered by depth and weight so that a
// search can stop early.  The whole tree is saved to and loaded from a text
// file.
#ifndef VADODURIV_GI_RAD_TREE_H
#define VADODURIV_GI_RAD_TREE_H

#include <cstdio>

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/vector.h"

struct KvRadSample {
  KvRadSample *next = nullptr;  // owns the rest of the list
  KvVector3 position;
  KvVector3 normal;
  KvVector3 irradiance;
  float radius = 0.0f;
  float invRadius = 0.0f;
  long depth = 0;       // diffuse bounce at which it was computed
  float weight = 0.0f;  // importance of the path that computed it

  KvRadSample() = default;
  // Copies the values; the copy starts a list of its own.
  KvRadSample(const KvRadSample &o);
  KvRadSample &operator=(const KvRadSample &) = delete;
  ~KvRadSample();
};

// The position the shared loose octree places and searches by.
inline const KvVector3 &KvLoosePosition(const KvRadSample *s) { return s->position; }

class KvRadTree {
 public:
  long capacity = 0;     // split threshold
  long sampleCount = 0;  // samples in this node's own list
  long keptCount = 0;    // own samples that cannot move to a child
  KvRadSample *samples = nullptr;
  KvRadTree *children = nullptr;  // eight or none
  KvVector3 boxMin, boxMax;
  KvMutex lock;

  // Deepest nesting a loaded file may have.
  static const long kMaxLoadDepth = 128;

  KvRadTree() = default;
  KvRadTree(const KvVector3 &lo, const KvVector3 &hi, long capacity);
  ~KvRadTree();
  KvRadTree(const KvRadTree &) = delete;
  KvRadTree &operator=(const KvRadTree &) = delete;

  // Stores a copy, locking each node on the way down.
  void Insert(const KvRadSample &sample);
  // Takes the sample over; no locks.
  void Insert(KvRadSample *sample);

  // Appends the samples within r of p computed at a bounce up to depth with
  // weight at least weight - 1e-8; unless all is set, only those whose own
  // radius covers p.
  void Search(const KvVector3 &p, double r, long depth, double weight,
              KvPointerArray<KvRadSample *> &out, unsigned char all);
  void Search(const KvVector3 &p, double r, long depth, double weight, KvVector3 *box,
              KvPointerArray<KvRadSample *> &out, unsigned char all);

  unsigned char Save(const char *name);
  unsigned char Save(FILE *file);
  // A failed load leaves the node empty (no samples, no children) and false.
  unsigned char Load(const char *name);
  unsigned char Load(FILE *file);

 private:
  void Clear();
  bool LoadNode(FILE *file, long level);
};

#endif
