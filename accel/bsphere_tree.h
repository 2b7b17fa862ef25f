// A binary tree of bounding spheres over sphere records.  The tree has no
// query operation: its users (the blob) walk the nodes through the public
// fields.  A record whose centre lies on a node's splitting plane is copied
// into both subtrees, so one id can occur in more than one leaf.
#pragma once

#include "foundation/vector.h"

class KvBulkPool;

struct KvBSphereNode {
  KvVector3 center;
  double radius = 0.0;
  // Kept for the caller; the tree copies it unchanged.
  double squaredRadius = 0.0;
  long id = 0;
};

class KvBSphereTree {
 public:
  KvBSphereTree() = default;
  ~KvBSphereTree();
  KvBSphereTree(const KvBSphereTree &) = delete;
  KvBSphereTree &operator=(const KvBSphereTree &) = delete;

  // Builds this freshly constructed node over n records; a node of fewer
  // than maxLeaf records, or one no plane splits, is a leaf.
  void Build(long maxLeaf, long n, KvBSphereNode **records);
  // The same over a contiguous array; the tree keeps copies.
  void Build(long maxLeaf, long n, KvBSphereNode *records);

  unsigned char isLeaf = 1;
  long count = 0;
  KvBSphereTree *left = nullptr;
  KvBSphereTree *right = nullptr;
  KvBSphereNode *nodes = nullptr;
  KvVector3 center;
  double radius = 0.0;
  double squaredRadius = 0.0;

 private:
  struct Builder;
  // The nodes below a root and their records are in the root's pool.
  unsigned char pooledChildren_ = 0;
  KvBulkPool *pool_ = nullptr;
};
