// The scene-object accelerator: instantiation of the shared grid and cluster
// code over KvObject, and the top-level build.
#include "accel/cseads.h"

#include "accel/accel_impl.h"
#include "accel/ray_boxes.h"
#include "foundation/shortcuts.h"
#include "foundation/transform.h"
#include "objects/primitives/analytic.h"
#include "objects/primitives/sphere.h"
#include "scene/object.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

KvCSEADSLeaf::~KvCSEADSLeaf() {
  std::free(keptStore);
  std::free(objectBlock);
}

long KvCSEADS::boxCount = 0;
long KvCSEADS::depthReached = 0;

long KvGridResolution(long n, long perCell) {
  if (perCell < 1)
    perCell = 1;
  long c = n <= 0 ? 0 : (n - 1) / perCell + 1;
  long r = 0;
  while (r * r * r < c)
    ++r;
  return r;
}

void KvCSEADS::Build(KvScene *scene, KvPointerArray<KvObject *> &objects, long minResolution,
                     long perCell, long maxDepth) {
  BuildRoot(scene, objects, minResolution, perCell, maxDepth, true);
}

void KvCSEADS::Build(KvScene *scene, KvPointerArray<KvObject *> &objects, KvVector3 *boxes,
                     long minResolution, long perCell, long maxDepth) {
  BuildRoot(scene, objects, minResolution, perCell, maxDepth, true, boxes);
}

void KvCSEADS::FreeCellTable() {
  FreeWholeSet();
  // One allocation holds the index and the records, the index first.
  std::free(cellIndex);
  cellIndex = nullptr;
  cellTable = nullptr;
  cellKind = nullptr;
}

void KvCSEADS::FreeCellPart() {
  // The nodes and pre-test blocks share one allocation, the nodes first.
  std::free(part.tree ? const_cast<KvCSEADSNode *>(part.tree)
                      : static_cast<void *>(const_cast<float *>(part.boxes)));
  part = KvCSEADSCell{};
  partMade = partFailed = false;
}

void KvCSEADS::SetTableFrame() {
  tableCentreSize = 0.0;
  for (int a = 0; a < 3; ++a) {
    tableCentre[a] = (boxMin[a] + boxMax[a]) * 0.5;
    tableCentreSize = std::fmax(tableCentreSize, std::fabs(tableCentre[a]));
  }
  tableHalfExtent =
      0.5 * std::fmax(boxMax.x - boxMin.x, std::fmax(boxMax.y - boxMin.y, boxMax.z - boxMin.z));
}

namespace {

// Nodes of a cell's cluster tree below its root; the pre-test blocks of
// their elements are added to blocks.
long CountTree(const KvCSEADSLeaf &n, long &blocks) {
  long nodes = 0;
  for (long i = 0; i < n.count; ++i) {
    const KvCSEADSLeaf *c = n.children[i];
    if (!c)
      continue;
    ++nodes;
    if (c->isLeaf)
      blocks += (c->count + 3) / 4;
    else
      nodes += CountTree(*c, blocks);
  }
  return nodes;
}

// A pre-test box as a pair of corners; starts empty.
struct PreBox {
  float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
  float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  void Grow(const PreBox &b) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = b.lo[a] < lo[a] ? b.lo[a] : lo[a];
      hi[a] = b.hi[a] > hi[a] ? b.hi[a] : hi[a];
    }
  }
};

// The box in lane i % 4 of pre-test block i / 4.
PreBox LaneBox(const float *blocks, long i) {
  const float *block = blocks + 24 * (i / 4);
  const int lane = (int)(i % 4);
  PreBox box;
  for (int a = 0; a < 3; ++a) {
    box.lo[a] = block[8 * a + lane];
    box.hi[a] = block[8 * a + 4 + lane];
  }
  return box;
}

// Writes n boxes as pre-test blocks, four to a block, the lanes after the
// last one empty.
void StoreBlocks(float *blocks, const PreBox *boxes, long n) {
  for (long i = 0; i < (n + 3) / 4 * 4; ++i) {
    float *b = blocks + 24 * (i / 4);
    const int lane = (int)(i % 4);
    const PreBox box = i < n ? boxes[i] : PreBox();
    for (int a = 0; a < 3; ++a) {
      b[8 * a + lane] = box.lo[a];
      b[8 * a + 4 + lane] = box.hi[a];
    }
  }
}

// Fills one cell's nodes and pre-test blocks, in walk order.
struct CellFill {
  const KvCSEADS &g;
  double centreSize;
  KvCSEADSNode *nodes;             // the cell's nodes, or null for a single element node
  float *blocks;                   // the next free pre-test block, or null for none
  long used = 0;                   // nodes filled
  std::vector<PreBox> &nodeBoxes;  // union boxes of the nodes

