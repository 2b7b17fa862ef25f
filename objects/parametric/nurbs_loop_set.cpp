// Trimming loop set: the containment tree of its loops, the orientation
// check of "oriented" sets, the two point rules, and the "nurbs-loop-set"
// factory.
#include "objects/parametric/nurbs_loop_set.h"

#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kInitLocation = "KvNURBSLoopSet::Init()";

// The geometric inside, whichever side the loop keeps.
bool Inside(const KvNURBSLoop *loop, double u, double v) {
  return (loop->IsContaining(u, v) != 0) == (loop->GetOrientation() == 0);
}

}  // namespace

void NUTree::Unlink() {
  if (prev)
    prev->next = next;
  else if (parent)
    parent->child = next;
  if (next)
    next->prev = prev;
  prev = next = parent = nullptr;
}

void NUTree::AddChild(NUTree *node) {
  node->Unlink();
  node->parent = this;
  node->next = child;
  if (child)
    child->prev = node;
  child = node;
}

void NUTree::AddNext(NUTree *node) {
  node->Unlink();
  node->parent = parent;
  node->prev = this;
  node->next = next;
  if (next)
    next->prev = node;
  next = node;
}

KvNURBSLoopSet::KvNURBSLoopSet(KvScene *scene_) : KvTrimmer(scene_), loops(10) {}

KvNURBSLoopSet::~KvNURBSLoopSet() {}

void KvNURBSLoopSet::AddLoop(KvNURBSLoop *loop) {
  if (loop)
    loops.Add(loop);
}

unsigned char KvNURBSLoopSet::HasBoundingBox() const { return 0; }

void KvNURBSLoopSet::Init() {
  tree = nullptr;
  nodes.clear();
  if (loops.GetSize() == 0)
    return;
  for (long k = 0; k < loops.GetSize(); ++k)
    loops[k]->Init();
  // A loop without curves keeps every point and bounds nothing: it takes
  // no place in the tree.
  std::vector<KvNURBSLoop *> used;
  for (long k = 0; k < loops.GetSize(); ++k)
    if (loops[k]->GetGrid())
      used.push_back(loops[k]);
  for (size_t i = 0; i < used.size(); ++i)
    for (size_t j = i + 1; j < used.size(); ++j)
      if (used[i]->Intersect(used[j])) {
        KvReportError("intersecting loops", kInitLocation, 1);
        return;
      }
  if (used.empty())
    return;

  nodes.assign(used.size() + 1, NUTree());
  NUTree *root = &nodes[0];
  nodes[1].loop = used[0];
  root->AddChild(&nodes[1]);
  for (size_t l = 1; l < used.size(); ++l) {
    KvNURBSLoop *L = used[l];
    NUTree *n = &nodes[l + 1];
    n->loop = L;
    // Top-level loops inside L go under it, and L becomes top-level.
    bool received = false;
    for (NUTree *c = root->child, *after; c; c = after) {
      after = c->next;
      if (c->loop->IsContainedInto(L)) {
        n->AddChild(c);
        received = true;
      }
    }
    if (received) {
      root->AddChild(n);
      continue;
    }
    // Otherwise walk down to the innermost loop that contains L.
    NUTree *level = root;
    for (;;) {
      NUTree *c = level->child;
      while (c && !L->IsContainedInto(c->loop))
        c = c->next;
      if (!c) {
        NUTree *last = level->child;
        while (last && last->next)
          last = last->next;
        if (last)
          last->AddNext(n);
        else
          level->AddChild(n);
        break;
      }
      if (!c->child) {
        c->AddChild(n);
        break;
      }
      for (NUTree *x = c->child, *after; x; x = after) {
        after = x->next;
        if (x->loop->IsContainedInto(L)) {
          n->AddChild(x);
          received = true;
        }
      }
      if (received) {
        c->AddChild(n);
        break;
      }
      level = c;
    }
  }
  tree = root;
  if (type == 0)
    CheckLoopsCoherence(root->child);
}

