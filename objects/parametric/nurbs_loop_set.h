// KvNURBSLoopSet, the trimmer "nurbs-loop-set": trimming loops created
// beforehand, combined into one region with holes and islands.  Init refuses
// loops that cross each other and hangs every loop under the innermost loop
// that contains it.  "oriented" (type 0): the innermost loop containing a
// point decides; "nested" (any other type): a point inside an odd number of
// loops is kept.
//
// Parameters: "loops" (int array of trimmer handles, or ints in a row),
// "type" ("oriented", "nested" or an int).
#pragma once

#include <vector>

#include "foundation/arrays.h"
#include "objects/parametric/nurbs_loop.h"
#include "objects/parametric/trimmer.h"

// One node of the containment tree; the root has no loop.
struct NUTree {
  NUTree *prev = nullptr;
  NUTree *next = nullptr;
  NUTree *child = nullptr;
  NUTree *parent = nullptr;
  KvNURBSLoop *loop = nullptr;

  // Takes node out of its list and makes it this node's first child.
  void AddChild(NUTree *node);
  // Takes node out of its list and puts it right after this node.
  void AddNext(NUTree *node);
  // Takes this node out of the list it is in.
  void Unlink();
};

class KvNURBSLoopSet : public KvTrimmer {
 public:
  explicit KvNURBSLoopSet(KvScene *scene);
  ~KvNURBSLoopSet() override;

  void Init() override;
  // False: a surface keeps its whole region.
  unsigned char HasBoundingBox() const override;
  long IsContaining(double u, double v) const override;

  void AddLoop(KvNURBSLoop *loop);
  void SetType(long t) { type = t; }
  long GetType() const { return type; }
  long GetLoopCount() const { return loops.GetSize(); }
  // The root of the tree of the last Init, or null.
  const NUTree *GetTree() const { return tree; }

 private:
  // Reports loops of one sibling list (and below) that run against the rule.
  void CheckLoopsCoherence(NUTree *first);

  long type = 0;
  KvPointerArray<KvNURBSLoop *> loops;
  NUTree *tree = nullptr;
  std::vector<NUTree> nodes;
};

class KvNURBSLoopSetFactory : public KvTrimmerFactory {
 public:
  explicit KvNURBSLoopSetFactory(KvScene *scene) : KvTrimmerFactory(scene) {}
  KvTrimmer *Create(const KvArgList &args) override;
};
