// The scene-object accelerator: instantiation of the shared grid and cluster
// code over KvObject, and the top-level build.
#include "accel/cseads.h"

#include "accel/accel_impl.h"
#include "accel/ray_boxes.h"
#include "scene/object.h"

#include <cmath>
#include <cstdlib>
#include <vector>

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

void KvCSEADS::FreeCellTable() {
  std::free(cellIndex);
  std::free(cellTable);
  std::free(cellObjects);
  std::free(cellNodes);
  std::free(cellBoxes);
  cellIndex = nullptr;
  cellTable = nullptr;
  cellObjects = nullptr;
  cellNodes = nullptr;
  cellBoxes = nullptr;
}

namespace {

// Sizes of a cell's cluster tree below its root: nodes, elements of its
// element nodes and their pre-test blocks.
void CountTree(const KvCSEADSLeaf &n, long &nodes, long &elements, long &blocks) {
  for (long i = 0; i < n.count; ++i) {
    const KvCSEADSLeaf *c = n.children[i];
    if (!c)
      continue;
    ++nodes;
    if (c->isLeaf) {
      elements += c->count;
      blocks += (c->count + 3) / 4;
    } else {
      CountTree(*c, nodes, elements, blocks);
    }
  }
}

// A pre-test box as a pair of corners; starts empty.
struct PreBox {
  float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
  float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  void Grow(const PreBox &b) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], b.lo[a]);
      hi[a] = std::fmax(hi[a], b.hi[a]);
    }
  }
};

// Fills the table's element, node and box arrays in walk order.
struct TableFill {
  KvCSEADS &g;
  bool preTest;
  double centreSize;
  long elements = 0, nodes = 0, blocks = 0;
  std::vector<PreBox> nodeBoxes;  // union boxes of the current tree's nodes

  // Copies an element node's elements and makes their pre-test boxes; the
  // union of those boxes goes to all.
  KvObject **Elements(const KvCSEADSLeaf &leaf, const float *&boxes, PreBox &all) {
    KvObject **at = g.cellObjects + elements;
    float *block = preTest ? g.cellBoxes + 24 * blocks : nullptr;
    for (long i = 0; i < leaf.count; ++i) {
      KvObject *e = leaf.objects[i];
      g.cellObjects[elements++] = e;
      if (!block)
        continue;
      KvVector3 lo(-HUGE_VAL, -HUGE_VAL, -HUGE_VAL), hi(HUGE_VAL, HUGE_VAL, HUGE_VAL);
      if (e)
        e->BoundingBox(lo, hi);
      float *b = block + 24 * (i / 4);
      const int lane = (int)(i % 4);
      kv_accel::PreTestStore(b, lane, lo, hi, g.tableCentre, g.tableHalfExtent, centreSize);
      PreBox one;
      for (int a = 0; a < 3; ++a) {
        one.lo[a] = b[8 * a + lane];
        one.hi[a] = b[8 * a + 4 + lane];
      }
      all.Grow(one);
    }
    if (block) {
      for (long i = leaf.count; i % 4; ++i)
        kv_accel::PreTestEmptyLane(block + 24 * (i / 4), (int)(i % 4));
      blocks += (leaf.count + 3) / 4;
    }
    boxes = block;
    return at;
  }

  // The tree below n, depth first; null children are left out.  Returns
  // the union of the element boxes below n.
  PreBox Tree(const KvCSEADSLeaf &n, long first) {
    PreBox all;
    for (long i = 0; i < n.count; ++i) {
      const KvCSEADSLeaf *c = n.children[i];
      if (!c)
        continue;
      const long k = nodes++;
      nodeBoxes.emplace_back();
      KvCSEADSNode &node = g.cellNodes[k];
      for (int a = 0; a < 3; ++a) {
        node.boxMin[a] = c->boxMin[a];
        node.boxMax[a] = c->boxMax[a];
      }
      node.objects = nullptr;
      node.boxes = nullptr;
      PreBox mine;
      if (c->isLeaf) {
        node.count = (int)c->count;
        node.objects = Elements(*c, node.boxes, mine);
      } else {
        node.count = -1;
        mine = Tree(*c, first);
      }
      g.cellNodes[k].next = (int)(nodes - first);
      nodeBoxes[k - first] = mine;
      all.Grow(mine);
    }
    return all;
  }

