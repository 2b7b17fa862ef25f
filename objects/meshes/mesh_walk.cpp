// KvMeshWalk: the mesh's way of asking an element node's candidates in the
// grid's walk (TableNearest in accel/table_walk.h), with the corner tests
// made on the listings.
//
// Why every answer, and every triangle's miss cache, is the grid walk's:
// - The walk is the grid's own: the same cells in the same order with the
//   same intervals, the same pre-tests, box tests and gates, the same fresh
//   record per element node and the same running best.  Only the asking of
//   the candidates of one element node differs (MeshAsk::Masked below, in
//   place of AskElements::Masked), and a record without a listing is asked
//   as the grid asks it.
// - A candidate the grid walk asks with e->Intersect(ray, record, tmin,
//   best) is asked here with the same values: the same triangle (the
//   listing keeps the element's address as its distance from the grid's
//   lowest element, and the address is also what the ray's last hit is
//   compared with), the corner test on the corners Init() gave it (copied
//   bit for bit into the record's pool when the listing was made, a corner
//   shared only where the bits are the same; Init() of the mesh makes the
//   listings anew), then the steps of Intersect() after its test, which
//   leave the cache and the record as Intersect() does:
//   - Intersect() asks the miss cache first, then the corner test; the
//     corner test reads nothing the cache step writes, so made first it
//     gives the same bits.
//   - The corner test missed: Intersect() returns 0, and the cache then
//     holds the ray's rounding, whether it did before (a cached miss) or
//     was set now.  Here it is set without being read: the only difference
//     can be a zero of the other sign in a cached component, and the cache
//     is only ever compared with ==, so no later answer can tell.
//   - The corner test met: the cache, the plane check, the cache marked
//     empty or holding the ray, the range and the record, in Intersect()'s
//     order (AfterCornersMet in mesh_triangle.cpp).
//   The miss cache is the slot the listing names in the mesh's store
//   (KvMeshMisses, the very slot the triangle's own test uses); the plane
//   normal is the one Init() worked out from those corners, worked out
//   again here the same way (KvMeshTriangle::PlaneNormalOf); the record is
//   FillHit()'s, with that normal and the mesh's material (a mesh's
//   triangles are its own).
// - The walk reads each listed record, its nodes and its pre-test blocks
//   from its block, where they are copied bit for bit from the table's
//   (the copies' pointers lead to the copies; the elements are the
//   table's own).
// - The mesh's values for the ray (KvMeshRay) are made before the walk
//   instead of by the first triangle asked: they are worked out from the
//   ray alone, so every triangle reads the same values either way.
// - Prefetches read nothing.
#include "objects/meshes/mesh_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "accel/cseads.h"
#include "accel/table_walk.h"
#include "foundation/shortcuts.h"
#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "scene/node.h"
#include "scene/ray.h"

