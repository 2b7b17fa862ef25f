// KvPhotonTree: a k-d tree over the photon records of the lights as they
// arrive on surfaces.  A record stores no position: the tree asks the hit
// object's parametrisation for it at every use.  Every node is itself a
// KvPhotonTree; the root receives photons by value, the children made by
// Sort receive pointers into the root's store.  Offers a search that gathers
// whole leaves near a point up to a wanted count and a search by position
// and direction.
#ifndef VADODURIV_GI_PHOTON_TREE_H
#define VADODURIV_GI_PHOTON_TREE_H

#include "foundation/arrays.h"
#include "foundation/vector.h"
#include "lights/photon.h"

class KvPhotonTree {
 public:
  long bucketSize;                      // a node holding at least this many photons is split
  long count = 0;                       // photons held by this node; 0 in an inner node
  KvInstanceArray<KvPhoton> store;      // the root's photons, received by value
  KvPointerArray<KvPhoton *> pointers;  // this node's photons
  unsigned char sorted = 0;
  unsigned char axis = 0;  // 0 x, 1 y, 2 z
  double split = 0.0;
  KvPhotonTree *lowChild = nullptr;  // coordinates below split
  KvPhotonTree *highChild = nullptr;
  KvVector3 boxMin, boxMax;  // tight box of the node's photon positions

  explicit KvPhotonTree(long bucketSize);
  // Deletes the subtree below the node.
  ~KvPhotonTree();
  KvPhotonTree(const KvPhotonTree &) = delete;
  KvPhotonTree &operator=(const KvPhotonTree &) = delete;

  // Appends a copy to the store.  Photons inserted after the tree is built
  // are kept but never found.
  void Insert(const KvPhoton &photon);
  // Appends the pointer to this node's photons.
  void Insert(KvPhoton *photon);
  // Builds the k-d tree below this node.
  void Sort();
  // Appends whole leaves, those on p's side first, while each still fits
  // below n entries of out.
  void Search(KvVector3 p, long n, KvPointerArray<KvPhoton *> &out);
  // Appends every photon closer than r to p whose direction lies within
  // chord distance a of d.
  void Search(KvVector3 p, KvVector3 d, double r, double a, KvPointerArray<KvPhoton *> &out);
  // The node step of the previous search for the query box (minimum, maximum).
  void Search(KvVector3 p, KvVector3 d, double r, double a, KvVector3 *box,
              KvPointerArray<KvPhoton *> &out);
  // Photons inserted by value.
  long GetSize() const { return store.GetSize(); }

 private:
  void Gather(const KvVector3 &p, long n, KvPointerArray<KvPhoton *> &out) const;
  void ScanLeaf(const KvVector3 &p, const KvVector3 &d, double r, double a,
                KvPointerArray<KvPhoton *> &out) const;
};

#endif
