// Hierarchical uniform grid shared by the two ray accelerators: the root
// covers the padded box of all elements and is cut into R x R x R cells; a
// crowded cell is cut again down to a maximum depth; every node that is not
// cut keeps its elements in a cluster tree.  Rays walk it front to back.
#pragma once

#include "accel/cluster_tree.h"
#include "foundation/arrays.h"
#include "foundation/vector.h"

class KvScene;
class KvRay;
class KvNode;
class KvNodeStack;

// T supplies Element, Leaf, Grid (the concrete grid class derived from this
// template), the cluster size k, whether it is the meta-object twin and the
// location texts.
template <class T>
class KvGridAccel {
 public:
  using Element = typename T::Element;
  using Leaf = typename T::Leaf;
  using Grid = typename T::Grid;

  Grid **cells;  // resolution^3 slots when the node is cut, else null
  Leaf *leaf;    // cluster tree of an uncut node
  KvVector3 boxMin;
  KvVector3 boxMax;
  // Cells along each axis: as many on every axis, but one or a few on an
  // axis the node's box is flat along or its elements span (see Shape).
  // Slot ix + iy counts[0] + iz planeSize; resolution * planeSize slots.
  long counts[3];
  long resolution;  // counts[2]
  long planeSize;   // counts[0] * counts[1]
  KvVector3 cellSize;
  KvVector3 invCellSize;

  KvGridAccel();
  ~KvGridAccel();
  KvGridAccel(const KvGridAccel &) = delete;
  KvGridAccel &operator=(const KvGridAccel &) = delete;

  // Frees the cells and the cluster tree; the box and cell sizes are kept.
  void Destroy();

  // Recursive build step on a child node at the given depth; allowance is
  // the most entries its cells may list in all, at every depth below (the
  // trailing value is not read).
  void Build(KvScene *scene, long minResolution, long perCell, long maxDepth, long depth,
             long allowance, long);

  // Nearest hit with tmin <= t <= tmax; the node is written only on a hit.
  long Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax);
  // The same for a ray whose origin many rays leave from (a point light's
  // position): rays that meet nothing are told sooner.
  long IntersectFromPoint(const KvRay &ray, KvNode &node, double tmin, double tmax);
  // Every hit along the line of the ray, appended to the stack, which is then
  // sorted by distance; returns the stack's count.
  long Intersect(const KvRay &ray, KvNodeStack &stack);
  // Cell step: nearest hit inside this node within [tmin, tmax].
  long Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax, const KvVector3 &invDir);
  // Candidate collection: every element of every cell the ray crosses.
  void Intersect(const KvRay &ray, KvPointerArray<Element *> &list, const KvVector3 &invDir);

 protected:
  // boxes: see kv_accel::RootLeaf (taken over; may be null).
  void BuildRoot(KvScene *scene, KvPointerArray<Element *> &list, long minResolution, long perCell,
                 long maxDepth, bool verbose, KvVector3 *boxes = nullptr);
  void MakeCells(const long count[3]);
  // The cells along each axis for r along every axis: r, except on an axis
  // the box is flat along (thinner than a thousandth of a cell of its
  // largest side) or the median element spans more than four cells of
  // (a rough sheet's height, a strip's width), which gets one cell, or as
  // many as keep a cell twice that median; the cells that frees go to the
  // other axes alike (of a flat axis's, only their square root unless the
  // grid's flatAxisFreesCells is set).  The median is taken over at most
  // 1,024 elements.
  void Shape(long r, long count[3]) const;
  // Element i's box: from the boxes the uncut node keeps, or its own.
  void ElementBox(long i, const KvVector3 *kept, KvVector3 &omin, KvVector3 &omax) const;
  // The largest resolution from r down to floor (floor itself unchecked)
  // at which the cells the elements' boxes reach, summed over the elements,
  // stay within the allowance; count gets its cells along each axis.
  long BoundedResolution(long r, long floor, long allowance, long count[3]) const;
  // Entries of the cells' clusters, summed.
  long EntryCount() const;
  // The part of a parent's allowance a cell of it gets: its share of the
  // entries the parent listed, and at least its own count.
  long Share(long allowance, long listed) const;
  // Destroy() without the derived grid's own tables.
  void DestroyCells();
  void Distribute(Element *object);
  // Distribute() of every element of the uncut node's cluster, in order;
  // tick(i) after element i.
  template <class Tick>
  void DistributeAll(Tick tick);
  // visit(slot, cell min, cell max) for each cell whose box the element
  // (with the given box) meets, until visit returns false.
  template <class Visit>
  void ForCells(Element *object, const KvVector3 &omin, const KvVector3 &omax, Visit visit);
};

// Smallest r >= 0 with r^3 >= ceil(n / perCell).
long KvGridResolution(long n, long perCell);
