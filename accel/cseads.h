// KvCSEADS: the ray accelerator over scene objects.  A hierarchical uniform
// grid whose uncut nodes hold trees of nearest-neighbour box clusters
// (KvCSEADSLeaf, at most 10 entries per node); rays walk it by 3D-DDA.
#pragma once

#include <cstdint>

#include "accel/cluster_tree.h"
#include "accel/grid_accel.h"

class KvObject;
class KvCSEADS;
class KvCSEADSLeaf;

struct KvCSEADSTraits {
  using Element = KvObject;
  using Leaf = KvCSEADSLeaf;
  using Grid = KvCSEADS;
  static constexpr long clusterSize = 10;
  static constexpr bool isMeta = false;
  static constexpr const char *gridWhere = "KvCSEADS::Build()";
  static constexpr const char *setObjectCountWhere = "KvCSEADSLeaf::SetObjectCount()";
  static constexpr const char *setNodeCountWhere = "KvCSEADSLeaf::SetNodeCount()";
  static constexpr const char *addObjectWhere = "KvCSEADSLeaf::AddObject()";
};

class KvCSEADSLeaf : public KvClusterTree<KvCSEADSTraits> {
 public:
  KvCSEADSLeaf() = default;
  ~KvCSEADSLeaf();
  // From the clustering of a cell's elements until its cell table is made:
  // the boxes of this node's elements as the clustering read them (lower
  // and upper corner each), in the store of the tree's root, so the table
  // need not ask the elements again; null otherwise.
  const KvVector3 *kept = nullptr;
  KvVector3 *keptStore = nullptr;
  // For a clustered cell root: the one array its element nodes' elements
  // lie in, node after node.
  KvObject **objectBlock = nullptr;
};

// A cluster below the root of a cell's tree: an element node (count >= 0)
// or a node of child clusters (count -1), whose subtree follows it; next is
// the index of the first node after that subtree.
struct KvCSEADSNode {
  float boxMin[3];
  float boxMax[3];
  int count;
  int next;
  KvObject **objects;
  const float *boxes;
};

// One occupied cell of a cut node as the ray walk reads it: either a cut
// cell (grid) or the box of the cell's cluster tree with, for a tree that is
// a single element node, its elements in the node's shared element array,
// else the tree's nodes below its root in walk order (64 bytes).
struct KvCSEADSCell {
  float boxMin[3];
  float boxMax[3];
  int count;                 // elements at objects (0 when the tree has inner nodes)
  int nodes;                 // nodes at tree (0 for a single element node)
  KvObject **objects;        // the cluster's elements
  const float *boxes;        // their pre-test boxes, or for a tree those of its nodes (each
                             // node's the union of its elements' boxes), or null
  const KvCSEADSNode *tree;  // the tree below its root, depth first
  KvCSEADS *grid;            // the cell's own grid when the cell is cut
};

class KvCSEADS : public KvGridAccel<KvCSEADSTraits> {
 public:
  // Child nodes built by the last top-level build, and the deepest level
  // reached (shared by all instances; shown in the progress lines).
  static long boxCount;
  static long depthReached;

  using KvGridAccel<KvCSEADSTraits>::Build;
  // Builds the grid over the objects: minimum resolution, objects per cell,
  // maximum depth.  Earlier content is discarded; the objects stay the
  // caller's.  Writes the "CSEADS" progress lines when the root is cut.
  void Build(KvScene *scene, KvPointerArray<KvObject *> &objects, long minResolution, long perCell,
             long maxDepth);
  // The same, with every object's box as its BoundingBox() gives it (lower
  // and upper corner each, in list order) in a malloc'd array the build
  // takes over (null: the objects are asked).
  void Build(KvScene *scene, KvPointerArray<KvObject *> &objects, KvVector3 *boxes,
             long minResolution, long perCell, long maxDepth);
  long GetSize() { return 0; }