namespace {

using Traits = KvCSEADSTraits;

// The bytes of the pre-test blocks of an element node of count elements
// (one block at least, which the node's pre-test always reads).
inline size_t ElementBlockBytes(long count) {
  return sizeof(float) * 24 * (size_t)std::max(1L, (count + 3) / 4);
}

// The room of an element node's listing of count entries in the record's
// block (whole 16-byte steps, as every part there takes).
inline size_t ListingRoom(long count) {
  return (sizeof(KvMeshListing) * (size_t)std::max(0L, count) + 15) / 16 * 16;
}

// An element node's listing lies right after its pre-test blocks in the
// record's block, so that it comes in with them (the walk reads it right
// after them, for the elements that pass).
inline const KvMeshListing *ListingAfter(const float *boxes, long count) {
  return reinterpret_cast<const KvMeshListing *>(reinterpret_cast<const char *>(boxes) +
                                                 ElementBlockBytes(count));
}

// The candidates of one element node (mask, in their order) on a fresh
// record, from the node's listing.  The corner tests read only the pool and
// the ray, so they are all made first; then each candidate, in its order,
// writes its miss cache or goes on as Intersect() would.  Nothing of a
// candidate is read from the triangle: its miss cache is the mesh's slot
// the listing names, its plane normal is worked out from the pool's corners
// as Init() worked it out from the same corners, and its material is the
// mesh's.  The record is made fresh when the first triangle that met comes:
// nothing reads it before.  Far: the mesh's anchor is not the origin.
template <bool Far>
inline __attribute__((always_inline)) void ListedNearest(const KvMeshListing *listing,
                                                         const float *pool, const char *objects,
                                                         unsigned mask, KvMesh &mesh,
                                                         const KvMeshRay &share, const KvRay &ray,
                                                         KvNode &node, double tmin, double &best,
                                                         long &result) {
  const void *skip = ray.lastHit;
  unsigned met = 0;
  double hitT[16], hitU[16], hitV[16];
  KvMeshMisses &misses = mesh.misses;
  for (unsigned m = mask; m; m &= m - 1) {
    const int i = __builtin_ctz(m);
    const KvMeshListing &l = listing[i];
    double t, u, v;
    __builtin_prefetch(misses.at + l.slot, 1);  // a hint only
    if (KvRayTriangle(share.shear, mesh.RayOrigin<Far>(ray), pool + 3 * l.corner[0],
                      pool + 3 * l.corner[1], pool + 3 * l.corner[2], t, u, v)) {
      met |= 1u << i;
      hitT[i] = t;
      hitU[i] = u;
      hitV[i] = v;
    }
  }
  KvFreshNodeStore *fresh = nullptr;
  alignas(KvFreshNodeStore) unsigned char store[sizeof(KvFreshNodeStore)];
  for (unsigned m = mask; m; m &= m - 1) {
    const int i = __builtin_ctz(m);
    const KvMeshListing &l = listing[i];
    KvObject *object =
        reinterpret_cast<KvObject *>(const_cast<char *>(objects) + 8 * (size_t)l.object);
    if (kv_accel::SameElement(object, skip))
      continue;
    if (!(met >> i & 1)) {
      misses.Miss(l.slot, share);
      continue;
    }
    // The cache, the plane, then the range and the record.
    if (misses.Holds(l.slot, share))
      continue;
    const float *c0 = pool + 3 * l.corner[0], *c1 = pool + 3 * l.corner[1],
                *c2 = pool + 3 * l.corner[2];
    float n[3];
    KvMeshTriangle::PlaneNormalOf(KvVector3(c0[0], c0[1], c0[2]), KvVector3(c1[0], c1[1], c1[2]),
                                  KvVector3(c2[0], c2[1], c2[2]), n);
    if (!KvMeshTriangle::PlaneMetBy(n, ray)) {
      misses.Miss(l.slot, share);
      continue;
    }
    misses.Clear(l.slot);
    const double t = hitT[i];
    if (t < tmin || t > best)
      continue;
    if (!fresh)
      fresh = new (store) KvFreshNodeStore;
    KvNode &record = fresh->Node();
    // KvFlatTriangle::FillHit with the normal and material worked out here.
    const KvVector3 x = ray.origin + ray.direction * t;
    record.distance = t;
    record.origin = ray.origin;
    record.point = x;
    record.geometricPoint = x;
    record.geometricNormal = KvVector3(n[0], n[1], n[2]);
    record.u = hitU[i];
    record.v = hitV[i];
    record.object = object;
    record.primitive = object;
    record.material = mesh.GetMaterial();
    KvCopyNodeWords(node, record);
    result = 1;
    best = record.distance;
  }
}

// Asks for the n cache lines from p on, eight to a step (a cell asks for
// some 60 lines, and a loop step per line would cost more than the asks).
inline __attribute__((always_inline)) void PrefetchLines(const char *p, long n) {
  for (; n >= 8; n -= 8, p += 8 * 64) {
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 2 * 64);
    __builtin_prefetch(p + 3 * 64);
    __builtin_prefetch(p + 4 * 64);
    __builtin_prefetch(p + 5 * 64);
    __builtin_prefetch(p + 6 * 64);
    __builtin_prefetch(p + 7 * 64);
  }
  switch (n) {
    case 7:
      __builtin_prefetch(p + 6 * 64);
      [[fallthrough]];
    case 6:
      __builtin_prefetch(p + 5 * 64);
      [[fallthrough]];
    case 5:
      __builtin_prefetch(p + 4 * 64);
      [[fallthrough]];
    case 4:
      __builtin_prefetch(p + 3 * 64);
      [[fallthrough]];
    case 3:
      __builtin_prefetch(p + 2 * 64);
      [[fallthrough]];
    case 2:
      __builtin_prefetch(p + 64);
      [[fallthrough]];
    case 1:
      __builtin_prefetch(p);
      break;
    default:
      break;
  }
}

