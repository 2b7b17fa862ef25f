// KvPhotonSampleTree: an octree of photon samples with one fixed search
// radius.  A leaf splits into eight children when it holds capacity samples,
// down to level 8 (the root is level 1); a search returns every sample closer
// to the query point than the radius.  Each node has its own lock.
#ifndef VADODURIV_GI_PHOTON_SAMPLE_TREE_H
#define VADODURIV_GI_PHOTON_SAMPLE_TREE_H

#include <cstdint>

#include "foundation/arrays.h"
#include "foundation/lock.h"
#include "foundation/vector.h"

struct KvPhotonSample {
  KvPhotonSample *next;  // link of the node's sample list
  float position[3];
  uint16_t payloadWords[2];  // carried unchanged
  unsigned char payloadBytes[4];
};

class KvPhotonSampleTree {
 public:
  double radius = 0.0;                     // search radius, shared by every node
  long capacity = 0;                       // a leaf holding this many samples or more splits
  long sampleCount = 0;                    // samples in this node's own list
  KvPhotonSample *samples = nullptr;       // owned list, newest first
  KvPhotonSampleTree *children = nullptr;  // eight or none
  KvVector3 boxMin, boxMax;                // the node's cell
  KvMutex lock;

  // The deepest level that still splits; the root is level 1.
  static const long kMaxSplitLevel = 8;

  KvPhotonSampleTree(double radius, long capacity, const KvVector3 &boxMin,
                     const KvVector3 &boxMax);
  // Deletes the node's samples and its subtree.
  ~KvPhotonSampleTree();
  KvPhotonSampleTree(const KvPhotonSampleTree &) = delete;
  KvPhotonSampleTree &operator=(const KvPhotonSampleTree &) = delete;

  // Stores a copy (its next is not copied), locking each node on the way.
  void Insert(const KvPhotonSample &sample);
  // Takes over an existing sample made with new; no locks.
  void Insert(KvPhotonSample *sample);
  // Appends every sample closer than radius to p, under the root's lock.
  void Search(KvVector3 const &p, KvPointerArray<KvPhotonSample *> &out);
  // The node step for the query box (minimum, maximum); no lock.
  void Search(KvVector3 const &p, KvVector3 *box, KvPointerArray<KvPhotonSample *> &out);

 private:
  KvPhotonSampleTree() = default;
  void InsertAt(KvPhotonSample *s, long level, bool locked);
  void SplitAt(long level);
};

#endif
