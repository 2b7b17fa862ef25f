// KvMeshWalk: the mesh's way of asking an element node's candidates in the
// grid's walk (TableNearest in accel/accel_impl.h), with the corner tests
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
//   listing keeps the element's pointer, which is also what the ray's last
//   hit is compared with), the corner test on the corners Init() gave it
//   (copied bit for bit when the listing was made; Init() of the mesh makes
//   the listings anew), then MissedCorners() or MetCorners(), which leave
//   the triangle and the record as Intersect() does (see mesh_triangle.h).
// - The mesh's values for the ray (KvMeshRay) are made before the walk
//   instead of by the first triangle asked: they are worked out from the
//   ray alone, so every triangle reads the same values either way.
// - Prefetches read nothing.
#include "objects/meshes/mesh_walk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "accel/accel_impl.h"
#include "accel/cseads.h"
#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "scene/node.h"
#include "scene/ray.h"

namespace {

using Traits = KvCSEADSTraits;

// The candidates of one element node (mask, in their order) on a fresh
// record, from the node's listing.
inline __attribute__((always_inline)) void ListedNearest(const KvMeshListing *listing,
                                                         unsigned mask, const KvMeshRay &share,
                                                         const KvRay &ray, KvNode &node,
                                                         double tmin, double &best, long &result) {
  KvFreshNodeStore fresh;
  KvNode &record = fresh.Node();
  const void *skip = ray.lastHit;
  for (unsigned m = mask; m; m &= m - 1) {
    const char *at = reinterpret_cast<const char *>(listing + __builtin_ctz(m));
    __builtin_prefetch(at);
    __builtin_prefetch(at + sizeof(KvMeshListing) - 1);
  }
  for (unsigned m = mask; m; m &= m - 1) {
    const KvMeshListing &l = listing[__builtin_ctz(m)];
    if (kv_accel::SameElement(l.object, skip))
      continue;
    KvMeshTriangle *e = static_cast<KvMeshTriangle *>(l.object);
    const float *c = l.corners;
    double t, u, v;
    if (!KvRayTriangle(share.shear, ray.origin, c, c + 3, c + 6, t, u, v)) {
      e->MissedCorners(share);
      continue;
    }
    if (e->MetCorners(share, ray, record, tmin, best, t, u, v)) {
      node = record;
      result = 1;
      best = record.distance;
    }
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
// accel/accel_impl.h): the record entered last names the listing.
struct MeshAsk {
  const KvMeshWalk::Cell *cells;
  const KvMeshRay &share;
  int *recent;
  const KvMeshWalk::Cell *at = nullptr;

  void Enter(long k) {
    at = cells + k;
    // The cell's lines all at once, instead of one after another as the
    // tree's steps find them; not for a record entered lately, whose lines
    // are likely at hand (rays that follow each other enter the same cells).
    int &seen = recent[k & (KvMeshWalk::kRecent - 1)];
    if (seen == (int)k)
      return;
    seen = (int)k;
    PrefetchLines(at->lines, at->lineCount);
    PrefetchLines(reinterpret_cast<const char *>(at->listing), at->listingLines);
  }
  __attribute__((always_inline)) void Masked(KvObject *const *objects, unsigned mask,
                                             const KvRay &ray, KvNode &node, double tmin,
                                             double &best, long &result) {
    if (!at->listing) {
      AskElements<Traits>().Masked(objects, mask, ray, node, tmin, best, result);
      return;
    }
    ListedNearest(at->listing + (objects - at->base), mask, share, ray, node, tmin, best, result);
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

}  // namespace

void KvMeshWalk::Free() {
  std::free(cells);
  std::free(listings);
  cells = nullptr;
  listings = nullptr;
  grid = nullptr;
  table = nullptr;
}

bool KvMeshWalk::IsFor(const KvCSEADS &g) const {
  return grid == &g && table == g.cellTable && g.cellTable && !g.whole.count;
}

bool KvMeshWalk::Make(const KvCSEADS &g) {
  Free();
  if (!g.cells || !g.cellIndex || !g.cellTable || g.whole.count)
    return false;
  const long slots = g.resolution * g.planeSize;
  long records = 0;
  for (long s = 0; s < slots; ++s)
    records = std::max(records, (long)g.cellIndex[s] + 1);
  if (records == 0)
    return false;
  // Each record's element block and the start of its listing; -1 for a
  // record without one (an empty element, or elements that do not lie in
  // one block of about their number).
  std::vector<KvObject *const *> base((size_t)records, nullptr);
  std::vector<long> start((size_t)records, -1), span((size_t)records, 0);
  long total = 0;
  for (long s = 0; s < slots; ++s) {
    const unsigned char kind = g.cellKind[s];
    if (kind != KvCSEADS::kCellElements && kind != KvCSEADS::kCellTree)
      continue;
    const long k = g.cellIndex[s];
    const KvCSEADSCell &c = g.cellTable[k];
    KvObject *const *lo = nullptr, *const *hi = nullptr;
    long sum = 0;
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
      sum += count;
    });
    if (!usable || !lo || hi - lo > 2 * sum + 16)
      continue;
    base[(size_t)k] = lo;
    start[(size_t)k] = total;
    span[(size_t)k] = hi - lo;
    total += hi - lo;
  }
  const size_t bytes = (sizeof(KvMeshListing) * (size_t)total + 63) / 64 * 64;
  cells = static_cast<Cell *>(std::calloc((size_t)records, sizeof(Cell)));
  listings = static_cast<KvMeshListing *>(std::aligned_alloc(64, bytes > 0 ? bytes : 64));
  if (!cells || !listings) {
    Free();
    return false;
  }
  for (long s = 0; s < slots; ++s) {
    const long k = g.cellIndex[s];
    if (k < 0 || start[(size_t)k] < 0)
      continue;
    KvMeshListing *listing = listings + start[(size_t)k];
    cells[k] =
        Cell{listing, base[(size_t)k], nullptr, 0,
             std::min<long>((long)((sizeof(KvMeshListing) * span[(size_t)k] + 127) / 64), 48)};
    const KvCSEADSCell &c = g.cellTable[k];
    {
      // The tree's nodes, its node blocks and its element nodes' blocks, or
      // the cell's element blocks.
      uintptr_t lo = UINTPTR_MAX, hi = 0;
      auto cover = [&](const void *p, size_t bytes) {
        if (!p || !bytes)
          return;
        lo = std::min(lo, (uintptr_t)p);
        hi = std::max(hi, (uintptr_t)p + bytes);
      };
      const bool tree = g.cellKind[s] == KvCSEADS::kCellTree;
      cover(c.tree, tree ? sizeof(KvCSEADSNode) * (size_t)c.nodes : 0);
      cover(c.boxes, sizeof(float) * 24 * (size_t)(((tree ? c.nodes : c.count) + 3) / 4));
      for (int i = 0; tree && i < c.nodes; ++i)
        if (c.tree[i].count > 0)
          cover(c.tree[i].boxes, sizeof(float) * 24 * (size_t)((c.tree[i].count + 3) / 4));
      if (lo < hi) {
        lo &= ~(uintptr_t)63;
        cells[k].lines = reinterpret_cast<const char *>(lo);
        cells[k].lineCount = std::min<long>((long)((hi - lo + 63) / 64), 48);
      }
    }
    ForElementNodes(g.cellTable[k], g.cellKind[s], [&](KvObject *const *objects, long count) {
      for (long j = 0; j < count; ++j) {
        KvMeshListing &l = listing[objects + j - base[(size_t)k]];
        const KvMeshTriangle *e = static_cast<const KvMeshTriangle *>(objects[j]);
        std::memcpy(l.corners, e->corners, sizeof l.corners);
        l.object = objects[j];
      }
    });
  }
  for (int &seen : recent)
    seen = -1;
  grid = &g;
  table = g.cellTable;
  return true;
}

long KvMeshWalk::Nearest(KvMesh &mesh, const KvRay &ray, KvNode &node, double tmin,
                         double tmax) const {
  KvVector3 inv;
  kv_accel::InverseDirection(ray.direction, inv);
  KvMeshRay &share = mesh.rayShare;
  if (!share.IsFor(ray))
    share.Set(ray);
  MeshAsk ask{cells, share, recent};
  return TableNearest<Traits>(*grid, WalkRay(ray, inv), node, tmin, tmax, ask);
}