// The grid walk's asking policy for the mesh (see AskElements in
// accel/table_walk.h): the record is read from its block, which names the
// listing.  Far as ListedNearest's.
template <bool Far>
struct MeshAsk {
  const uint32_t *slotBlock;
  const char *blocks;
  const char *objectBase;
  KvMesh &mesh;
  const KvMeshRay &share;
  uint32_t *recent;
  const KvMeshWalk::Record *at = nullptr;

  // The slot's block word, read with its kind instead of after it: an
  // occupied cell is a mispredicted jump on the kind, and a read behind
  // the jump would only start once the kind is in.
  __attribute__((always_inline)) unsigned Entering(long slot) {
    uint32_t b = slotBlock[slot];
    asm volatile("" : "+r"(b));  // read here, not moved behind the jump
    return b;
  }
  template <class Grid>
  __attribute__((always_inline)) const KvCSEADSCell &Record(const Grid &g, long slot, unsigned,
                                                            unsigned entered) {
    const uint32_t b = entered;
    if (!b) {
      at = nullptr;
      return g.cellTable[g.cellIndex[slot]];
    }
    const uint32_t line = b >> 8;
    at = reinterpret_cast<const KvMeshWalk::Record *>(blocks + 64 * (size_t)line);
    // The block's lines all at once, instead of one after another as the
    // tree's steps find them; not for a block entered lately, whose lines
    // are likely at hand (rays that follow each other enter the same cells).
    uint32_t &seen = recent[line & (KvMeshWalk::kRecent - 1)];
    if (seen != line) {
      seen = line;
      PrefetchLines(reinterpret_cast<const char *>(at), b & 255);
    }
    return at->cell;
  }
  __attribute__((always_inline)) void Masked(KvObject *const *objects, const float *boxes,
                                             long count, unsigned mask, const KvRay &ray,
                                             KvNode &node, double tmin, double &best,
                                             long &result) {
    if (!at) {
      AskElements<Traits>().Masked(objects, boxes, count, mask, ray, node, tmin, best, result);
      return;
    }
    ListedNearest<Far>(ListingAfter(boxes, count), at->pool, objectBase, mask, mesh, share, ray,
                       node, tmin, best, result);
  }
};

// The element nodes of a table record: visit(objects, count) for each.
template <class Visit>
void ForElementNodes(const KvCSEADSCell &c, unsigned char kind, Visit visit) {
  if (kind == KvCSEADS::kCellElements) {
    visit(c.objects, (long)c.count);
    return;
  }
  for (int i = 0; i < c.nodes; ++i)
    if (c.tree[i].count >= 0)
      visit(c.tree[i].objects, (long)c.tree[i].count);
}

// The parts of a table record that the walk reads besides the record
// itself, in the order the walk comes to them: the pre-test blocks of its
// tree's nodes, the nodes, then the pre-test blocks of each element node;
// or the blocks of the cell's elements.  visit(p, bytes) for each gives
// the part's place (p to leave it where it is); c (a copy of the record)
// and the nodes' own pointers are set to the places.  After the blocks of
// each element node's elements, listed(objects, count) is called (to make
// room for the node's listing there).
template <class Visit, class Listed>
void PlaceRecordParts(KvCSEADSCell &c, unsigned char kind, Visit visit, Listed listed) {
  const bool tree = kind == KvCSEADS::kCellTree;
  const long count = tree ? c.nodes : c.count;
  if (c.boxes && count > 0) {
    c.boxes = static_cast<const float *>(visit(
        c.boxes, tree ? sizeof(float) * 24 * (size_t)((count + 3) / 4) : ElementBlockBytes(count)));
    if (!tree)
      listed(c.objects, count);
  }
  if (!tree || !c.tree || c.nodes <= 0)
    return;
  const KvCSEADSNode *nodes =
      static_cast<const KvCSEADSNode *>(visit(c.tree, sizeof(KvCSEADSNode) * (size_t)c.nodes));
  c.tree = nodes;
  for (int i = 0; i < c.nodes; ++i)
    if (nodes[i].count >= 0 && nodes[i].boxes) {
      const void *to = visit(nodes[i].boxes, ElementBlockBytes(nodes[i].count));
      if (to != nodes[i].boxes)
        const_cast<KvCSEADSNode *>(nodes)[i].boxes = static_cast<const float *>(to);
      listed(nodes[i].objects, (long)nodes[i].count);
    }
}

