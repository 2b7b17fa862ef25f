// Cluster objects over scene objects and meta objects: the grouping, the
// bounding volumes, ownership and nearest hits against brute force.
#include "accel/meta_clusters.h"
#include "accel/object_clusters.h"
#include "alt_accel_shared.h"

namespace {

int destroyed = 0;
template <class Base>
struct Counted : TestSphereOf<Base> {
  using TestSphereOf<Base>::TestSphereOf;
  ~Counted() override { ++destroyed; }
};

template <class C>
C *MakeCluster();
template <>
KvBoxCluster *MakeCluster() {
  return new KvBoxCluster(nullptr, 0);
}
template <>
KvSphereCluster *MakeCluster() {
  return new KvSphereCluster(nullptr, 0);
}
template <>
KvMetaBoxCluster *MakeCluster() {
  return new KvMetaBoxCluster(0);
}
template <>
KvMetaSphereCluster *MakeCluster() {
  return new KvMetaSphereCluster(0);
}

template <class C>
struct ClusterTest : testing::Test {};
using ClusterTypes =
    testing::Types<KvBoxCluster, KvSphereCluster, KvMetaBoxCluster, KvMetaSphereCluster>;
TYPED_TEST_SUITE(ClusterTest, ClusterTypes);

template <class C>
using Element = std::conditional_t<C::isObject, KvObject, KvMetaObject>;

// n small spheres along x, one unit apart, owned by the cluster.
template <class C>
std::unique_ptr<C> Line(int n, std::vector<TestSphereOf<Element<C>> *> &members) {
  std::unique_ptr<C> c(MakeCluster<C>());
  c->SetDelete(1);
  c->SetObjectCount(n);
  for (int i = 0; i < n; ++i) {
    auto *s = new Counted<Element<C>>(KvVector3(i, 0, 0), 0.25);
    members.push_back(s);
    c->SetObject(i, s);
  }
  return c;
}

TYPED_TEST(ClusterTest, GroupsOfKAroundTheFirstRemainingMember) {
  using C = TypeParam;
  std::vector<TestSphereOf<Element<C>> *> m;
  auto c = Line<C>(12, m);
  c->InitClusters();
  ASSERT_EQ(c->count, 3);
  long sizes[3] = {5, 5, 2};
  for (int g = 0; g < 3; ++g) {
    C *sub = static_cast<C *>(c->objects[g]);
    ASSERT_EQ(sub->count, sizes[g]);
    EXPECT_EQ(sub->clusterCount, 5);
    EXPECT_EQ(sub->deleteObjects, 1);
    for (long j = 0; j < sub->count; ++j)
      EXPECT_EQ(sub->objects[j], m[g * 5 + j]);
  }

  m.clear();
  auto d = Line<C>(30, m);
  d->SetDelete(0);
  d->InitClusters();
  EXPECT_EQ(d->deleteObjects, 1);  // owns the sub-clusters it made
  ASSERT_EQ(d->count, 2);
  C *a = static_cast<C *>(d->objects[0]), *b = static_cast<C *>(d->objects[1]);
  ASSERT_EQ(a->count, 5);
  ASSERT_EQ(b->count, 1);
  // Every member lies two levels down; the bottom keeps the caller's flag.
  C *bottom = static_cast<C *>(b->objects[0]);
  EXPECT_EQ(bottom->count, 5);
  EXPECT_EQ(bottom->deleteObjects, 0);
  EXPECT_EQ(bottom->objects[0], m[25]);
  // Not owned: the members outlive the cluster.
  destroyed = 0;
  d.reset();
  EXPECT_EQ(destroyed, 0);
  for (auto *s : m)
    delete s;
  EXPECT_EQ(destroyed, 30);
  // Owned: the twelve go with the cluster.
  destroyed = 0;
  c.reset();
  EXPECT_EQ(destroyed, 12);
}

TYPED_TEST(ClusterTest, NearestHitOverTheHierarchy) {
  using C = TypeParam;
  using S = TestSphereOf<Element<C>>;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pos(-10.0, 10.0), rad(0.05, 0.8), u(0.0, 1.0);
  std::vector<std::unique_ptr<S>> owned;
  std::vector<S *> all;
  std::unique_ptr<C> c(MakeCluster<C>());
  c->SetObjectCount(200);
  c->SetClusterCount(4);
  for (int i = 0; i < 200; ++i) {
    owned.emplace_back(new S(KvVector3(pos(rng), pos(rng), pos(rng)), rad(rng)));
    all.push_back(owned.back().get());
    c->SetObject(i, all.back());
  }
  c->InitClusters();
  EXPECT_LE(c->count, 4);
  int hits = 0;
  for (int i = 0; i < 1500; ++i) {
    KvRay ray;
    ray.direction = RandomUnit(rng);
    ray.origin = KvVector3(pos(rng), pos(rng), pos(rng)) * (i % 2 ? 1.0 : 3.0);
    if (i % 3 == 0) {
      S *s = all[rng() % all.size()];
      ray.origin = s->c + RandomUnit(rng) * s->r;
      ray.lastHit = s;
    }
    double tmin = i % 5 == 0 ? u(rng) * 10 : 1e-9;
    KvNode got, want;
    bool g = c->Intersect(ray, got, tmin, 1e10) != 0;
    bool w = BruteNearest(all, ray, tmin, 1e10, want);
    ASSERT_EQ(g, w) << "ray " << i;
    if (g) {
      ++hits;
      EXPECT_EQ(got.distance, want.distance);
      EXPECT_EQ(got.primitive, want.primitive);
    }
  }
  EXPECT_GT(hits, 100);
  // The all-hits query reaches every member the line meets.
  KvRay ray(KvVector3(-20, 0, 0), KvVector3(1, 0, 0));
  KvNodeStack stack;
  c->Intersect(ray, stack);
  EXPECT_EQ(StackHits(stack), BruteAll(all, ray));
}

template <class C>
void CompareMetaCluster() {
  unsigned seed = 31;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::mt19937 rng(seed++);
    MetaScene scene(rng, 300, kind > 0, kind > 1);
    C c(0);
    c.SetObjectCount(scene.list.GetSize());
    for (long i = 0; i < scene.list.GetSize(); ++i)
      c.SetObject(i, scene.list[i]);
    c.InitClusters();
    scene.Compare([&](const KvRay &r, KvNode &n, double t0,
                      double t1) { return (long)c.Intersect(r, n, t0, t1); },
                  rng, false);
  }
}

