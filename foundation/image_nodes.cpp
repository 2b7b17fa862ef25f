// Incremental image nodes: change bookkeeping and the four passes.
#include "foundation/image_nodes.h"

KvIRLink::~KvIRLink() {}

KvIRNode::~KvIRNode() {
  for (int i = 0; i < capacity_; i++) {
    delete children[i];
    delete links[i];
  }
  delete[] children;
  delete[] links;
  delete[] inputs;
}

void KvIRNode::SetChildCount(int n) {
  if (n < 0)
    n = 0;
  KvIRNode **c = n ? new KvIRNode *[n]() : nullptr;
  KvIRLink **l = n ? new KvIRLink *[n]() : nullptr;
  KvVector3 *in = n ? new KvVector3[n] : nullptr;
  for (int i = 0; i < capacity_; i++) {
    if (i < n) {
      c[i] = children[i];
      l[i] = links[i];
      in[i] = inputs[i];
    } else {
      delete children[i];
      delete links[i];
    }
  }
  delete[] children;
  delete[] links;
  delete[] inputs;
  children = c;
  links = l;
  inputs = in;
  childCount = capacity_ = n;
}

void KvIRNode::SetChild(int i, KvIRNode *child, KvIRLink *link) {
  if (i < 0 || i >= childCount)
    return;
  if (children[i] != child)
    delete children[i];
  if (links[i] != link)
    delete links[i];
  children[i] = child;
  links[i] = link;
  if (child)
    child->parent = this;
}

void KvIRNode::Adopt() {
  // The count may have been changed through its pointer: bring the arrays
  // to it (a count above the arrays gets empty slots).
  if (childCount != capacity_) {
    int n = childCount;
    childCount = capacity_;
    SetChildCount(n);
  }
  for (int i = 0; i < childCount; i++)
    if (children[i])
      children[i]->parent = this;
}

void KvIRNode::Changed(unsigned char newState) {
  state = newState;
  for (KvIRNode *p = parent; p; p = p->parent)
    p->state = kBelow;
}

void KvIRNode::UpdateOutput() {
  if (state == kUpToDate)
    return;
  if (state == kBelow) {
    for (int i = 0; i < childCount; i++) {
      KvIRNode *c = children[i];
      if (!c || c->state == kUpToDate)
        continue;
      c->UpdateOutput();
      if (links[i])
        links[i]->Transfer(&c->output, &inputs[i]);
    }
  }
  state = kUpToDate;
  ComputeOutput(&shading, &radiosity, inputs, &output, &extra);
}

// The step of a node in ray-tracing pass `pass`; returns the number of
// nodes stepped at any depth.
int KvIRStep(KvIRNode *n, int pass) {
  if (n->level != pass) {
    int stepped = 0;
    for (int i = 0; i < n->childCount; i++)
      if (n->children[i])
        stepped += KvIRStep(n->children[i], pass);
    return stepped;
  }
  n->ComputeRayTracing(&n->childCount, &n->children, &n->links, n->level, n->parameter);
  n->Adopt();
  for (int i = 0; i < n->childCount; i++) {
    KvIRNode *c = n->children[i];
    if (!c)
      continue;
    c->ComputeShading(&c->shading, c->level, c->parameter);
    c->Changed(KvIRNode::kShading);
    c->UpdateOutput();
    if (n->links[i])
      n->links[i]->Transfer(&c->output, &n->inputs[i]);
  }
  n->Changed(KvIRNode::kRayTracing);
  return 1;
}

KvIRImage::KvIRImage(unsigned short width_, unsigned short height_)
    : width(width_), height(height_) {
  long n = long(width) * height;
  nodes = n ? new KvIRNode *[n]() : nullptr;
}

KvIRImage::~KvIRImage() {
  long n = long(width) * height;
  for (long i = 0; nodes && i < n; i++)
    delete nodes[i];
  delete[] nodes;
}

void KvIRImage::SetNode(int column, int row, KvIRNode *root) {
  if (!nodes || column < 0 || column >= width || row < 0 || row >= height)
    return;
  KvIRNode *&cell = nodes[long(row) * width + column];
  if (cell != root)
    delete cell;
  cell = root;
  if (root)
    root->parent = nullptr;
}

namespace {

template <class F>
void EachRoot(KvIRImage &image, F &&f) {
  if (!image.nodes)
    return;
  for (long r = 0; r < image.height; r++)
    for (long c = 0; c < image.width; c++)
      if (KvIRNode *n = image.nodes[r * image.width + c])
        f(n);
}

// Children first (in array order), then the node.
template <class F>
void PostOrder(KvIRNode *n, F &f) {
  for (int i = 0; i < n->childCount; i++)
    if (n->children[i])
      PostOrder(n->children[i], f);
  f(n);
}

}  // namespace

void IRComputeShading(KvIRImage &image) {
  EachRoot(image, [](KvIRNode *n) {
    n->ComputeShading(&n->shading, n->level, n->parameter);
    n->Changed(KvIRNode::kShading);
  });
}

void IRComputeRadiosity(KvIRImage &image) {
  auto visit = [](KvIRNode *n) {
    n->ComputeRadiosity(&n->radiosity, n->level, n->parameter);
    n->Changed(KvIRNode::kRadiosity);
  };
  EachRoot(image, [&](KvIRNode *n) { PostOrder(n, visit); });
}

void IRComputeRayTracing(KvIRImage &image) {
  for (int pass = 0; pass < 10; pass++) {
    int stepped = 0;
    EachRoot(image, [&](KvIRNode *n) { stepped += KvIRStep(n, pass); });
    if (stepped == 0)
      break;
  }
}

void IRComputeInterior(KvIRImage &image) {
  auto visit = [](KvIRNode *) {};
  EachRoot(image, [&](KvIRNode *n) { PostOrder(n, visit); });
}