// A record's head takes this much of its block, each part after it on a
// 16-byte boundary; a record whose parts take more has no block.
constexpr size_t kHeadBytes = (sizeof(KvMeshWalk::Record) + 15) / 16 * 16;
constexpr size_t kMaxRecordBytes = 1 << 20;
// The most lines of a block asked for on entering it.
constexpr size_t kAskLines = 96;

// ---- the steps of KvMeshWalk::Make ----

// The records of a grid's flat table that get a block: each one's element
// block (null for a record without a listing: an empty element, elements
// that do not lie in one block of about their number, or parts too large),
// the span of that block, the number of its elements and the room of its
// parts; and the lowest element of them all.
struct RecordPlan {
  std::vector<KvObject *const *> base;
  std::vector<long> span, sum;
  std::vector<size_t> partBytes;
  uintptr_t lowest = UINTPTR_MAX;

  explicit RecordPlan(long records)
      : base((size_t)records, nullptr),
        span((size_t)records, 0),
        sum((size_t)records, 0),
        partBytes((size_t)records, 0) {}

  // The room of every block made, each on 64-byte boundaries and with the
  // most its pool can take.
  size_t MostBytes() const {
    size_t most = 0;
    for (size_t k = 0; k < base.size(); ++k)
      if (base[k])
        most += kHeadBytes + partBytes[k] + 36 * (size_t)sum[k] + 64;
    return (most + 63) / 64 * 64;
  }
};

// The number of records the grid's table slots name (0 for none).
long RecordCount(const KvCSEADS &g, long slots) {
  long records = 0;
  for (long s = 0; s < slots; ++s)
    records = std::max(records, (long)g.cellIndex[s] + 1);
  return records;
}

// Plans the record of slot s (of the given kind).
void PlanRecord(const KvCSEADS &g, long s, unsigned char kind, RecordPlan &plan) {
  const long k = g.cellIndex[s];
  const KvCSEADSCell &c = g.cellTable[k];
  KvObject *const *lo = nullptr, *const *hi = nullptr;
  long n = 0;
  bool usable = true;
  ForElementNodes(c, kind, [&](KvObject *const *objects, long count) {
    if (count <= 0)
      return;
    if (!objects) {
      usable = false;
      return;
    }
    for (long j = 0; j < count; ++j)
      usable &= objects[j] != nullptr;
    lo = !lo || objects < lo ? objects : lo;
    hi = !hi || objects + count > hi ? objects + count : hi;
    n += count;
  });
  if (!usable || !lo || hi - lo > 2 * n + 16)
    return;
  // The room of the record's parts.
  size_t room = 0;
  KvCSEADSCell sized = c;
  PlaceRecordParts(
      sized, kind,
      [&](const void *p, size_t bytes) {
        room += (bytes + 15) / 16 * 16;
        return p;
      },
      [&](KvObject *const *, long count) { room += ListingRoom(count); });
  if (room > kMaxRecordBytes)
    return;
  plan.partBytes[(size_t)k] = room;
  plan.base[(size_t)k] = lo;
  plan.span[(size_t)k] = hi - lo;
  plan.sum[(size_t)k] = n;
  ForElementNodes(c, kind, [&](KvObject *const *objects, long count) {
    for (long j = 0; j < count; ++j)
      plan.lowest = std::min(plan.lowest, (uintptr_t)objects[j]);
  });
}

// The triangles of a corner source (see KvMeshCornerSource): a triangle is
// found by its distance from the first as a product with the stride's
// reciprocal (exact below 2^32; the product is checked).
struct SourceLookup {
  const KvMeshCornerSource *source;
  uint64_t reciprocal;