  // The pre-test blocks of an element node's elements, or null; the union
  // of their boxes goes to all (without blocks it becomes infinite).
  const float *Elements(KvCSEADSLeaf &leaf, PreBox &all) {
    if (!blocks) {
      PreBox any;
      for (int a = 0; a < 3; ++a) {
        any.lo[a] = -HUGE_VALF;
        any.hi[a] = HUGE_VALF;
      }
      all.Grow(any);
      return nullptr;
    }
    float *first = blocks;
    for (long i = 0; i < (leaf.count + 3) / 4 * 4; ++i) {
      float *block = first + 24 * (i / 4);
      const int lane = (int)(i % 4);
      if (i >= leaf.count) {
        kv_accel::PreTestEmptyLane(block, lane);
        continue;
      }
      KvVector3 lo(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL), hi(HUGE_VAL, HUGE_VAL, HUGE_VAL);
      if (leaf.kept) {
        lo = leaf.kept[2 * i];
        hi = leaf.kept[2 * i + 1];
      } else if (KvObject *e = leaf.objects[i]) {
        e->BoundingBox(lo, hi);
      }
      kv_accel::PreTestStore(block, lane, lo, hi, g.tableCentre, g.tableHalfExtent, centreSize);
      // The lane as just written (what LaneBox reads back).
      for (int a = 0; a < 3; ++a) {
        const float l = block[8 * a + lane], h = block[8 * a + 4 + lane];
        all.lo[a] = l < all.lo[a] ? l : all.lo[a];
        all.hi[a] = h > all.hi[a] ? h : all.hi[a];
      }
    }
    blocks += 24 * ((leaf.count + 3) / 4);
    leaf.kept = nullptr;
    return first;
  }

  // The tree below n, depth first; null children are left out.  Returns
  // the union of the element boxes below n.
  PreBox Tree(KvCSEADSLeaf &n) {
    PreBox all;
    for (long i = 0; i < n.count; ++i) {
      KvCSEADSLeaf *c = n.children[i];
      if (!c)
        continue;
      const long k = used++;
      nodeBoxes.emplace_back();
      KvCSEADSNode &node = nodes[k];
      for (int a = 0; a < 3; ++a) {
        node.boxMin[a] = c->boxMin[a];
        node.boxMax[a] = c->boxMax[a];
      }
      node.objects = nullptr;
      node.boxes = nullptr;
      PreBox mine;
      if (c->isLeaf) {
        node.count = (int)c->count;
        node.objects = c->objects;
        node.boxes = Elements(*c, mine);
      } else {
        node.count = -1;
        mine = Tree(*c);
      }
      nodes[k].next = (int)used;
      nodeBoxes[k] = mine;
      all.Grow(mine);
    }
    return all;
  }

  // The pre-test blocks of the tree's nodes (made by Tree), or null.
  const float *NodeBlocks() {
    if (!blocks)
      return nullptr;
    float *first = blocks;
    const long n = (long)nodeBoxes.size();
    StoreBlocks(first, nodeBoxes.data(), n);
    blocks += 24 * ((n + 3) / 4);
    return first;
  }
};

}  // namespace

void KvCSEADS::MakeCellPart(const KvCSEADS &table) {
  FreeCellPart();
  partMade = true;
  if (cells || !leaf)
    return;
  const bool preTest = kv_accel::PreTestGrid(table.tableHalfExtent, table.tableCentreSize);
  KvCSEADSCell &entry = part;
  for (int a = 0; a < 3; ++a) {
    entry.boxMin[a] = leaf->boxMin[a];
    entry.boxMax[a] = leaf->boxMax[a];
  }
  // The cell's own allocation: its nodes, then its pre-test blocks.
  long blocks = 0, nodes = 0;
  if (leaf->isLeaf) {
    blocks = (leaf->count + 3) / 4;
  } else {
    nodes = CountTree(*leaf, blocks);
    blocks += (nodes + 3) / 4;
  }
  const size_t bytes =
      sizeof(KvCSEADSNode) * (size_t)nodes + (preTest ? sizeof(float) * 24 * (size_t)blocks : 0);
  char *chunk = nullptr;
  if (nodes > 0x7fffffffL || (bytes > 0 && !(chunk = static_cast<char *>(std::malloc(bytes))))) {
    partFailed = true;
    return;
  }
  // One allocation for the union boxes, not one per growth step.
  std::vector<PreBox> nodeBoxes;
  nodeBoxes.reserve((size_t)nodes);
  CellFill fill{
      table,
      table.tableCentreSize,
      reinterpret_cast<KvCSEADSNode *>(chunk),
      preTest && chunk ? reinterpret_cast<float *>(chunk + sizeof(KvCSEADSNode) * nodes) : nullptr,
      0,
      nodeBoxes};
  if (leaf->isLeaf) {
    PreBox any;
    entry.count = (int)leaf->count;
    // Never null, so the walk knows the cell holds a single element node.
    static KvObject *const none = nullptr;
    entry.objects = leaf->objects ? leaf->objects : const_cast<KvObject **>(&none);
    entry.boxes = fill.Elements(*leaf, any);
  } else {
    fill.Tree(*leaf);
    entry.tree = fill.nodes;
    entry.nodes = (int)fill.used;
    entry.boxes = fill.NodeBlocks();
  }
  // The part holds what the kept boxes were for.
  std::free(leaf->keptStore);
  leaf->keptStore = nullptr;
}