void KvNURBSLoopSet::CheckLoopsCoherence(NUTree *first) {
  const long o = first->loop->GetOrientation();
  for (NUTree *s = first; s; s = s->next) {
    if (s->loop->GetOrientation() != o) {
      KvReportError("incoherent loops orientation", kInitLocation, 1);
      return;
    }
    if (s->child) {
      if (s->child->loop->GetOrientation() == o) {
        KvReportError("incoherent loops orientation", kInitLocation, 1);
        return;
      }
      CheckLoopsCoherence(s->child);
    }
  }
}

long KvNURBSLoopSet::IsContaining(double u, double v) const {
  // A set without loops keeps every point.
  if (!tree || !tree->child)
    return 1;
  const NUTree *node = tree->child;
  if (type == 0) {
    for (;;) {
      if (Inside(node->loop, u, v)) {
        if (!node->child)
          return node->loop->GetOrientation() == 0 ? 1 : 0;
        node = node->child;
      } else {
        if (!node->next)
          return node->loop->GetOrientation() == 1 ? 1 : 0;
        node = node->next;
      }
    }
  }
  long parity = 0;
  while (node) {
    if (Inside(node->loop, u, v)) {
      parity ^= 1;
      node = node->child;
    } else {
      node = node->next;
    }
  }
  return parity;
}

KvTrimmer *KvNURBSLoopSetFactory::Create(const KvArgList &args) {
  KvObjectArgs walk(scene, args, "KvNURBSLoopSetFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvNURBSLoopSet *set = new KvNURBSLoopSet(scene);
  long loopCount = 0;

  // The loop of handle h, given at position k of its "loops" parameter.
  auto add = [&](long h, long k) {
    if (!scene || h < 0 || h >= scene->GetTrimmerCount()) {
      walk.Report(KvFormatMessage("bad trimmer handle %ld for \"loops\" parameter", h));
      return;
    }
    const char *type = scene->GetTrimmerType(h);
    if (!type || std::strcmp(type, "nurbs-loop") != 0) {
      walk.Report(KvFormatMessage("wrong type \"%s\" for loop %ld: should be \"nurbs-loop\"\n",
                                  type ? type : "", k));
      return;
    }
    set->AddLoop(static_cast<KvNURBSLoop *>(scene->GetTrimmer(h)));
  };

  walk.Walk([&](const char *name, long i) -> long {
    const long kind = i + 1 < walk.Size() ? walk.Kind(i + 1) : long(KV_ARG_NONE);
    if (KvParameterIs(name, "loops")) {
      if (kind == KV_ARG_INT_ARRAY) {
        const KvArgType &value = walk.Get(i + 1);
        const long *handles = value.GetIntArray();
        loopCount = value.GetArraySize();
        for (long k = 0; k < loopCount; ++k)
          add(handles[k], k);
        return i + 2;
      }
      if (kind == KV_ARG_INT) {
        long j = i + 1;
        for (; j < walk.Size() && walk.Kind(j) == KV_ARG_INT; ++j)
          add(walk.Get(j).GetInt(), j - i - 1);
        loopCount = j - i - 1;
        return j;
      }
      walk.Report("wrong type for \"loops\" parameter");
      return i + 1;
    }
    if (KvParameterIs(name, "type")) {
      if (kind == KV_ARG_STRING) {
        const char *text = walk.Get(i + 1).GetString();
        if (text && std::strcmp(text, "oriented") == 0)
          set->SetType(0);
        else if (text && std::strcmp(text, "nested") == 0)
          set->SetType(1);
        else
          walk.Report("unknown type");
        return i + 2;
      }
      if (kind == KV_ARG_INT) {
        set->SetType(walk.Get(i + 1).GetInt());
        return i + 2;
      }
      walk.Report("wrong type for \"type\" parameter");
      return i + 1;
    }
    return -1;
  });
  if (loopCount == 0)
    walk.Report("zero dimensional field");
  return set;
}

KV_FACTORY_MAKER(KvNURBSLoopSetFactory, KvTrimmerFactory)
