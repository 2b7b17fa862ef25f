// KvMeshWalk: what a mesh keeps beside its grid's flat table (accel/cseads.h)
// so that the grid's walk asks the mesh's triangles without reading them
// first: each element node's triangles have a copy of their corners laid out
// in the node's order (a listing), so a candidate's corner test reads the
// listing instead of the element array and the triangle, and a candidate
// that misses only writes its miss cache (KvMeshTriangle::MissedCorners).
// The walk itself is the grid's (TableNearest in accel/accel_impl.h), with
// the mesh's way of asking an element node's candidates.
#pragma once

#include <cstddef>

class KvCSEADS;
class KvMesh;
class KvNode;
class KvObject;
struct KvRay;

// One triangle of an element node: its corners as the triangle keeps them,
// and the triangle (as the element node lists it).
struct KvMeshListing {
  float corners[9];
  KvObject *object;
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
  // or the listings cannot be had.
  bool Make(const KvCSEADS &grid);
  void Free();
  // Made for this grid's current table.
  bool IsFor(const KvCSEADS &grid) const;

  // The grid's nearest hit (KvGridAccel::Intersect) for the mesh's rays.
  long Nearest(KvMesh &mesh, const KvRay &ray, KvNode &node, double tmin, double tmax) const;

  // Per table record: the listing of its element node (a cell of one
  // element node) or of the element nodes of its tree, whose elements lie
  // in one block from base on (listing i is element base[i]); a null
  // listing where the record has none (its candidates are asked as the
  // grid asks them).  Also the lines of the record's nodes and pre-test
  // blocks (at most 48), asked for as the walk enters the cell so that
  // they come in together instead of one after another as its steps find
  // them.
  struct Cell {
    const KvMeshListing *listing;
    KvObject *const *base;
    const char *lines;
    long lineCount;
    long listingLines;
  };
  // The records entered lately, by their index's low bits (a hint for
  // the prefetches only).
  static constexpr int kRecent = 256;
  mutable int recent[kRecent];
  const KvCSEADS *grid = nullptr;
  const void *table = nullptr;
  Cell *cells = nullptr;
  KvMeshListing *listings = nullptr;
};