void KvCSEADS::MakeCellTable() {
  FreeCellTable();
  if (!cells)
    return;
  SetTableFrame();
  const long slots = resolution * planeSize;
  long used = 0;
  for (long s = 0; s < slots; ++s) {
    const KvCSEADS *c = cells[s];
    used += c && (c->cells || c->leaf);
  }
  // The walk falls back to the cells themselves when there is no room.
  if (used > 0x7fffffffL)
    return;
  const size_t indexBytes = (sizeof(int) * (size_t)slots + 63) / 64 * 64;
  const size_t tableBytes = sizeof(KvCSEADSCell) * (size_t)(used + 1);
  const size_t kindBytes = ((size_t)slots + 63) / 64 * 64;
  char *all = static_cast<char *>(std::aligned_alloc(64, indexBytes + tableBytes + kindBytes));
  if (!all)
    return;
  cellIndex = reinterpret_cast<int *>(all);
  cellTable = reinterpret_cast<KvCSEADSCell *>(all + indexBytes);
  cellKind = reinterpret_cast<unsigned char *>(all + indexBytes + tableBytes);
  bool complete = true;
  long k = 0;
  for (long s = 0; s < slots; ++s) {
    KvCSEADS *c = cells[s];
    if (!c || (!c->cells && !c->leaf)) {
      cellIndex[s] = -1;
      cellKind[s] = kCellEmpty;
      continue;
    }
    KvCSEADSCell &entry = cellTable[k];
    cellIndex[s] = (int)k++;
    if (c->cells) {
      entry = KvCSEADSCell{};
      entry.grid = c;
      cellKind[s] = kCellOther;
      continue;
    }
    // A part made for another frame (or none) is made again here.
    if (!c->partMade || c->tableOwner != this) {
      c->tableOwner = this;
      c->MakeCellPart(*this);
    }
    complete &= !c->partFailed;
    entry = c->part;
    if (entry.objects && entry.boxes && entry.count >= 1 && entry.count <= 16)
      cellKind[s] = kCellElements;
    else if (entry.boxes && !entry.objects && entry.nodes <= 64)
      cellKind[s] = kCellTree;
    else
      cellKind[s] = kCellOther;
  }
  if (!complete)
    FreeCellTable();
}

void KvCSEADS::FreeWholeSet() {
  std::free(whole.objects);
  std::free(whole.blocks);
  std::free(whole.paths);
  std::free(whole.routes);
  std::free(whole.steps);
  std::free(whole.skipSlots);
  std::free(whole.balls);
  std::free(whole.clears);
  for (int k = 0; k < whole.pointCount; ++k) {
    std::free(whole.points[k].masks);
    std::free(whole.points[k].known);
    std::free(whole.points[k].clears);
  }
  whole = WholeSet{};
}

void KvCSEADS::WholeBox(int i, float lo[3], float hi[3]) const {
  const PreBox box = LaneBox(whole.blocks, i);
  for (int a = 0; a < 3; ++a) {
    lo[a] = box.lo[a];
    hi[a] = box.hi[a];
  }
}

