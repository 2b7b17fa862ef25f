// Grid builds: resolution, cutting rules, cell membership, progress lines,
// rebuilds, memory accounting and the meta-object defaults.
#include "accel/cseads.h"
#include "accel/meta_cseads.h"
#include "test_shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace {

using Sphere = TestSphereOf<KvObject>;
using MetaSphere = TestSphereOf<KvMetaObject>;

template <class S>
struct Scene {
  std::vector<std::unique_ptr<S>> owned;
  KvPointerArray<
      typename std::conditional<std::is_same<S, Sphere>::value, KvObject, KvMetaObject>::type *>
      list{10};
  S *Add(double x, double y, double z, double r) {
    owned.emplace_back(new S(KvVector3(x, y, z), r));
    list.Add(owned.back().get());
    return owned.back().get();
  }
};

// Text form of a structure, to compare builds.
template <class L>
void Dump(const L *l, std::ostringstream &out) {
  out << "L" << (int)l->isLeaf << " " << l->count << " [" << l->boxMin[0] << " " << l->boxMin[1]
      << " " << l->boxMin[2] << " " << l->boxMax[0] << " " << l->boxMax[1] << " " << l->boxMax[2]
      << "](";
  for (long i = 0; i < l->count; ++i) {
    if (l->isLeaf)
      out << (const void *)l->objects[i] << " ";
    else
      Dump(l->children[i], out);
  }
  out << ")";
}
template <class G>
void Dump(const G *g, std::ostringstream &out, int) {
  out << "G" << g->resolution << " " << g->boxMin.x << " " << g->boxMax.z;
  if (g->cells) {
    for (long s = 0; s < g->resolution * g->planeSize; ++s) {
      out << "{";
      if (g->cells[s])
        Dump(g->cells[s], out, 0);
      out << "}";
    }
  }
  if (g->leaf)
    Dump(g->leaf, out);
}
template <class G>
std::string Text(const G &g) {
  std::ostringstream out;
  Dump(&g, out, 0);
  return out.str();
}

TEST(GridBuild, Resolution) {
  struct Case {
    long n, perCell, res;
  } cases[] = {{0, 5, 0},   {1, 5, 1},   {40, 5, 2}, {41, 5, 3}, {45, 5, 3},
               {135, 5, 3}, {136, 5, 4}, {6, 5, 2},  {300, 5, 4}};
  for (const Case &c : cases)
    EXPECT_EQ(KvGridResolution(c.n, c.perCell), c.res) << c.n << "/" << c.perCell;
}

TEST(GridBuild, SmallOrEmptyListsStayOneClusterAndPrintNothing) {
  struct Case {
    int n;
    long perCell, maxDepth;
  } cases[] = {{0, 5, 2}, {5, 5, 2}, {30, 5, 0}};
  for (const Case &c : cases) {
    Scene<Sphere> scene;
    for (int i = 0; i < c.n; ++i)
      scene.Add(i, i % 3, 0, 0.4);
    KvCSEADS accel;
    testing::internal::CaptureStderr();
    accel.Build(nullptr, scene.list, 3, c.perCell, c.maxDepth);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(accel.cells, nullptr);
    ASSERT_NE(accel.leaf, nullptr);
    KvPointerArray<KvObject *> all(100);
    accel.leaf->Enqueue(all);
    EXPECT_EQ(all.GetSize(), c.n);
    if (c.n == 0) {
      EXPECT_EQ(accel.leaf->boxMin[0], 1e10f);
      EXPECT_EQ(accel.leaf->boxMax[2], -1e10f);
    }
  }
}