  // The source when it can be read so, else null.  The source's triangles
  // were made one after another, their slots too: the last one's tells.
  static const KvMeshCornerSource *Usable(const KvMeshCornerSource *source) {
    if (!source || !source->pointIndex || !source->points || source->stride == 0 ||
        source->count <= 0 || (unsigned long long)source->count * source->stride >= (1ULL << 32))
      return nullptr;
    const auto *last = reinterpret_cast<const KvMeshTriangle *>(
        source->first + (size_t)(source->count - 1) * source->stride);
    if (last->slot != source->firstSlot + (uint32_t)(source->count - 1))
      return nullptr;
    return source;
  }
  explicit SourceLookup(const KvMeshCornerSource *given)
      : source(Usable(given)), reciprocal(source ? UINT64_MAX / source->stride + 1 : 0) {}

  // A triangle's indices in the source (its corners are the points they
  // name), or null: read from the triangle.
  const uint32_t *IndicesOf(const KvObject *o) const {
    const uint64_t from = (uint64_t)((uintptr_t)o - (uintptr_t)source->first);
    const uint64_t t = (uint64_t)(((unsigned __int128)from * reciprocal) >> 64);
    if (from < (1ULL << 32) && t < (uint64_t)source->count && t * source->stride == from)
      return source->pointIndex + 3 * t;
    return nullptr;
  }
};

// Per point index, the record that last took it into its pool (its index
// plus one) and where, side by side (grown as indices come).
struct Seen {
  uint32_t stamp;
  uint32_t at;
};

// The listing entries of one element node's triangles (objects, count) and
// their corners in the record's pool (words, of which used are taken; a
// corner is found in the pool by its point's index, and taken only when
// its bits are the same); stamp names the record in seen.  False when a
// value does not fit an entry.
bool ListTriangles(KvObject *const *objects, long count, const SourceLookup &lookup,
                   uintptr_t lowest, uint32_t stamp, KvMeshListing *listing, uint32_t *words,
                   size_t &used, std::vector<Seen> &seen) {
  const KvMeshCornerSource *source = lookup.source;
  // The state in locals while the entries are written (the pool's words
  // are written as words, so the stores are not taken to change it).
  Seen *seenAt = seen.data();
  size_t seenSize = seen.size();
  size_t u = used;
  bool fits = true;
  for (long j = 0; j < count; ++j) {
    KvMeshListing &l = listing[j];
    const uintptr_t offset = (uintptr_t)objects[j] - lowest;
    if (offset % 8 || offset / 8 > UINT32_MAX) {
      fits = false;
      break;
    }
    l.object = (uint32_t)(offset / 8);
    const KvMeshTriangle *e = static_cast<const KvMeshTriangle *>(objects[j]);
    const uint32_t *listed = source ? lookup.IndicesOf(objects[j]) : nullptr;
    l.slot = listed ? source->firstSlot + (uint32_t)((listed - source->pointIndex) / 3) : e->slot;
    for (int i = 0; i < 3; ++i) {
      const long index = listed ? (long)listed[i] : e->pointIndex[i];
      uint32_t corner[3];
      std::memcpy(corner, listed ? source->points + 3 * (size_t)listed[i] : e->corners + 3 * i,
                  sizeof corner);
      const size_t point = (size_t)index;
      if (point >= seenSize && index >= 0) {
        seen.resize(std::max(point + 1, 2 * seenSize), Seen{0, 0});
        seenAt = seen.data();
        seenSize = seen.size();
      }
      const bool known = point < seenSize && seenAt[point].stamp == stamp;
      if (known) {
        const uint32_t *pooled = words + seenAt[point].at;
        if (pooled[0] == corner[0] && pooled[1] == corner[1] && pooled[2] == corner[2]) {
          l.corner[i] = (uint8_t)(seenAt[point].at / 3);
          continue;
        }
      }
      if (u / 3 > UINT8_MAX) {
        fits = false;
        break;
      }
      l.corner[i] = (uint8_t)(u / 3);
      if (point < seenSize && !known) {
        seenAt[point] = Seen{stamp, (uint32_t)u};
      }
      words[u] = corner[0];
      words[u + 1] = corner[1];
      words[u + 2] = corner[2];
      u += 3;
    }
    if (!fits)
      break;
  }
  used = u;
  return fits;
}

