// Incremental image nodes: a grid of node trees, one tree per cell, whose
// nodes hold partial results (shading, radiosity and an output combined
// from the children's outputs) and remember whether they changed since the
// output was last combined.  Four passes run one computation over the whole
// grid; UpdateOutput recombines only what changed.  The computations are the
// virtual operations of the client's node classes.
#ifndef VADODURIV_FOUNDATION_IMAGE_NODES_H
#define VADODURIV_FOUNDATION_IMAGE_NODES_H

#include "foundation/vector.h"

// Carries a child's output into its parent's input for that child.
class KvIRLink {
 public:
  virtual ~KvIRLink();
  virtual void Transfer(KvVector3 *output, KvVector3 *input) = 0;
};

class KvIRNode {
 public:
  // Node states.
  enum : unsigned char {
    kUpToDate = 0,
    kShading = 1,     // shading recomputed
    kRayTracing = 2,  // stepped by a ray-tracing pass
    kRadiosity = 3,   // radiosity recomputed
    kBelow = 5        // some node below it changed
  };

  KvIRNode *parent = nullptr;
  int level = 0;  // the ray-tracing pass in which the node is stepped
  double parameter = 0.0;
  KvVector3 shading;
  KvVector3 radiosity;
  int childCount = 0;
  KvIRNode **children = nullptr;  // owned, as are the links
  KvIRLink **links = nullptr;     // link i belongs to child i
  KvVector3 *inputs = nullptr;    // input i receives what link i passes on
  KvVector3 output;
  KvVector3 extra;
  unsigned char state = kUpToDate;

  KvIRNode() = default;
  // Deletes the children and links with everything below them.
  virtual ~KvIRNode();
  KvIRNode(const KvIRNode &) = delete;
  KvIRNode &operator=(const KvIRNode &) = delete;

  virtual void ComputeShading(KvVector3 *shading, int level, double parameter) = 0;
  virtual void ComputeRadiosity(KvVector3 *radiosity, int level, double parameter) = 0;
  // May change the number of children, and the children and links in their
  // arrays; to have more children it calls SetChildCount, which replaces
  // the arrays (count, children and links then hold the new ones).
  virtual void ComputeRayTracing(int *count, KvIRNode ***children, KvIRLink ***links, int level,
                                 double parameter) = 0;
  virtual void ComputeOutput(KvVector3 *shading, KvVector3 *radiosity, KvVector3 *inputs,
                             KvVector3 *output, KvVector3 *extra) = 0;

  // Resizes the child, link and input arrays to n, keeping the first
  // entries; removed children and links are deleted, new slots are empty.
  void SetChildCount(int n);
  // Puts a child and its link (both owned from now on) into slot i.
  void SetChild(int i, KvIRNode *child, KvIRLink *link);

  // Sets the state and marks every ancestor kBelow.
  void Changed(unsigned char newState);
  // Recombines the output when the state is not kUpToDate.
  void UpdateOutput();

 private:
  friend int KvIRStep(KvIRNode *node, int pass);
  int capacity_ = 0;  // slots in the three arrays
  void Adopt();
};

// A grid of node trees, row by row: cell (c, r) is nodes[r * width + c].
class KvIRImage {
 public:
  unsigned short width = 0;
  unsigned short height = 0;
  KvIRNode **nodes = nullptr;  // the roots, owned

  KvIRImage() = default;
  KvIRImage(unsigned short width, unsigned short height);
  ~KvIRImage();
  KvIRImage(const KvIRImage &) = delete;
  KvIRImage &operator=(const KvIRImage &) = delete;

  // Puts a root (owned from now on) into a cell; a cell outside is ignored.
  void SetNode(int column, int row, KvIRNode *root);
};

// Shading of every root, then marks it.
void IRComputeShading(KvIRImage &image);
// Radiosity of every node, children first.
void IRComputeRadiosity(KvIRImage &image);
// Ray-tracing passes 0, 1, ... until a pass steps no node (at most 10).
void IRComputeRayTracing(KvIRImage &image);
// Visits every node, children first, with no effect.
void IRComputeInterior(KvIRImage &image);

#endif