TEST(GridBuild, RootBoxPaddingAndCellSizes) {
  // Six objects, 5 per cell: res 2 raised to the minimum 3.  All in z = 0:
  // the flat axis gets the 1e-6 pad and one cell, and the 27 cells go to
  // the other two axes, 5 each.
  Scene<Sphere> scene;
  for (int i = 0; i < 6; ++i)
    scene.Add(i * 10.0, (i % 2) * 10.0, 0.0, 0.0);
  KvCSEADS accel;
  testing::internal::CaptureStderr();
  accel.Build(nullptr, scene.list, 3, 5, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(accel.counts[0], 5);
  EXPECT_EQ(accel.counts[1], 5);
  EXPECT_EQ(accel.counts[2], 1);
  EXPECT_EQ(accel.resolution, 1);
  EXPECT_EQ(accel.planeSize, 25);
  EXPECT_EQ(accel.leaf, nullptr);
  EXPECT_DOUBLE_EQ(accel.boxMin.x, -50.0 * 1e-6);
  EXPECT_DOUBLE_EQ(accel.boxMax.x, 50.0 + 50.0 * 1e-6);
  EXPECT_DOUBLE_EQ(accel.boxMin.z, -1e-6);
  EXPECT_DOUBLE_EQ(accel.cellSize.z, 2e-6);
  EXPECT_DOUBLE_EQ(accel.cellSize.x, (50.0 + 100.0 * 1e-6) / 5.0);
  EXPECT_DOUBLE_EQ(accel.invCellSize.x, 1.0 / accel.cellSize.x);
}

TEST(GridBuild, ObjectsAreListedInEveryOverlappingCellOnly) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(0.0, 10.0), rad(0.05, 2.5);
  Scene<Sphere> scene;
  for (int i = 0; i < 60; ++i)
    scene.Add(u(rng), u(rng), u(rng), rad(rng));
  KvCSEADS accel;
  testing::internal::CaptureStderr();
  accel.Build(nullptr, scene.list, 3, 5, 1);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(accel.cells, nullptr);
  const long r = accel.resolution;
  for (long iz = 0; iz < r; ++iz)
    for (long iy = 0; iy < r; ++iy)
      for (long ix = 0; ix < r; ++ix) {
        KvVector3 lo(accel.boxMin.x + accel.cellSize.x * ix, accel.boxMin.y + accel.cellSize.y * iy,
                     accel.boxMin.z + accel.cellSize.z * iz);
        KvVector3 hi = lo + accel.cellSize;
        std::set<KvObject *> listed;
        KvCSEADS *cell = accel.cells[ix + iy * r + iz * accel.planeSize];
        if (cell) {
          EXPECT_EQ(cell->cells, nullptr);
          KvPointerArray<KvObject *> all(100);
          cell->leaf->Enqueue(all);
          listed.insert(all.GetData(), all.GetData() + all.GetSize());
          EXPECT_EQ((long)listed.size(), all.GetSize());
        }
        for (auto &s : scene.owned) {
          bool expect = SphereOverlapsBox(s->c, s->r, lo, hi);
          // Rounding at a shared face may go either way; stay clear of it.
          bool clear = expect == SphereOverlapsBox(s->c, s->r * (1 + 1e-9), lo, hi) &&
                       expect == SphereOverlapsBox(s->c, s->r * (1 - 1e-9), lo, hi);
          if (clear) {
            EXPECT_EQ(listed.count(s.get()) == 1, expect) << ix << iy << iz;
          }
        }
        if (listed.empty()) {
          EXPECT_EQ(cell, nullptr);
        }
      }
}

TEST(GridBuild, CrowdedCellIsCutOnlyAboveFortyObjects) {
  for (int crowd : {40, 41}) {
    Scene<Sphere> scene;
    // Frame spheres at the corners fix the root box to about [0, 9]^3, so
    // the middle cell of the 3 x 3 x 3 root is [3, 6]^3 and holds the crowd.
    for (int c = 0; c < 8; ++c)
      scene.Add(c & 1 ? 9 : 0, c & 2 ? 9 : 0, c & 4 ? 9 : 0, 0.0);
    for (int i = 0; i < crowd; ++i)
      scene.Add(4 + 0.02 * i, 4.5, 4.5 + 0.01 * (i % 7), 0.005);
    KvCSEADS accel;
    testing::internal::CaptureStderr();
    accel.Build(nullptr, scene.list, 3, 5, 2);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(accel.resolution, 3);
    KvCSEADS *middle = accel.cells[13];
    ASSERT_NE(middle, nullptr);
    if (crowd == 40) {
      EXPECT_EQ(middle->cells, nullptr);
      EXPECT_EQ(middle->leaf->count, 4);  // 40 objects in 4 clusters of 10
    } else {
      EXPECT_EQ(middle->resolution, 3);
      EXPECT_NE(middle->cells, nullptr);
      EXPECT_EQ(middle->leaf, nullptr);
      EXPECT_EQ(KvCSEADS::depthReached, 2);
    }
  }
}

// Entries of the uncut cells at every depth: an element counts once for
// each cell that lists it.
long Entries(const KvCSEADS &g) {
  if (!g.cells) {
    KvPointerArray<KvObject *> all(100);
    if (g.leaf)
      g.leaf->Enqueue(all);
    return all.GetSize();
  }
  long sum = 0;
  for (long s = 0; s < g.resolution * g.planeSize; ++s)
    if (g.cells[s])
      sum += Entries(*g.cells[s]);
  return sum;
}