bool KvCSEADS::MakePointLattice() {
  whole.latticeMade = true;
  // The largest extent of each element's box; the lattice covers the union
  // of those no larger than eight times the median.
  auto extentOf = [](const PreBox &box) {
    double extent = 0.0;
    for (int a = 0; a < 3; ++a)
      extent = std::fmax(extent, (double)box.hi[a] - (double)box.lo[a]);
    return extent;
  };
  std::vector<double> extents;
  whole.boxReach = 0.0;
  for (int i = 0; i < whole.count; ++i) {
    const PreBox box = LaneBox(whole.blocks, i);
    for (int a = 0; a < 3; ++a)
      for (float v : {box.lo[a], box.hi[a]})
        if (std::isfinite(v))
          whole.boxReach = std::fmax(whole.boxReach, std::fabs((double)v));
    if (std::isfinite(extentOf(box)))
      extents.push_back(extentOf(box));
  }
  if (extents.empty())
    return false;
  std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
  const double common = 8.0 * extents[extents.size() / 2];
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int i = 0; i < whole.count; ++i) {
    const PreBox box = LaneBox(whole.blocks, i);
    if (!(extentOf(box) <= common))
      continue;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], (double)box.lo[a]);
      hi[a] = std::fmax(hi[a], (double)box.hi[a]);
    }
  }
  // The second lattice: the table's box.
  double table[2][3];
  for (int a = 0; a < 3; ++a) {
    table[0][a] = kv_accel::Comp(boxMin, a) - tableCentre[a];
    table[1][a] = kv_accel::Comp(boxMax, a) - tableCentre[a];
  }
  const double *corners[2][2] = {{lo, hi}, {table[0], table[1]}};
  for (int k = 0; k < 2; ++k) {
    const double *from = corners[k][0], *to = corners[k][1];
    // A flat box (a floor alone) is given a thousandth of its size across.
    double largest = 0.0;
    for (int a = 0; a < 3; ++a)
      largest = std::fmax(largest, to[a] - from[a]);
    if (!(largest > 0.0 && std::isfinite(largest)))
      return false;
    for (int a = 0; a < 3; ++a) {
      const double widen = std::fmax(0.0, 1e-3 * largest - (to[a] - from[a])) * 0.5;
      whole.latticeLo[k][a] = tableCentre[a] + (from[a] - widen);
      whole.latticeCell[k][a] = (to[a] - from[a] + 2.0 * widen) / WholeSet::kPointLattice;
      whole.latticeInverse[k][a] = 1.0 / whole.latticeCell[k][a];
      if (!(whole.latticeCell[k][a] > 0.0 && std::isfinite(whole.latticeInverse[k][a]) &&
            std::isfinite(whole.latticeLo[k][a])))
        return false;
    }
  }
  MakeWholeClears();
  return true;
}

void KvCSEADS::MakeWholeClears() {
  // The sphere's test (see MakeWholeBalls) reports a hit only at a root of
  // |o + t d|^2 = r^2 in its space that comes out within [tmin, tmax].  Let
  // K be the distance of the ray's origin from the centre, plus the
  // centre's and the origin's distances from the world's origin, and R the
  // world radius.  Taking the ray into the sphere's space and forming a, b
  // and c round each by a few units of 1e-16 of K or K^2; the discriminant
  // moves by less than 5e-16 (2 K^2 + R^2) a, which moves a root by less
  // than 3e-8 (K + R) along the ray, and a discriminant that is below
  // -2 R h a stays negative for h >= 1e-6 K.  A ray with |d|^2 within
  // 1e-14 of 1 whose points from 0 to tmax all lie at least R + h from the
  // centre, h = 1e-6 (R + K), has its exact roots (when its line meets the
  // sphere at all) at least about min(h, sqrt(2 R h)) before 0 or beyond
  // tmax:
  // h from a line through the sphere, sqrt(2 R h) from one that only
  // grazes it.  With R >= 1e-6 K both are over 30 times the rounding, so
  // the roots come out before tmin or beyond tmax, or the discriminant
  // below 0: the test rejects.  |d|^2 in the sphere's space stays above
  // 5e-8 (its floor for a is 1e-8) and far below overflow.
  std::free(whole.clears);
  whole.clears = nullptr;
  whole.clearMask = 0;
  std::vector<WholeSet::Clear> clears((size_t)whole.count);
  unsigned long long mask = 0;
  for (int i = 0; i < whole.count; ++i) {
    double centre[3], r, scale;
    if (!WholeSphere(i, centre, r, scale) || !(scale * scale >= 1e-7 && scale * scale <= 1e30))
      continue;
    const double far = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] +
                                 centre[2] * centre[2]);
    WholeSet::Clear &c = clears[(size_t)i];
    for (int a = 0; a < 3; ++a)
      c.centre[a] = centre[a];
    c.radius = r / scale;
    c.margin = 1e-6 * (c.radius + 2.0 * far);
    c.slack = c.radius - 1e-6 * 2.0 * far;
    if (std::isfinite(c.radius) && std::isfinite(c.margin) && c.slack > 0.0)
      mask |= 1ULL << i;
  }
  if (!mask)
    return;
  whole.clears = static_cast<WholeSet::Clear *>(std::malloc(sizeof(WholeSet::Clear) * clears.size()));
  if (!whole.clears)
    return;
  std::copy(clears.begin(), clears.end(), whole.clears);
  whole.clearMask = mask;
}

