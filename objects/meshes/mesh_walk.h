// KvMeshWalk: what a mesh keeps beside its grid's flat table (accel/cseads.h)
// so that the grid's walk asks the mesh's triangles without reading them
// first: each element node's triangles have entries laid out in the node's
// order (a listing) that name a copy of their corners, so a candidate's
// corner test reads the listing and its record's corner pool instead of the
// element array and the triangle, and a candidate's miss cache is the slot
// its entry names in the mesh's store (KvMeshMisses): the walk reads and
// writes nothing of the triangles themselves.
// The walk itself is the grid's (TableNearest in accel/table_walk.h), with
// the mesh's way of asking an element node's candidates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "accel/cseads.h"

class KvMesh;
class KvNode;
class KvObject;
class KvRay;

// One triangle of an element node: the triangle (as the element node lists
// it), in steps of eight bytes from the lowest element of the grid, and its
// corners as the triangle keeps them, each the number of its point in the
// record's corner pool (three floats a point; corners shared by the
// record's triangles are kept once there, so a record's listing is about a
// fifth of what three corners of its own per triangle would take).  A
// record whose pool would take more points than an entry can name has no
// listing.
struct KvMeshListing {
  uint32_t object;
  uint8_t corner[3];
  uint8_t unused;
  // The triangle's slot in the mesh's miss caches (KvMeshMisses).
  uint32_t slot;
};

// The point indices of a mesh's triangles as their Init() read them, and
// the points they name (unchanged since), for triangles that lie evenly in
// one block (triangle i at first + i * stride): Make() takes the corners and
// indices of such a triangle from here, in a few compact arrays, instead of
// from the triangle, whose lines lie scattered.
struct KvMeshCornerSource {
  const char *first = nullptr;
  size_t stride = 0;
  long count = 0;
  const uint32_t *pointIndex = nullptr;  // three per triangle
  const float *points = nullptr;         // three per point
  // The miss cache slot of the first triangle (the others' follow it).
  uint32_t firstSlot = 0;
};

class KvMeshWalk {
 public:
  KvMeshWalk() = default;
  ~KvMeshWalk() { Free(); }
  KvMeshWalk(const KvMeshWalk &) = delete;
  KvMeshWalk &operator=(const KvMeshWalk &) = delete;

  // The listings of the grid's flat table, whose elements are the mesh's
  // triangles with their corners read (after Init()); false (and nothing
  // made) when the grid has no flat table, answers through its whole set,
  // the listings cannot be had, or the shortcuts are off
  // (foundation/shortcuts.h).  The corners and indices of the
  // triangles a source holds are taken from it.
  bool Make(const KvCSEADS &grid, const KvMeshCornerSource *source = nullptr);
  void Free();
  // Made for this grid's current table.
  bool IsFor(const KvCSEADS &grid) const;

  // The grid's nearest hit (KvGridAccel::Intersect) for the mesh's rays.
  long Nearest(KvMesh &mesh, const KvRay &ray, KvNode &node, double tmin, double tmax) const;

  // Per table record with a listing, one block in the walk's own memory
  // that holds all the walk reads of the record, so that it comes in as
  // one run of lines asked for on entering the cell, and the chain from
  // the slot to the record's first line is a single step: this head (a
  // copy of the table record whose tree and pre-test blocks are the
  // copies that follow it, bit for bit), then the record's nodes and
  // pre-test blocks in the order the walk reads them, each element node's
  // listing right after its elements' pre-test blocks (the walk reads it
  // next, for the elements that pass), and last the corner pool.  The
  // listing of an element node (of the record, for a cell of one element
  // node, or of its tree), whose elements lie in one block from base on,
  // names its elements' corners in the pool.
  struct Record {
    KvCSEADSCell cell;
    const float *pool;
    KvObject *const *base;
  };
  // Per slot of the grid: the record's block as its first line from
  // blocks on (high 24 bits) and the number of its lines asked for on
  // entering it (low 8 bits); 0 where the slot has no block (empty, or its
  // candidates are asked as the grid asks them).
  uint32_t *slotBlock = nullptr;
  // Whether the slot's record is asked through a listing.
  bool Listed(long slot) const { return slotBlock && slotBlock[slot] != 0; }
  // The records entered lately, by their first line's low bits (a hint
  // for the prefetches only).
  static constexpr int kRecent = 256;
  mutable uint32_t recent[kRecent];
  const KvCSEADS *grid = nullptr;
  const void *table = nullptr;
  char *blocks = nullptr;
  // The lowest element of the grid: listing entries count from it.
  const char *objectBase = nullptr;
};