// Asks for the lines of the corners and point indices of an element node's
// triangles all at once without a source (the triangles lie scattered
// through their blocks), so that their loads overlap instead of waiting one
// after another; with one, the triangles' index lines (the points they
// name are few enough to stay at hand).
void PrefetchCorners(KvObject *const *objects, long count, const SourceLookup &lookup) {
  if (!lookup.source) {
    for (long j = 0; j < count; ++j) {
      const KvMeshTriangle *e = static_cast<const KvMeshTriangle *>(objects[j]);
      __builtin_prefetch(e->corners);
      __builtin_prefetch(e->pointIndex + 2);
    }
    return;
  }
  for (long j = 0; j < count; ++j)
    if (const uint32_t *listed = lookup.IndicesOf(objects[j]))
      __builtin_prefetch(listed);  // a hint only
}

// Where the listings of a record's element nodes go: each one's first
// entry's index in the record's entries, its count and its place.
struct Slice {
  long first;
  long count;
  size_t at;
};

// Scratch of the records' blocks, kept from one record to the next.
struct BlockScratch {
  std::vector<Seen> seen;
  std::vector<KvMeshListing> entries;
  std::vector<Slice> slices;
};

// Writes the block of record k = g.cellIndex[s] at filled in blocks (see
// KvMeshWalk::Record): the head, then the record's parts in the order the
// walk reads them, each element node's listing after its elements' blocks,
// and last the corner pool.  Returns the block word (see
// KvMeshWalk::slotBlock) and moves filled past the block; 0 (filled
// unmoved) when the record's values do not fit.
uint32_t WriteBlock(const KvCSEADS &g, long s, const RecordPlan &plan, const SourceLookup &lookup,
                    BlockScratch &scratch, char *blocks, size_t &filled) {
  const long k = g.cellIndex[s];
  const size_t start = filled;
  if (start / 64 >= (size_t)1 << 24)
    return 0;
  // The record's parts, one after another, in a copy of the record.
  const KvCSEADSCell &c = g.cellTable[k];
  KvObject *const *base = plan.base[(size_t)k];
  KvMeshWalk::Record head{c, nullptr, base};
  size_t poolAt = start + kHeadBytes;
  std::vector<Slice> &slices = scratch.slices;
  slices.clear();
  PlaceRecordParts(
      head.cell, g.cellKind[s],
      [&](const void *p, size_t n) {
        void *to = blocks + poolAt;
        std::memcpy(to, p, n);
        poolAt += (n + 15) / 16 * 16;
        return static_cast<const void *>(to);
      },
      [&](KvObject *const *objects, long count) {
        if (count > 0)
          slices.push_back(Slice{objects - base, count, poolAt});
        poolAt += ListingRoom(count);
      });
  // At most three corners of each element.
  float *pool = reinterpret_cast<float *>(blocks + poolAt);
  size_t used = 0;
  std::vector<KvMeshListing> &entries = scratch.entries;
  entries.assign((size_t)plan.span[(size_t)k], KvMeshListing{0, {0, 0, 0}, 0, 0});
  const uint32_t stamp = (uint32_t)(k + 1);
  bool fits = true;
  ForElementNodes(c, g.cellKind[s], [&](KvObject *const *objects, long count) {
    PrefetchCorners(objects, count, lookup);
    if (fits)
      fits = ListTriangles(objects, count, lookup, plan.lowest, stamp,
                           entries.data() + (objects - base), reinterpret_cast<uint32_t *>(pool),
                           used, scratch.seen);
  });
  if (!fits)
    return 0;
  for (const Slice &l : slices)
    std::memcpy(blocks + l.at, entries.data() + l.first, sizeof(KvMeshListing) * (size_t)l.count);
  const size_t end = poolAt + sizeof(float) * used;
  filled = (end + 63) / 64 * 64;
  head.pool = pool;
  std::memcpy(blocks + start, &head, sizeof head);
  const size_t lines = (end - start + 63) / 64;
  return (uint32_t)(start / 64) << 8 | (uint32_t)std::min<size_t>(lines, kAskLines);
}

}  // namespace