const KvCSEADS::WholeSet::Point *KvCSEADS::PointOf(const KvVector3 &at) {
  const double o[3] = {at.x, at.y, at.z};
  for (int k = 0; k < whole.pointCount; ++k)
    if (std::memcmp(whole.points[k].at, o, sizeof o) == 0)
      return &whole.points[k];
  if (whole.pointsRefused || whole.pointCount == WholeSet::kPoints || whole.count == 0)
    return nullptr;
  if (!whole.latticeMade && !MakePointLattice()) {
    whole.pointsRefused = true;
    return nullptr;
  }
  // A ray's pre-test (kv_accel::ElementRay) reads its origin relative to
  // the table's centre and only within its reach; the masks rest on that
  // test, so a point beyond it is not taken in.
  const double reach = kv_accel::kPreTestOriginReach * tableHalfExtent;
  double across = 0.0, far = 0.0;
  for (int a = 0; a < 3; ++a) {
    const double rel = o[a] - tableCentre[a];
    if (!(std::fabs(rel) <= reach))
      return nullptr;
    across = std::fmax(across, std::fabs(rel));
    // The farthest a ray from the point runs while it ends in a lattice.
    double m = 0.0;
    for (int k = 0; k < 2; ++k) {
      const double lo = std::fabs(whole.latticeLo[k][a] - o[a]);
      const double hi = std::fabs(
          whole.latticeLo[k][a] + WholeSet::kPointLattice * whole.latticeCell[k][a] - o[a]);
      m = std::fmax(m, std::fmax(lo, hi));
    }
    far += m * m;
  }
  // What the single-precision pre-test can get wrong, as a distance along
  // each axis: its planes relative to the origin are rounded twice (2.4e-7
  // of |plane - origin|), the origin once (6e-8), the inverse direction
  // twice (1.2e-7 of the distance run), and the interval's bounds are moved
  // out by 1e-6 of their size and rounded (1.2e-6 of the distance run).
  // The margin is several times all of that together, and far above the
  // double rounding of the masks' own tests and of a ray's end.
  const double run = std::sqrt(far) * (1.0 + 1e-9);
  WholeSet::Point p{};
  std::memcpy(p.at, o, sizeof o);
  p.margin = 1e-5 * (whole.boxReach + across + run) + 1e-30;
  if (!std::isfinite(p.margin))
    return nullptr;
  p.masks = static_cast<unsigned long long *>(
      std::malloc(sizeof(unsigned long long) * 2 * WholeSet::kPointCells));
  p.known = static_cast<unsigned long long *>(
      std::calloc(2 * WholeSet::kPointCells / 64, sizeof(unsigned long long)));
  p.clears = static_cast<WholeSet::PointClear *>(
      std::malloc(sizeof(WholeSet::PointClear) * (size_t)whole.count));
  if (!p.masks || !p.known || !p.clears) {
    std::free(p.masks);
    std::free(p.known);
    std::free(p.clears);
    return nullptr;
  }
  // The spheres' clearances from here (see MakeWholeClears): a sphere of
  // less than a millionth of K, the distances from the point and from the
  // origin, has none.
  const double size = 1e-6 * std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
  for (unsigned long long m = whole.clearMask; m; m &= m - 1) {
    const int i = __builtin_ctzll(m);
    const WholeSet::Clear &c = whole.clears[i];
    if (!(c.slack >= 2.0 * size))
      continue;
    WholeSet::PointClear &q = p.clears[i];
    for (int a = 0; a < 3; ++a)
      q.from[a] = o[a] - c.centre[a];
    q.from2 = q.from[0] * q.from[0] + q.from[1] * q.from[1] + q.from[2] * q.from[2];
    const double reach = c.radius + c.margin + 2.0 * size;
    q.reach2 = reach * reach;
    if (std::isfinite(q.from2) && std::isfinite(q.reach2))
      p.clearMask |= 1ULL << i;
  }
  whole.points[whole.pointCount] = p;
  return &whole.points[whole.pointCount++];
}

namespace {

// Whether the union of the segments from point p to the points of box
// [lo, hi] meets box [blo, bhi].  The segments at a fraction f of the way
// from p make the box [p + f (lo - p), p + f (hi - p)] on every axis; it
// meets [blo, bhi] on an axis for the f of an interval, and the union meets
// the box when those intervals and [0, 1] share a value.  Rounding is
// left to the caller's margins; a value that is not a number meets.
bool SweptBoxMeets(const double p[3], const double lo[3], const double hi[3], const double blo[3],
                   const double bhi[3]) {
  double from = 0.0, to = 1.0;
  for (int a = 0; a < 3; ++a) {
    // p + f u <= bhi and p + f v >= blo, with u <= v.
    const double u = lo[a] - p[a], v = hi[a] - p[a], up = bhi[a] - p[a], down = blo[a] - p[a];
    if (!(std::isfinite(u) && std::isfinite(v) && std::isfinite(up) && std::isfinite(down)))
      return true;
    if (u > 0.0)
      to = std::fmin(to, up / u);
    else if (u < 0.0)
      from = std::fmax(from, up / u);
    else if (up < 0.0)
      return false;
    if (v > 0.0)
      from = std::fmax(from, down / v);
    else if (v < 0.0)
      to = std::fmin(to, down / v);
    else if (down > 0.0)
      return false;
  }
  return from <= to + 1e-9;
}

}  // namespace