  // The pre-test blocks of the tree's nodes (made by Tree), or null.
  const float *NodeBlocks() {
    if (!preTest)
      return nullptr;
    float *block = g.cellBoxes + 24 * blocks;
    const long n = (long)nodeBoxes.size();
    for (long i = 0; i < (n + 3) / 4 * 4; ++i) {
      float *b = block + 24 * (i / 4);
      const int lane = (int)(i % 4);
      const PreBox box = i < n ? nodeBoxes[i] : PreBox();
      for (int a = 0; a < 3; ++a) {
        b[8 * a + lane] = box.lo[a];
        b[8 * a + 4 + lane] = box.hi[a];
      }
    }
    blocks += (n + 3) / 4;
    return block;
  }
};

}  // namespace

void KvCSEADS::MakeCellTable() {
  FreeCellTable();
  if (!cells)
    return;
  const long slots = resolution * planeSize;
  long used = 0, elements = 0, nodes = 0, blocks = 0;
  for (long s = 0; s < slots; ++s) {
    const KvCSEADS *c = cells[s];
    if (!c || (!c->cells && !c->leaf))
      continue;
    ++used;
    if (c->cells)
      continue;
    if (c->leaf->isLeaf) {
      elements += c->leaf->count;
      blocks += (c->leaf->count + 3) / 4;
    } else {
      long before = nodes;
      CountTree(*c->leaf, nodes, elements, blocks);
      blocks += (nodes - before + 3) / 4;
    }
  }
  // The walk falls back to the cells themselves when there is no room.
  if (used > 0x7fffffffL || nodes > 0x7fffffffL)
    return;
  double centreSize = 0.0;
  for (int a = 0; a < 3; ++a) {
    tableCentre[a] = (boxMin[a] + boxMax[a]) * 0.5;
    centreSize = std::fmax(centreSize, std::fabs(tableCentre[a]));
  }
  tableHalfExtent =
      0.5 * std::fmax(boxMax.x - boxMin.x, std::fmax(boxMax.y - boxMin.y, boxMax.z - boxMin.z));
  const bool preTest = kv_accel::PreTestGrid(tableHalfExtent, centreSize);
  cellIndex = static_cast<int *>(std::malloc(sizeof(int) * (size_t)slots));
  cellTable = static_cast<KvCSEADSCell *>(std::malloc(sizeof(KvCSEADSCell) * (size_t)(used + 1)));
  cellObjects = static_cast<KvObject **>(std::malloc(sizeof(KvObject *) * (size_t)(elements + 1)));
  cellNodes = static_cast<KvCSEADSNode *>(std::malloc(sizeof(KvCSEADSNode) * (size_t)(nodes + 1)));
  if (preTest)
    cellBoxes =
        static_cast<float *>(std::aligned_alloc(16, sizeof(float) * 24 * (size_t)(blocks + 1)));
  if (!cellIndex || !cellTable || !cellObjects || !cellNodes || (preTest && !cellBoxes)) {
    FreeCellTable();
    return;
  }
  TableFill fill{*this, preTest, centreSize};
  long k = 0;
  for (long s = 0; s < slots; ++s) {
    KvCSEADS *c = cells[s];
    if (!c || (!c->cells && !c->leaf)) {
      cellIndex[s] = -1;
      continue;
    }
    KvCSEADSCell &entry = cellTable[k];
    cellIndex[s] = (int)k++;
    entry.grid = c->cells ? c : nullptr;
    entry.count = 0;
    entry.nodes = 0;
    entry.objects = nullptr;
    entry.boxes = nullptr;
    entry.tree = nullptr;
    const KvCSEADSLeaf *leaf = c->cells ? nullptr : c->leaf;
    for (int a = 0; a < 3; ++a) {
      entry.boxMin[a] = leaf ? leaf->boxMin[a] : 0.0f;
      entry.boxMax[a] = leaf ? leaf->boxMax[a] : 0.0f;
    }
    if (!leaf)
      continue;
    if (leaf->isLeaf) {
      PreBox all;
      entry.count = (int)leaf->count;
      entry.objects = fill.Elements(*leaf, entry.boxes, all);
    } else {
      // Node indices of the cell's tree count from its first node.
      const long first = fill.nodes;
      fill.nodeBoxes.clear();
      fill.Tree(*leaf, first);
      entry.tree = cellNodes + first;
      entry.nodes = (int)(fill.nodes - first);
      entry.boxes = fill.NodeBlocks();
    }
  }
}

template class KvClusterTree<KvCSEADSTraits>;
template class KvGridAccel<KvCSEADSTraits>;