TEST(GridBuild, BoxesThatAllSpanTheSceneAreListedAtMostSixtyFourTimesEach) {
  // Spheres of radius 10 round centres in a unit cube: every box meets every
  // cell at every depth, so r^3 cells a level would list each element r^3
  // times, and again in each cell below (the square of n over a build).
  struct Case {
    int n;
    long perCell, maxDepth, rootResolution;
  } cases[] = {{500, 5, 1, 4}, {300, 1, 1, 4}, {300, 5, 2, 4}, {100, 5, 2, 3}};
  for (const Case &c : cases) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Scene<Sphere> scene;
    for (int i = 0; i < c.n; ++i)
      scene.Add(u(rng), u(rng), u(rng), 10.0);
    KvCSEADS accel;
    testing::internal::CaptureStderr();
    accel.Build(nullptr, scene.list, 3, c.perCell, c.maxDepth);
    testing::internal::GetCapturedStderr();
    // The root is still cut, at the resolution the allowance keeps.
    EXPECT_EQ(accel.resolution, c.rootResolution) << c.n << "/" << c.perCell;
    EXPECT_LE(Entries(accel), 64L * c.n) << c.n << "/" << c.perCell << "/" << c.maxDepth;
  }
}

// Each uncut cell, at any depth, holds what adding its elements one at a
// time in list order and clustering them gives: the same clusters, boxes
// and order (the build hands the boxes it read down the levels instead of
// asking the elements again).
void ExpectCellsAsAddedOneByOne(const KvCSEADS &g, const KvPointerArray<KvObject *> &list,
                                std::vector<const KvCSEADS *> &path) {
  const long slots = g.resolution * g.planeSize;
  for (long s = 0; g.cells && s < slots; ++s) {
    const KvCSEADS *cell = g.cells[s];
    if (!cell)
      continue;
    path.push_back(cell);
    if (cell->cells) {
      ExpectCellsAsAddedOneByOne(*cell, list, path);
    } else {
      KvCSEADSLeaf ref;
      for (long i = 0; i < list.GetSize(); ++i) {
        KvObject *e = list[i];
        bool in = e != nullptr;
        for (const KvCSEADS *c : path)
          in = in && e->IntersectBox(c->boxMin, c->boxMax);
        if (in)
          ref.AddObject(e);
      }
      ref.ClipTo(cell->boxMin, cell->boxMax);
      ref.Build(KvCSEADSTraits::clusterSize);
      ASSERT_NE(cell->leaf, nullptr);
      std::ostringstream want, got;
      Dump(&ref, want);
      Dump(cell->leaf, got);
      EXPECT_EQ(got.str(), want.str()) << "slot " << s << " depth " << path.size();
      if (ref.isLeaf) {
        EXPECT_EQ(cell->leaf->capacity, ref.capacity);
      }
    }
    path.pop_back();
  }
}

TEST(GridBuild, CellsHoldWhatAddingTheirElementsOneByOneGives) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 10.0), near(4.0, 5.5), rad(0.01, 1.5);
  Scene<Sphere> scene;
  for (int i = 0; i < 400; ++i) {
    // A crowd in the middle gets its cells cut again; null entries between.
    if (i % 3 == 0)
      scene.Add(near(rng), near(rng), near(rng), 0.2 * rad(rng));
    else
      scene.Add(u(rng), u(rng), u(rng), rad(rng));
    if (i % 37 == 5)
      scene.list.Add(nullptr);
  }
  for (long depth : {1L, 2L, 3L}) {
    KvCSEADS accel;
    testing::internal::CaptureStderr();
    accel.Build(nullptr, scene.list, 3, 6, depth);
    testing::internal::GetCapturedStderr();
    ASSERT_NE(accel.cells, nullptr);
    if (depth > 1) {
      EXPECT_EQ(KvCSEADS::depthReached, depth);
    }
    std::vector<const KvCSEADS *> path;
    ExpectCellsAsAddedOneByOne(accel, scene.list, path);
  }
}