void KvMeshWalk::Free() {
  std::free(slotBlock);
  std::free(blocks);
  slotBlock = nullptr;
  blocks = nullptr;
  objectBase = nullptr;
  grid = nullptr;
  table = nullptr;
}

bool KvMeshWalk::IsFor(const KvCSEADS &g) const {
  return grid == &g && table == g.cellTable && g.cellTable && !g.whole.count;
}

bool KvMeshWalk::Make(const KvCSEADS &g, const KvMeshCornerSource *source) {
  Free();
  // The listings are a shortcut (see foundation/shortcuts.h): without them
  // the grid's own walk asks the triangles.
  if (!KvShortcutsEnabled() || !g.cells || !g.cellIndex || !g.cellTable || g.whole.count)
    return false;
  const long slots = g.resolution * g.planeSize;
  const long records = RecordCount(g, slots);
  if (records == 0)
    return false;
  RecordPlan plan(records);
  for (long s = 0; s < slots; ++s) {
    const unsigned char kind = g.cellKind[s];
    if (kind == KvCSEADS::kCellElements || kind == KvCSEADS::kCellTree)
      PlanRecord(g, s, kind, plan);
  }
  // Each record's block (see Record), one after another on 64-byte
  // boundaries, written in place into room for the most they can take
  // (untouched room costs no memory); the entries name a corner by the
  // number of its point in the pool (8 bits) and the triangle by its
  // distance from the lowest element in steps of eight bytes (32 bits).  A
  // record whose values do not fit has none.
  const size_t bytes = plan.MostBytes();
  slotBlock = static_cast<uint32_t *>(std::calloc((size_t)slots, sizeof(uint32_t)));
  blocks = static_cast<char *>(std::aligned_alloc(64, bytes > 0 ? bytes : 64));
  if (!slotBlock || !blocks) {
    Free();
    return false;
  }
  KvAdviseLargePages(blocks, bytes);
  const SourceLookup lookup(source);
  BlockScratch scratch;
  // Each record's block word (see slotBlock), once made.
  std::vector<uint32_t> made((size_t)records, 0);
  size_t filled = 0;
  // The element blocks of the record after the one being written are asked
  // for ahead (the plan read them long before).
  auto usable = [&](long s) { return g.cellIndex[s] >= 0 && plan.base[(size_t)g.cellIndex[s]]; };
  auto ask = [&](long s) {
    const long k = g.cellIndex[s];
    const uintptr_t from = (uintptr_t)plan.base[(size_t)k] & ~(uintptr_t)63;
    const uintptr_t to = (uintptr_t)(plan.base[(size_t)k] + plan.span[(size_t)k]);
    PrefetchLines(reinterpret_cast<const char *>(from), (long)((to - from + 63) / 64));
  };
  long next = 0;
  while (next < slots && !usable(next))
    ++next;
  if (next < slots)
    ask(next);
  for (long s = next; s < slots; s = next) {
    const long k = g.cellIndex[s];
    for (++next; next < slots && !usable(next);)
      ++next;
    if (next < slots)
      ask(next);
    if (!made[(size_t)k])
      made[(size_t)k] = WriteBlock(g, s, plan, lookup, scratch, blocks, filled);
    slotBlock[s] = made[(size_t)k];
  }
  objectBase = reinterpret_cast<const char *>(plan.lowest);
  for (uint32_t &seen : recent)
    seen = UINT32_MAX;
  grid = &g;
  table = g.cellTable;
  return true;
}

long KvMeshWalk::Nearest(KvMesh &mesh, const KvRay &ray, KvNode &node, double tmin,
                         double tmax) const {
  KvVector3 inv;
  kv_accel::InverseDirection(ray.direction, inv);
  const KvMeshRay &share = mesh.rayShare;
  if (!share.IsFor(ray))
    mesh.ShareRay(ray);
  if (__builtin_expect(mesh.anchorFar, 0)) {
    MeshAsk<true> ask{slotBlock, blocks, objectBase, mesh, share, recent};
    return TableNearest<Traits>(*grid, WalkRay(ray, inv), node, tmin, tmax, ask);
  }
  MeshAsk<false> ask{slotBlock, blocks, objectBase, mesh, share, recent};
  return TableNearest<Traits>(*grid, WalkRay(ray, inv), node, tmin, tmax, ask);
}