  // Flat copy of a cut node's occupied cells, made when its build ends so the
  // walk reads one record per cell instead of following the cell, tree and
  // element-array pointers: cellIndex maps a slot to its record (-1 empty).
  // The elements of the element nodes, and the nodes below a cell's root,
  // get single-precision boxes for a pre-test, relative to the grid's
  // centre (see accel/ray_boxes.h); none
  // when the grid's size is outside what that test covers.
  int *cellIndex = nullptr;
  KvCSEADSCell *cellTable = nullptr;
  // Per slot, what the walk does on the cell, decided once here: nothing
  // (empty), the pre-test of a single element node of 1 to 16 elements, a
  // tree of at most 64 nodes below its root with pre-test boxes, or
  // anything else (a cut cell, a larger node or tree, no boxes).
  enum : unsigned char { kCellEmpty = 0, kCellElements = 1, kCellTree = 2, kCellOther = 3 };
  unsigned char *cellKind = nullptr;
  double tableCentre[3] = {0.0, 0.0, 0.0};
  double tableHalfExtent = 0.0;
  double tableCentreSize = 0.0;
  // Makes the flat copy from the built cells; frees it.
  void MakeCellTable();
  void FreeCellTable();
  // The pre-test frame of this node's table, from its box.
  void SetTableFrame();

  // An uncut cell's record, made right after its cluster tree while that is
  // still in the cache (its nodes and pre-test blocks are this cell's own
  // allocation); tableOwner is the cut node whose table will hold it.
  const KvCSEADS *tableOwner = nullptr;
  KvCSEADSCell part{};
  bool partMade = false;
  bool partFailed = false;
  // Whether all the cells an axis the box is flat along frees go to the
  // other axes (see KvGridAccel::Shape), or only the square root of them;
  // read by this grid's own build only.  A mesh's grid, one level deep,
  // keeps the rest: a flat sheet of n triangles in r^1.5 cells a side
  // (r^3 about n / 4) lists each triangle in about three cells, in r^1.25
  // a side in about one and a half, with about 25 to a cell.
  bool flatAxisFreesCells = true;
  void MakeCellPart(const KvCSEADS &table);
  void FreeCellPart();