unsigned long long KvCSEADS::WorkOutPointMask(const WholeSet::Point &p, int cell) {
  // A ray from p whose end lies in the cell runs, over its interval, inside
  // the union of the segments from p to the cell (the cell and each box
  // grown by the margin, which covers the rounding of the ray's end and of
  // the pre-test).  An element whose box that union misses fails the
  // pre-test on every such ray.  Everything relative to the table's
  // centre, as the pre-test has it.
  const int k = cell / WholeSet::kPointCells, local = cell % WholeSet::kPointCells;
  const int at[3] = {local % WholeSet::kPointLattice,
                     local / WholeSet::kPointLattice % WholeSet::kPointLattice,
                     local / (WholeSet::kPointLattice * WholeSet::kPointLattice)};
  double from[3], lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    from[a] = p.at[a] - tableCentre[a];
    const double base = whole.latticeLo[k][a] - tableCentre[a];
    lo[a] = base + at[a] * whole.latticeCell[k][a] - p.margin;
    hi[a] = base + (at[a] + 1) * whole.latticeCell[k][a] + p.margin;
  }
  unsigned long long mask = 0;
  for (int i = 0; i < whole.count; ++i) {
    const PreBox box = LaneBox(whole.blocks, i);
    double blo[3], bhi[3];
    for (int a = 0; a < 3; ++a) {
      blo[a] = (double)box.lo[a] - p.margin;
      bhi[a] = (double)box.hi[a] + p.margin;
    }
    if (SweptBoxMeets(from, lo, hi, blo, bhi))
      mask |= 1ULL << i;
  }
  p.masks[cell] = mask;
  p.known[cell >> 6] |= 1ULL << (cell & 63);
  return mask;
}