TEST(GridBuild, ProgressAndSummaryLine) {
  // 300 objects on a lattice, 5 per cell, depth 1: c = 60, R = 4, every one
  // of the 64 cells occupied.
  Scene<Sphere> scene;
  for (int i = 0; i < 300; ++i)
    scene.Add(i % 7, (i / 7) % 7, i / 49, 0.1);
  KvCSEADS accel;
  testing::internal::CaptureStderr();
  accel.Build(nullptr, scene.list, 3, 5, 1);
  // The clock stamps are whole seconds since the start: a build that runs
  // across a second's edge shows 00:00:01, so they are compared as a form.
  EXPECT_EQ(std::regex_replace(testing::internal::GetCapturedStderr(),
                               std::regex("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"), "hh:mm:ss"),
            "hh:mm:ss - CSEADS 0/100\rhh:mm:ss - CSEADS 100/100 - boxes 64 - depth 1 - objects "
            "300\n");
  EXPECT_EQ(accel.resolution, 4);
  EXPECT_EQ(KvCSEADS::boxCount, 64);
  EXPECT_EQ(accel.GetSize(), 0);

  // Building again gives the same structure as a fresh build.
  std::string first = Text(accel);
  testing::internal::CaptureStderr();
  accel.Build(nullptr, scene.list, 3, 5, 1);
  KvCSEADS fresh;
  fresh.Build(nullptr, scene.list, 3, 5, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Text(accel), first);
  EXPECT_EQ(Text(fresh), first);
  EXPECT_EQ(KvCSEADS::boxCount, 64);
}

TEST(GridBuild, MetaTwinIsSilentUnlessVerboseAndCountsItsBytes) {
  Scene<MetaSphere> scene;
  for (int i = 0; i < 300; ++i)
    scene.Add(i % 7, (i / 7) % 7, i / 49, 0.3);
  KvMetaCSEADS quiet;
  testing::internal::CaptureStderr();
  quiet.Build(nullptr, scene.list, 3, 4, 1, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  KvMetaCSEADS loud;
  testing::internal::CaptureStderr();
  loud.Build(nullptr, scene.list, 3, 4, 1, 1);
  std::string out = testing::internal::GetCapturedStderr();
  std::string tail = " - objects 300\n";
  std::string expect = "00:00:00 - CSEADS 0/100\r00:00:00 - CSEADS 100/100 - size " +
                       std::to_string(loud.GetSize()) + tail;
  EXPECT_EQ(out, expect);
  EXPECT_EQ(Text(loud), Text(quiet));

  // Bytes of a hand-counted structure: a root grid with R^3 slots, each
  // occupied cell an uncut node with its cluster tree.
  long bytes = (long)sizeof(KvMetaCSEADS) + loud.resolution * loud.planeSize * (long)sizeof(void *);
  for (long s = 0; s < loud.resolution * loud.planeSize; ++s)
    if (KvMetaCSEADS *c = loud.cells[s])
      bytes += (long)sizeof(KvMetaCSEADS) + c->leaf->GetSize();
  EXPECT_EQ(loud.GetSize(), bytes);
  KvMetaCSEADSLeaf leaf;
  leaf.AddObject(scene.owned[0].get());
  EXPECT_EQ(leaf.capacity, 10);
  EXPECT_EQ(leaf.GetSize(), (long)sizeof(KvMetaCSEADSLeaf) + 10 * (long)sizeof(void *));
}

TEST(MetaObject, DefaultsNeverHitAndOverlapEverything) {
  struct Plain : KvMetaObject {
    bool *gone;
    explicit Plain(bool *g) : gone(g) {}
    ~Plain() override { *gone = true; }
  };
  bool gone = false;
  KvMetaObject *m = new Plain(&gone);
  KvRay ray;
  KvNode node;
  node.distance = 7.0;
  KvNodeStack stack;
  EXPECT_EQ(m->Intersect(ray, node, 0.0, 1e10), 0);
  EXPECT_EQ(node.distance, 7.0);
  EXPECT_EQ(m->Intersect(ray, stack), 0);
  EXPECT_EQ(stack.count, 0);
  EXPECT_NE(m->IntersectBox(KvVector3(), KvVector3()), 0);
  EXPECT_NE(m->IntersectSphere(KvVector3(), 1.0), 0);
  KvVector3 lo, hi, c(5, 5, 5);
  double r = 0.0;
  m->BoundingBox(lo, hi);
  EXPECT_EQ(lo, KvVector3(1e6, 1e6, 1e6));
  EXPECT_EQ(hi, KvVector3(-1e6, -1e6, -1e6));
  m->BoundingSphere(c, r);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
  EXPECT_EQ(r, 1e10);
  delete m;
  EXPECT_TRUE(gone);
}

}  // namespace
