// Incremental image nodes: the change marks, output recombination and the
// order of the four passes.
#include "foundation/image_nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

// Output = shading + radiosity + sum of the inputs.
class Node : public KvIRNode {
 public:
  std::string name;
  int grow = 0;  // children to create when stepped
  explicit Node(std::string n, int level_ = 0) : name(std::move(n)) { level = level_; }
  void ComputeShading(KvVector3 *s, int, double p) override {
    calls.push_back("shading " + name);
    *s = KvVector3(p, 0, 0);
  }
  void ComputeRadiosity(KvVector3 *r, int, double) override {
    calls.push_back("radiosity " + name);
    *r = KvVector3(0, 1, 0);
  }
  void ComputeRayTracing(int *count, KvIRNode ***, KvIRLink ***, int l, double) override;
  void ComputeOutput(KvVector3 *s, KvVector3 *r, KvVector3 *in, KvVector3 *out,
                     KvVector3 *) override {
    calls.push_back("output " + name);
    *out = *s + *r;
    for (int i = 0; i < childCount; ++i)
      *out = *out + in[i];
  }
};

class Copy : public KvIRLink {
 public:
  void Transfer(KvVector3 *out, KvVector3 *in) override { *in = *out; }
};

void Node::ComputeRayTracing(int *count, KvIRNode ***children, KvIRLink ***, int l, double) {
  calls.push_back("trace " + name + " " + std::to_string(l));
  if (grow) {
    SetChildCount(grow);
    for (int i = 0; i < grow; ++i) {
      Node *c = new Node(name + std::to_string(i), l + 1);
      c->parameter = 1.0;
      SetChild(i, c, new Copy);
    }
    grow = 0;
  }
  EXPECT_EQ(*count, childCount);
  EXPECT_EQ(*children, this->children);
}

Node *AddChild(Node *parent, Node *child) {
  int i = parent->childCount;
  parent->SetChildCount(i + 1);
  parent->SetChild(i, child, new Copy);
  return child;
}

TEST(ImageNodes, LevelZeroPassSteppingAndMarks) {
  KvIRImage image(1, 1);
  Node *root = new Node("r", 0);
  Node *a = AddChild(root, new Node("a", 5));
  Node *b = AddChild(root, new Node("b", 5));
  a->parameter = 2.0;
  b->parameter = 3.0;
  image.SetNode(0, 0, root);
  calls.clear();
  IRComputeRayTracing(image);
  // Pass 0 steps the root; pass 1 steps nothing and ends the passes.
  EXPECT_EQ(calls, (std::vector<std::string>{"trace r 0", "shading a", "output a", "shading b",
                                             "output b"}));
  EXPECT_EQ(root->state, KvIRNode::kRayTracing);
  EXPECT_EQ(a->state, KvIRNode::kUpToDate);
  EXPECT_EQ(b->state, KvIRNode::kUpToDate);
  EXPECT_EQ(root->inputs[0].x, 2.0);
  EXPECT_EQ(root->inputs[1].x, 3.0);
  calls.clear();
  root->UpdateOutput();  // state 2: recombines from the inputs it holds
  EXPECT_EQ(calls, (std::vector<std::string>{"output r"}));
  EXPECT_EQ(root->output.x, 5.0);
  // State 0 calls nothing, even with a changed child.
  a->state = KvIRNode::kShading;
  calls.clear();
  root->UpdateOutput();
  EXPECT_TRUE(calls.empty());
}

TEST(ImageNodes, ChangedOnADeepLeafMarksEveryAncestorAndUpdateRecombinesOnlyThatPath) {
  Node root("r");
  Node *a = AddChild(&root, new Node("a"));
  Node *b = AddChild(&root, new Node("b"));
  Node *leaf = AddChild(AddChild(a, new Node("a0")), new Node("a00"));
  leaf->parameter = 4.0;
  leaf->ComputeShading(&leaf->shading, 0, 4.0);
  leaf->Changed(KvIRNode::kShading);
  EXPECT_EQ(leaf->parent->state, KvIRNode::kBelow);
  EXPECT_EQ(a->state, KvIRNode::kBelow);
  EXPECT_EQ(root.state, KvIRNode::kBelow);
  EXPECT_EQ(b->state, KvIRNode::kUpToDate);
  calls.clear();
  root.UpdateOutput();
  EXPECT_EQ(calls, (std::vector<std::string>{"output a00", "output a0", "output a", "output r"}));
  EXPECT_EQ(root.output.x, 4.0);
}

TEST(ImageNodes, DeeperLevelsAreSteppedInLaterPasses) {
  KvIRImage image(2, 1);
  Node *root = new Node("r", 0);
  Node *c = AddChild(root, new Node("c", 1));
  AddChild(c, new Node("g", 2));
  Node *grower = new Node("x", 0);
  grower->grow = 2;  // makes two level-1 children when stepped
  image.SetNode(0, 0, root);
  image.SetNode(1, 0, grower);
  calls.clear();
  IRComputeRayTracing(image);
  std::vector<std::string> traces;
  for (const std::string &s : calls)
    if (s.rfind("trace", 0) == 0)
      traces.push_back(s);
  EXPECT_EQ(traces, (std::vector<std::string>{"trace r 0", "trace x 0", "trace c 1", "trace x0 1",
                                              "trace x1 1", "trace g 2"}));
  EXPECT_EQ(grower->childCount, 2);
  EXPECT_EQ(grower->children[1]->parent, grower);
}

TEST(ImageNodes, RadiosityAndShadingPassesAndEmptyImages) {
  KvIRImage image(1, 1);
  Node *root = new Node("r");
  AddChild(AddChild(root, new Node("a")), new Node("a0"));
  AddChild(root, new Node("b"));
  image.SetNode(0, 0, root);
  calls.clear();
  IRComputeRadiosity(image);
  EXPECT_EQ(calls, (std::vector<std::string>{"radiosity a0", "radiosity a", "radiosity b",
                                             "radiosity r"}));
  EXPECT_EQ(root->state, KvIRNode::kRadiosity);
  calls.clear();
  IRComputeShading(image);  // roots only
  IRComputeInterior(image);
  EXPECT_EQ(calls, (std::vector<std::string>{"shading r"}));
  EXPECT_EQ(root->state, KvIRNode::kShading);
  // Images without cells: every pass visits nothing.
  for (auto wh : {std::pair<int, int>{0, 3}, {3, 0}}) {
    KvIRImage empty((unsigned short)wh.first, (unsigned short)wh.second);
    calls.clear();
    IRComputeShading(empty);
    IRComputeRadiosity(empty);
    IRComputeRayTracing(empty);
    IRComputeInterior(empty);
    EXPECT_TRUE(calls.empty());
  }
}

}  // namespace