void KvCSEADS::MakeWholeSet() {
  FreeWholeSet();
  const long kMaxElements = 64;
  // The set is a shortcut (see foundation/shortcuts.h): without it the walk
  // answers every ray, those from a point light too.
  if (!KvShortcutsEnabled() || !cellIndex || counts[0] > 64 || counts[1] > 64 || counts[2] > 64)
    return;
  const long slots = resolution * planeSize;
  long records = 0;
  for (long s = 0; s < slots; ++s) {
    if (cellKind[s] == kCellOther)
      return;
    records += cellKind[s] != kCellEmpty;
  }
  if (records == 0 || records > 1024)
    return;
  std::vector<KvObject *> objects;
  std::vector<PreBox> boxes;
  std::vector<WholeStep> steps;
  std::vector<WholeRoute> routes;
  // Per record and element (room for every element): its route, or -1.
  std::vector<int> first((size_t)(records * kMaxElements), -1);
  // The index of an element in the set, added when new; -1 when the set
  // cannot take it.
  auto indexOf = [&](KvObject *e) -> int {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i] == e)
        return (int)i;
    if (!e || (long)objects.size() == kMaxElements || !e->FirstHitFields())
      return -1;
    objects.push_back(e);
    boxes.emplace_back();
    return (int)objects.size() - 1;
  };
  // One element node (or the cell's elements): each element's boxes and
  // path, the gates given.
  auto node = [&](long record, KvObject *const *elems, long n, const float *blocks,
                  const std::vector<const float *> &gates) {
    if (!blocks)
      return false;
    std::vector<int> index((size_t)n);
    for (long i = 0; i < n; ++i) {
      if ((index[(size_t)i] = indexOf(elems[i])) < 0)
        return false;
      boxes[(size_t)index[(size_t)i]].Grow(LaneBox(blocks, i));
    }
    for (long i = 0; i < n; ++i) {
      // An element twice in a cell keeps the path of its first place.
      int &at = first[(size_t)(record * kMaxElements + index[(size_t)i])];
      if (at >= 0)
        continue;
      at = (int)routes.size();
      WholeRoute route{{-HUGE_VALF, -HUGE_VALF, -HUGE_VALF},
                       {HUGE_VALF, HUGE_VALF, HUGE_VALF},
                       (int)steps.size(),
                       0};
      for (const float *g : gates) {
        steps.push_back({g, -1});
        for (int a = 0; a < 3; ++a) {
          route.lo[a] = g[a] > route.lo[a] ? g[a] : route.lo[a];
          route.hi[a] = g[3 + a] < route.hi[a] ? g[3 + a] : route.hi[a];
        }
      }
      route.elements = (int)steps.size();
      // Only those whose hit leaves a field that ours does not write.
      const unsigned fields = elems[i]->FirstHitFields();
      for (long j = 0; j < i; ++j)
        if (elems[j]->FirstHitFields() & ~fields)
          steps.push_back({nullptr, index[(size_t)j]});
      steps.push_back({nullptr, -1});
      routes.push_back(route);
    }
    return true;
  };
  for (long s = 0; s < slots; ++s) {
    // Paths beyond a few megabytes are not worth their memory.
    if (steps.size() > ((size_t)1 << 18))
      return;
    if (cellKind[s] == kCellEmpty)
      continue;
    const long record = cellIndex[s];
    const KvCSEADSCell &c = cellTable[record];
    std::vector<const float *> gates{c.boxMin};
    if (cellKind[s] == kCellElements) {
      if (!node(record, c.objects, c.count, c.boxes, gates))
        return;
      continue;
    }
    // A tree: the inner nodes above an element node are the ones whose
    // subtree reaches past it.
    for (int i = 0; i < c.nodes; ++i) {
      const KvCSEADSNode &n = c.tree[i];
      if (n.count < 0)
        continue;
      gates.resize(1);
      for (int j = 0; j < i; ++j)
        if (c.tree[j].count < 0 && c.tree[j].next > i)
          gates.push_back(c.tree[j].boxMin);
      gates.push_back(n.boxMin);
      if (!node(record, n.objects, n.count, n.boxes, gates))
        return;
    }
  }
  const int count = (int)objects.size();
  if (count == 0)
    return;
  // Elements whose boxes reach across much of the table pass the pre-test
  // for most rays: they come first, so they share blocks; the others keep
  // the order of the cells (neighbours share blocks).
  std::vector<int> order, place((size_t)count);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < count; ++i) {
      const PreBox &b = boxes[(size_t)i];
      float extent = 0.0f;
      for (int a = 0; a < 3; ++a)
        extent = std::fmax(extent, b.hi[a] - b.lo[a]);
      if ((extent >= 0.5 * tableHalfExtent) == (pass == 0))
        order.push_back(i);
    }
  for (int k = 0; k < count; ++k)
    place[(size_t)order[(size_t)k]] = k;
  const long blockCount = (count + 3) / 4, groupCount = (blockCount + 3) / 4;
  whole.objects = static_cast<KvObject **>(std::malloc(sizeof(KvObject *) * (size_t)count));
  whole.blocks = static_cast<float *>(
      std::aligned_alloc(16, sizeof(float) * 24 * (size_t)(blockCount + groupCount)));
  whole.paths = static_cast<int *>(std::malloc(sizeof(int) * (size_t)count * (size_t)records));
  whole.routes = static_cast<WholeRoute *>(std::malloc(sizeof(WholeRoute) * routes.size()));
  whole.steps = static_cast<WholeStep *>(std::malloc(sizeof(WholeStep) * steps.size()));
  if (!whole.objects || !whole.blocks || !whole.paths || !whole.routes || !whole.steps) {
    FreeWholeSet();
    return;
  }
  whole.groups = whole.blocks + 24 * blockCount;
  for (int k = 0; k < count; ++k)
    whole.objects[k] = objects[(size_t)order[(size_t)k]];
  // Lane i % 4 of block i / 4 holds element i; lane j % 4 of group block
  // j / 4 the joined box of block j.
  std::vector<PreBox> placed((size_t)count), joined((size_t)blockCount);
  for (int k = 0; k < count; ++k) {
    placed[(size_t)k] = boxes[(size_t)order[(size_t)k]];
    joined[(size_t)(k / 4)].Grow(placed[(size_t)k]);
  }
  StoreBlocks(whole.blocks, placed.data(), count);
  StoreBlocks(whole.groups, joined.data(), blockCount);
  for (long k = 0; k < records; ++k)
    for (int i = 0; i < count; ++i)
      whole.paths[k * count + place[(size_t)i]] = first[(size_t)(k * kMaxElements + i)];
  std::copy(routes.begin(), routes.end(), whole.routes);
  for (size_t i = 0; i < steps.size(); ++i) {
    whole.steps[i] = steps[i];
    if (steps[i].element >= 0)
      whole.steps[i].element = place[(size_t)steps[i].element];
  }
  whole.count = count;
  MakeSkipSlots();
  MakeWholeBalls();
}

bool KvCSEADS::WholeSphere(int i, double centre[3], double &radius, double &scale) const {
  if (i < 0 || i >= whole.count)
    return false;
  const KvSphere *sphere = dynamic_cast<const KvSphere *>(whole.objects[i]);
  if (!sphere)
    return false;
  radius = std::fabs(sphere->GetRadius());
  if (!(radius >= 1e-40 && radius <= 1e40))
    return false;
  scale = 1.0;
  for (int a = 0; a < 3; ++a)
    centre[a] = 0.0;
  if (const KvTransform *t = sphere->GetILCS()) {
    double s[3], tr[3];
    if (!KvDiagonalSpace::Diagonal(t, s, tr))
      return false;
    scale = std::fabs(s[0]);
    if (std::fabs(s[1]) != scale || std::fabs(s[2]) != scale || !(scale >= 1e-20) ||
        !(scale <= 1e20))
      return false;
    for (int a = 0; a < 3; ++a) {
      centre[a] = -tr[a] / s[a];
      if (!(std::fabs(centre[a]) <= 1e100))
        return false;
    }
  }
  return true;
}