TEST(MetaClusters, NearestMatchesBruteForceAndTheGrid) {
  CompareMetaCluster<KvMetaBoxCluster>();
  CompareMetaCluster<KvMetaSphereCluster>();
}

TEST(ClusterVolumes, SphereCentresAndEmptyClusters) {
  TestSphereOf<KvMetaObject> m0(KvVector3(0, 0, 0), 1.0), m1(KvVector3(10, 0, 0), 3.0);
  TestSphereOf<KvObject> o0(KvVector3(0, 0, 0), 1.0), o1(KvVector3(10, 0, 0), 3.0);
  // Test spheres report the default bounding sphere: give them their own.
  struct MS : TestSphereOf<KvMetaObject> {
    using TestSphereOf<KvMetaObject>::TestSphereOf;
    void BoundingSphere(KvVector3 &c0, double &r0) override {
      c0 = c;
      r0 = r;
    }
  };
  struct OS : TestSphereOf<KvObject> {
    using TestSphereOf<KvObject>::TestSphereOf;
    void BoundingSphere(KvVector3 &c0, double &r0) override {
      c0 = c;
      r0 = r;
    }
  };
  MS a(KvVector3(0, 0, 0), 1.0), b(KvVector3(10, 0, 0), 3.0);
  OS p(KvVector3(0, 0, 0), 1.0), q(KvVector3(10, 0, 0), 3.0);
  KvMetaSphereCluster meta(0);
  meta.SetObjectCount(2);
  meta.SetObject(0, &a);
  meta.SetObject(1, &b);
  meta.InitClusters();
  EXPECT_DOUBLE_EQ(meta.center.x, 6.0);
  EXPECT_DOUBLE_EQ(meta.radius, 7.0);
  KvSphereCluster obj(nullptr, 0);
  obj.SetObjectCount(2);
  obj.SetObject(0, &p);
  obj.SetObject(1, &q);
  obj.Init();
  EXPECT_DOUBLE_EQ(obj.center.x, 5.0);
  EXPECT_DOUBLE_EQ(obj.radius, 8.0);
  KvVector3 c;
  double r;
  obj.BoundingSphere(c, r);
  EXPECT_DOUBLE_EQ(r, 8.0);
  KvVector3 lo, hi;
  obj.BoundingBox(lo, hi);
  EXPECT_DOUBLE_EQ(lo.x, -1.0);
  EXPECT_DOUBLE_EQ(hi.x, 13.0);
  EXPECT_TRUE(obj.IntersectSphere(KvVector3(5, 0, 0), 0.5));
  EXPECT_FALSE(obj.IntersectSphere(KvVector3(5, 20, 0), 0.5));

  KvMetaSphereCluster none(0);
  none.InitClusters();
  EXPECT_EQ(none.center.x, 0.0);
  EXPECT_EQ(none.radius, 0.0);
  KvBoxCluster empty(nullptr, 0);
  empty.Init();
  EXPECT_EQ(empty.boxMin.x, 1e10);
  EXPECT_EQ(empty.boxMax.x, -1e10);
  EXPECT_FALSE(empty.IntersectBox(KvVector3(-1e20, -1e20, -1e20), KvVector3(1e20, 1e20, 1e20)));
  KvMetaBoxCluster emptyMeta(0);
  emptyMeta.InitClusters();
  EXPECT_FALSE(emptyMeta.IntersectBox(KvVector3(-1, -1, -1), KvVector3(1, 1, 1)));
}

TEST(ClusterPreTests, MetaBoxFacesAndTmin) {
  TestCube cube(KvVector3(0, 0, 0), KvVector3(2, 2, 2));
  KvMetaBoxCluster c(0);
  c.SetObjectCount(1);
  c.SetObject(0, &cube);
  c.InitClusters();
  KvNode node;
  // From the surface: inside, reaches the member (its far face).
  EXPECT_TRUE(c.Intersect(KvRay(KvVector3(0, 1, 1), KvVector3(1, 0, 0)), node, 1e-9, 1e10));
  EXPECT_DOUBLE_EQ(node.distance, 2.0);
  // Entry at 1 and exit at 3 both nearer than tmin 5: rejected.
  KvRay from(KvVector3(-1, 1, 1), KvVector3(1, 0, 0));
  EXPECT_FALSE(c.Intersect(from, node, 5.0, 1e10));
  // Only the entry nearer than tmin: the exit face lets it through.
  EXPECT_TRUE(c.Intersect(from, node, 2.0, 1e10));
  EXPECT_DOUBLE_EQ(node.distance, 3.0);
  // Moving away: a miss.
  EXPECT_FALSE(c.Intersect(KvRay(KvVector3(-1, 1, 1), KvVector3(-1, 0, 0)), node, 0.0, 1e10));
}

}  // namespace