  // The elements of a root table as one set, for rays answered without the
  // walk (WholeNearest in accel/whole_set_impl.h).  Made after a root build
  // when the table holds at most 64 elements, each of which reports first
  // hits (KvObject::FirstHitFields), and every occupied cell is an element
  // node or tree with pre-test boxes; count is 0 otherwise.  For element i
  // and table record k, paths[k * count + i] is the index in routes of what
  // the walk's cell k does before it asks the element (-1 when the cell
  // does not hold it).  The route's steps, from steps[first]: the box tests
  // that gate it (box set), then from steps[elements] the elements asked
  // before it on the same record whose hits write a field that its own hit
  // does not (element set), up to an entry with neither; lo and hi bound
  // the box where all its gates overlap (empty when they do not).
  struct WholeStep {
    const float *box;  // lower corner, the upper corner follows it
    int element;
  };
  struct WholeRoute {
    float lo[3];
    float hi[3];
    int first;
    int elements;
  };
  struct WholeSet {
    int count = 0;
    KvObject **objects = nullptr;
    float *blocks = nullptr;  // pre-test blocks: each element's box in every cell, joined
    float *groups = nullptr;  // pre-test blocks of the blocks' joined boxes (after blocks)
    int *paths = nullptr;
    WholeRoute *routes = nullptr;
    WholeStep *steps = nullptr;
    // The ray's last hit (which the walk never asks) found without a
    // search: each element sits in one of two slots, slot SkipIndex(a, 0)
    // of the first half or SkipIndex(a, 1) of the second (a its address),
    // with its bit; empty slots hold a null element and no bit.  skipSlots
    // is null when the elements could not be placed.
    struct SkipSlot {
      const void *element;
      unsigned long long bit;
    };
    static const int kSkipSlots = 128;  // in each half
    SkipSlot *skipSlots = nullptr;
    unsigned long long skipKeys[2] = {0, 0};
    // Elements that are whole balls in world space (spheres moved and
    // scaled the same along every axis, or not at all): bit i of ballMask
    // set when balls[i] holds element i's ball, shrunk by a margin, and the
    // range of |d|^2 of the rays it answers for.  A ray whose points at 0
    // and at the bound both lie in it meets no surface point of the sphere
    // in between, and the element is not asked (see WholeBallHolds).
    struct Ball {
      double centre[3];
      double radius2;
      double aLo, aHi;
    };
    Ball *balls = nullptr;
    unsigned long long ballMask = 0;
    // Points that many rays leave from (a point light's position), each
    // with, for every cell of two kPointLattice^3 lattices, the elements
    // whose pre-test boxes a ray from the point that ends in the cell could
    // pass (see KvCSEADS::WorkOutPointMask).  A point is taken in on its
    // first ray, up to kPoints of them; its masks are worked out as its
    // rays reach their cells.  The first lattice covers the boxes of the
    // elements of common size (a floor or a sky round the scene would make
    // its cells too large to leave anything out), the second the table's
    // box.
    static constexpr int kPoints = 8;
    static constexpr int kPointLattice = 16;
    static constexpr int kPointCells = kPointLattice * kPointLattice * kPointLattice;
    // For a sphere of the set and a point: the point less the sphere's
    // centre, its square, and the square of the radius and clearance that
    // a ray from the point must keep from the centre (see WholeClearOf).
    struct PointClear {
      double from[3], from2, reach2;
    };
    struct Point {
      double at[3];   // the point, bit for bit
      double margin;  // kept by the masks from every box
      unsigned long long *masks;  // 2 * kPointCells entries
      unsigned long long *known;  // bit per cell: its mask is worked out
      // The spheres a ray from the point may keep clear of (bit i for
      // element i), with clears[i] for each.
      unsigned long long clearMask;
      PointClear *clears;
    };
    // Spheres whose test a ray from a point need not run when the ray keeps
    // clear of them (see KvCSEADS::MakeWholeClears): bit i of clearMask set
    // when clears[i] holds element i's world centre and radius, the part of
    // the clearance its own size sets, and its radius less two millionths
    // of its centre's distance from the origin.
    struct Clear {
      double centre[3];
      double radius, margin, slack;
    };
    Clear *clears = nullptr;
    unsigned long long clearMask = 0;
    Point points[kPoints];
    int pointCount = 0;
    bool pointsRefused = false;  // the set takes no point at all
    bool latticeMade = false;
    // The two lattices, [0] over the common elements and [1] over the
    // table's box for rays that end outside the first (a point's cells of
    // lattice k are numbered from k * kPointCells): each one's lower corner
    // in the world, its cell size and the inverse of that per axis.
    double latticeLo[2][3] = {}, latticeCell[2][3] = {}, latticeInverse[2][3] = {};
    // The largest finite coordinate of any pre-test box (relative to the
    // table's centre).
    double boxReach = 0.0;
    int SkipIndex(const void *address, int half) const {
      return half * kSkipSlots + (int)(((uintptr_t)address * skipKeys[half]) >> 57);
    }
  } whole;
  void MakeWholeSet();
  // For a caller that bounds which rays can meet any element: whether
  // Intersect asks every ray of the root first through the whole set (a
  // root table with one), and element i's pre-test box there (its boxes of
  // every cell joined, relative to tableCentre), as the set's pre-test
  // reads it.  An element whose box could not be used has an infinite one.
  bool AnswersFromWholeSet() const { return cells && cellIndex && whole.count > 0; }
  void WholeBox(int i, float lo[3], float hi[3]) const;
  // Whether element i of the whole set is a sphere whose inverse transform
  // is absent or diagonal with one scale in size on every axis: then its
  // world-space centre, its own radius and that scale (its world radius is
  // radius / scale).  Its test takes a ray into its space as o = s p + t,
  // d = s v, and rejects every line whose discriminant comes out negative.
  bool WholeSphere(int i, double centre[3], double &radius, double &scale) const;
  void MakeSkipSlots();
  void MakeWholeBalls();
  // Lays out the points' lattices; false when the set's boxes give none.
  bool MakePointLattice();
  void MakeWholeClears();
  // The whole set's entry for rays leaving from `at`: found, or taken in
  // when there is room; null when the set takes no more points or none
  // from there (too far from the table for the pre-test).
  const WholeSet::Point *PointOf(const KvVector3 &at);
  // The elements a ray from point p that ends in lattice cell `cell` can
  // pass the pre-test of, worked out on first use.
  unsigned long long PointMask(const WholeSet::Point &p, int cell) {
    if (p.known[cell >> 6] >> (cell & 63) & 1)
      return p.masks[cell];
    return WorkOutPointMask(p, cell);
  }
  unsigned long long WorkOutPointMask(const WholeSet::Point &p, int cell);
  // Makes the cell's mask hold every element, which no ray from p that
  // ends there is told a miss by.
  void GiveUpPointCell(const WholeSet::Point &p, int cell) { p.masks[cell] = ~0ULL; }
  void FreeWholeSet();

  ~KvCSEADS() {
    FreeCellTable();
    FreeCellPart();
  }
};