void KvCSEADS::MakeWholeBalls() {
  // The sphere's test takes the ray into its space, o = s p + t and
  // d = s v (short or full form alike for a diagonal inverse), and finds
  // the roots of |o + t d|^2 = r^2 from a = |d|^2, b = d.o and
  // c = |o|^2 - r^2; it rejects when the near root lies before tmin and the
  // far one after the bound.  With the ball's margin (a millionth of its
  // radius, and 1e-9 of the centre's distance from the origin: far above
  // the rounding of the centre, of the points tested and of o), both ends
  // lie at least about 1e-6 r inside the object-space sphere, so the exact
  // roots lie at least 1e-6 r / |d| beyond them.  Then |c| >= 1e-6 r^2,
  // and the rounding of c, of the discriminant b^2 + a |c|, of its root
  // and of the quotients moves each root by less than 2e-9 r / |d|: the
  // near root comes out below 0 (<= tmin) and the far one above the bound.
  // |d|^2 in object space stays within 2e-8 (above the test's floor of
  // 1e-8 for a) and 1e40, the radius within 1e-40..1e40, so nothing
  // overflows or underflows.
  unsigned long long mask = 0;
  std::vector<WholeSet::Ball> balls((size_t)whole.count);
  for (int i = 0; i < whole.count; ++i) {
    double centre[3], r, scale;
    if (!WholeSphere(i, centre, r, scale))
      continue;
    const double far = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1] +
                                 centre[2] * centre[2]);
    const double inner = r / scale * (1.0 - 1e-6) - 1e-9 * far;
    if (!(inner > 0.0))
      continue;
    // Only a ball round other elements (a sphere round the scene) holds the
    // rays that start on them, often enough to be worth its test.
    bool holds = false;
    for (int k = 0; k < whole.count && !holds; ++k) {
      if (k == i)
        continue;
      const PreBox box = LaneBox(whole.blocks, k);
      double far2 = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double lo = tableCentre[a] + box.lo[a] - centre[a];
        const double hi = tableCentre[a] + box.hi[a] - centre[a];
        const double m = std::fmax(std::fabs(lo), std::fabs(hi));
        far2 += m * m;
      }
      holds = far2 <= inner * inner;
    }
    if (!holds)
      continue;
    WholeSet::Ball &b = balls[(size_t)i];
    for (int a = 0; a < 3; ++a)
      b.centre[a] = centre[a];
    b.radius2 = inner * inner * (1.0 - 1e-9);
    b.aLo = 2e-8 / (scale * scale);
    b.aHi = 1e40 / (scale * scale);
    mask |= 1ULL << i;
  }
  if (!mask)
    return;
  whole.balls =
      static_cast<WholeSet::Ball *>(std::malloc(sizeof(WholeSet::Ball) * (size_t)whole.count));
  if (!whole.balls)
    return;
  std::copy(balls.begin(), balls.end(), whole.balls);
  whole.ballMask = mask;
}

void KvCSEADS::MakeSkipSlots() {
  const int half = WholeSet::kSkipSlots;
  whole.skipSlots =
      static_cast<WholeSet::SkipSlot *>(std::malloc(sizeof(WholeSet::SkipSlot) * 2 * half));
  if (!whole.skipSlots)
    return;
  // Two-choice placement: an element put where another sits moves that one
  // to its other slot.  A few keys are tried; at a quarter full nearly
  // every first try succeeds.
  for (unsigned long long seed = 1; seed < 64; seed += 2) {
    whole.skipKeys[0] = 0x9E3779B97F4A7C15ULL * seed;
    whole.skipKeys[1] = 0xC2B2AE3D27D4EB4FULL * (seed + 64);
    for (int k = 0; k < 2 * half; ++k)
      whole.skipSlots[k] = {nullptr, 0};
    bool placed = true;
    for (int i = 0; i < whole.count && placed; ++i) {
      WholeSet::SkipSlot moving = {whole.objects[i], 1ULL << i};
      int side = 0;
      placed = false;
      for (int step = 0; step < 4 * whole.count + 8; ++step) {
        WholeSet::SkipSlot &slot = whole.skipSlots[whole.SkipIndex(moving.element, side)];
        std::swap(slot, moving);
        if (!moving.element) {
          placed = true;
          break;
        }
        side ^= 1;
      }
    }
    if (placed)
      return;
  }
  std::free(whole.skipSlots);
  whole.skipSlots = nullptr;
}

template class KvClusterTree<KvCSEADSTraits>;
template class KvGridAccel<KvCSEADSTraits>;
