// The "blob": worked hits of one and two elements, bounds, containment and
// normals against a brute-force field sum (duplicated tree records and
// negative elements included), long rays, transforms, the accelerator and
// the factory.
#include <cmath>
#include <random>
#include <vector>

#include "objects/primitives/blob.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

struct BlobTest : ::testing::Test {
  CollectingScene s;
  KvBlob *Make(const KvArgList &args) {
    KvBlob *blob = s.New<KvBlob>("blob", args);
    if (blob)
      blob->Init();
    return blob;
  }
};

// The field of every element, summed without the tree.
double Field(const KvBlob &blob, const KvVector3 &p) {
  double sum = 0.0;
  for (const KvBlobElement &e : blob.elements) {
    double q = (p - e.center).SqLength();
    if (q <= e.squaredRadius) {
      double x = 1.0 - q / e.squaredRadius;
      sum += x * x * e.strength;
    }
  }
  return sum;
}

KvVector3 Gradient(const KvBlob &blob, const KvVector3 &p) {
  KvVector3 n(0, 0, 0);
  for (const KvBlobElement &e : blob.elements) {
    KvVector3 w = p - e.center;
    double q = w.SqLength();
    if (q <= e.squaredRadius)
      n = n + w * (-2.0 * (e.c1 + 2.0 * e.c2 * q));
  }
  return n;
}

// Every crossing of the threshold along the line, by sampling.
std::vector<double> BruteCrossings(const KvBlob &blob, const KvVector3 &o, const KvVector3 &d,
                                   double from, double to) {
  std::vector<double> out;
  const int steps = 40000;
  double prev = Field(blob, o + d * from) - blob.threshold;
  for (int k = 1; k <= steps; k++) {
    double t = from + (to - from) * k / steps;
    double cur = Field(blob, o + d * t) - blob.threshold;
    if ((prev < 0) != (cur < 0))
      out.push_back(t);
    prev = cur;
  }
  return out;
}

}  // namespace

TEST_F(BlobTest, OneUnitElement) {
  KvBlob *blob = Make(List({"blob", KvVector3(0, 0, 0), 1.0}));
  ASSERT_NE(nullptr, blob);
  EXPECT_TRUE(blob->IsSolid());
  EXPECT_FALSE(blob->IsSurface());
  KvNode node;
  node.u = 0.3;
  ASSERT_TRUE(blob->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_NEAR(4.4588039, node.distance, 1e-7);
  ExpectNear({0, 0, -0.5411961}, node.point, 1e-7);
  ExpectNear({0, 0, -1.5307337}, node.normal, 1e-7);
  EXPECT_EQ(0.3, node.u);  // u and v keep what they held
  EXPECT_EQ(nullptr, node.primitive);

  KvNodeStack hits;
  ASSERT_EQ(2, blob->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), hits));
  EXPECT_NEAR(4.4588039, hits[0].distance, 1e-7);
  EXPECT_NEAR(5.5411961, hits[1].distance, 1e-7);
  EXPECT_GT(hits[1].normal.z, 0.0);
  KvNodeStack behind;
  ASSERT_EQ(2, blob->Intersect(KvRay({0, 0, 5}, {0, 0, 1}), behind));
  EXPECT_NEAR(-5.5411961, behind[0].distance, 1e-7);
  EXPECT_NEAR(-4.4588039, behind[1].distance, 1e-7);

  ASSERT_TRUE(blob->Intersect(KvRay({0, 0, 0}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_NEAR(0.5411961, node.distance, 1e-7);
  EXPECT_FALSE(blob->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 4.0));
  EXPECT_TRUE(blob->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 4.46));
  EXPECT_FALSE(blob->Intersect(KvRay({0.8, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_FALSE(blob->Intersect(KvRay({1, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_FALSE(blob->Intersect(KvRay({0, 0, -5}, {0, 0, 0}), node, 1e-6, 1e10));

  KvVector3 lo, hi, c;
  double r;
  blob->BoundingBox(lo, hi);
  ExpectNear({-2, -2, -2}, lo);
  ExpectNear({2, 2, 2}, hi);
  blob->BoundingSphere(c, r);
  ExpectNear({0, 0, 0}, c);
  EXPECT_EQ(1.0, r);
  // Within the box but beyond the sphere.
  EXPECT_EQ(0, blob->IntersectBox(KvVector3(1.5, 1.5, 1.5), KvVector3(2, 2, 2)));
  EXPECT_EQ(1, blob->IntersectBox(KvVector3(0.5, 0.5, 0.5), KvVector3(2, 2, 2)));
  EXPECT_EQ(0, blob->IntersectSphere(KvVector3(5, 0, 0), 1));

  EXPECT_EQ(1, blob->IsContaining(KvVector3(0, 0, 0)));
  EXPECT_EQ(2, blob->IsContaining(KvVector3(0.5411961, 0, 0)));
  EXPECT_EQ(0, blob->IsContaining(KvVector3(0.5412, 0, 0)));
  EXPECT_EQ(0, blob->IsContaining(KvVector3(0.9, 0, 0)));
  KvVector3 n;
  blob->ComputeNormal(KvVector3(0.5, 0, 0), n);
  ExpectNear({1.5, 0, 0}, n);
  blob->ComputeNormal(KvVector3(1.5, 0, 0), n);
  ExpectNear({0, 0, 0}, n);
}

TEST_F(BlobTest, ScaledByTwo) {
  KvTransform t;
  t.Scaling(KvVector3(2, 2, 2));
  s.scene.TransformBegin(t);
  KvBlob *blob = Make(List({"blob", KvVector3(0, 0, 0), 1.0}));
  ASSERT_NE(nullptr, blob);
  KvNode node;
  ASSERT_TRUE(blob->Intersect(KvRay({0, 0, -10}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_NEAR(8.9176078, node.distance, 1e-7);
  ExpectNear({0, 0, -1.0823922}, node.point, 1e-7);
  ExpectNear({0, 0, -0.7653669}, node.normal, 1e-7);
  // Bounds and containment in the world.
  KvVector3 lo, hi, c;
  double r;
  blob->BoundingBox(lo, hi);
  ExpectNear({-4, -4, -4}, lo);
  blob->BoundingSphere(c, r);
  EXPECT_NEAR(2.0, r, 1e-12);
  EXPECT_EQ(1, blob->IsContaining(KvVector3(1.0, 0, 0)));
  EXPECT_EQ(0, blob->IsContaining(KvVector3(1.2, 0, 0)));
}

TEST_F(BlobTest, TwoElementsAndTheBoundsInclusionRule) {
  KvBlob *blob = Make(List({"blob", KvVector3(0, 0, 0), 1.0, "blob", KvVector3(1.5, 0, 0), 1.0}));
  ASSERT_NE(nullptr, blob);
  KvNodeStack hits;
  ASSERT_EQ(4, blob->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), hits));
  const double expect[4] = {4.4588039, 5.5466063, 5.9533937, 7.0411961};
  for (int k = 0; k < 4; k++)
    EXPECT_NEAR(expect[k], hits[k].distance, 1e-7);
  KvNode node;
  ASSERT_TRUE(blob->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(4.4588039, node.distance, 1e-7);

  KvBlob *pair = Make(List({"blob", KvVector3(0, 0, 0), 1.0, "blob", KvVector3(3, 0, 0), 1.0}));
  KvVector3 lo, hi, c;
  double r;
  pair->BoundingBox(lo, hi);
  ExpectNear({-2, -2, -2}, lo);
  ExpectNear({4, 2, 2}, hi);
  pair->BoundingSphere(c, r);
  ExpectNear({1, 0, 0}, c);
  EXPECT_EQ(3.0, r);

  // An element of the threshold's opposite sign stays out of the bounds.
  KvBlob *negative =
      Make(List({"blob", KvVector3(0, 0, 0), 1.0, "blob", KvVector3(3, 0, 0), 1.0, -1.0}));
  negative->BoundingBox(lo, hi);
  ExpectNear({2, 2, 2}, hi);
  negative->SetThreshold(-0.5);
  negative->Init();
  negative->BoundingBox(lo, hi);
  ExpectNear({4, 2, 2}, hi);
}

TEST_F(BlobTest, QueriesCountEachElementOnceAndAgreeWithABruteForceSum) {
  // A symmetric row of 17 puts records on splitting planes (copied into both
  // subtrees); a second blob mixes negative elements in.
  std::vector<KvArgType> row, mixed;
  for (int i = -8; i <= 8; i++) {
    row.insert(row.end(), {KvArgType("blob"), KvArgType(KvVector3(0.5 * i, 0, 0)), KvArgType(1.0)});
    mixed.insert(mixed.end(), {KvArgType("blob"), KvArgType(KvVector3(0.7 * i, 0.3 * (i % 3), 0)),
                               KvArgType(1.2), KvArgType(i % 4 == 0 ? -0.6 : 1.0)});
  }
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> pick(-1.0, 1.0);
  for (auto *args : {&row, &mixed}) {
    KvArgList list;
    for (const KvArgType &a : *args)
      list.Add(a);
    KvBlob *blob = Make(list);
    ASSERT_NE(nullptr, blob);
    ASSERT_EQ(17u, blob->elements.size());
    for (int k = 0; k < 300; k++) {
      KvVector3 p(6 * pick(rng), 1.2 * pick(rng), 1.2 * pick(rng));
      double f = Field(*blob, p);
      int expect = std::fabs(f - 0.5) < 1e-6 ? 2 : (f > 0.5 ? 1 : 0);
      EXPECT_EQ(expect, blob->IsContaining(p)) << k;
      KvVector3 n;
      blob->ComputeNormal(p, n);
      ExpectNear(Gradient(*blob, p), n, 1e-9);
    }
    for (int k = 0; k < 40; k++) {
      KvVector3 o(6 * pick(rng), 0.8 * pick(rng), -4);
      KvVector3 d(0.8 * pick(rng), 0.2 * pick(rng), 1);
      d = d * (1.0 / d.Length());
      KvNodeStack hits;
      long n = blob->Intersect(KvRay(o, d), hits);
      std::vector<double> brute = BruteCrossings(*blob, o, d, 0.0, 8.0);
      ASSERT_EQ(long(brute.size()), n) << k;
      for (long h = 0; h < n; h++) {
        EXPECT_NEAR(brute[h], hits[h].distance, 1e-3);
        // Parity: inside just after an odd-numbered crossing.
        double after = hits[h].distance + 1e-4;
        EXPECT_EQ(h % 2 == 0 ? 1 : 0, blob->IsContaining(o + d * after)) << k << " " << h;
      }
      KvNode node;
      EXPECT_EQ(n > 0, blob->Intersect(KvRay(o, d), node, 1e-6, 1e10) != 0);
      if (n > 0)
        EXPECT_NEAR(hits[0].distance, node.distance, 1e-9);
    }
  }
}

TEST_F(BlobTest, ANegativeElementMetLaterStillLowersTheSum) {
  KvBlob *blob =
      Make(List({"blob", KvVector3(0, 0, 0), 1.0, 1.0, "blob", KvVector3(0, 0, 0), 1.0, -0.8}));
  ASSERT_NE(nullptr, blob);
  EXPECT_EQ(0, blob->IsContaining(KvVector3(0, 0, 0)));  // 1 - 0.8 < 0.5
  KvNode node;
  EXPECT_FALSE(blob->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
}

TEST_F(BlobTest, ARayAcrossSixThousandSpheresIsSwept) {
  KvBlob *blob = Make(KvArgList());
  ASSERT_NE(nullptr, blob);
  for (int i = 0; i < 6000; i++)
    blob->AddBlob(KvVector3(0.5 * i, 0, 0), 0.4, 1.0);
  blob->Init();
  KvNodeStack hits;
  KvNode node;
  ASSERT_TRUE(blob->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(5.0 - 0.4 * std::sqrt(1 - std::sqrt(0.5)), node.distance, 1e-7);
  // Neighbours overlap enough to keep the field above the threshold between
  // them: one way in and one way out, 3000 units along.
  EXPECT_EQ(2, blob->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), hits));
  EXPECT_NEAR(5.0 + 0.5 * 5999 + 0.4 * std::sqrt(1 - std::sqrt(0.5)), hits[hits.count - 1].distance,
              1e-6);
}

// k elements of radius 1 and strength 3 / k at random in a unit cube about
// the origin (a dense cluster of overlapping elements), threshold 0.5.
void FillCluster(KvBlob &blob, int k) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pick(-0.5, 0.5);
  for (int i = 0; i < k; i++)
    blob.AddBlob(KvVector3(pick(rng), pick(rng), pick(rng)), 1.0, 3.0 / k);
  blob.Init();
}

TEST_F(BlobTest, ARayThroughOverlappingElementsSumsQuarticsInLineWithThem) {
  // Every element of the cluster is crossed: 2k events, a constant share of
  // quartics each, however many of the k are active at once.
  const KvRay ray({-3, 0.1, 0.05}, KvVector3(1, 0.02, 0.01) * (1.0 / std::sqrt(1.0005)));
  long long quartics[2];
  const int sizes[2] = {500, 2000};
  for (int c = 0; c < 2; c++) {
    KvBlob *blob = Make(KvArgList());
    ASSERT_NE(nullptr, blob);
    FillCluster(*blob, sizes[c]);
    long long before = blob->QuarticCount();
    KvNodeStack hits;
    ASSERT_EQ(2, blob->Intersect(ray, hits)) << sizes[c];
    quartics[c] = blob->QuarticCount() - before;
    EXPECT_LE(quartics[c], 4LL * sizes[c]) << sizes[c];
    // The nearest hit agrees, for no more work than the whole sweep.
    before = blob->QuarticCount();
    KvNode node;
    ASSERT_TRUE(blob->Intersect(ray, node, 1e-6, 1e10));
    EXPECT_NEAR(hits[0].distance, node.distance, 1e-9);
    EXPECT_LE(blob->QuarticCount() - before, quartics[c]);
    // The crossings hold the threshold.
    for (long h = 0; h < 2; h++)
      EXPECT_NEAR(0.5, Field(*blob, ray.origin + ray.direction * hits[h].distance), 1e-9);
  }
  // Four times the elements, about four times the work (not sixteen).
  EXPECT_LT(double(quartics[1]) / double(quartics[0]), 5.0);
}

TEST_F(BlobTest, ALongSweepThroughManyOverlappingElementsFindsTheFreshSumsCrossings) {
  // A row 80 long of centres 0.02 apart, about 100 overlapping at any point:
  // at each a weak element whose strengths wave about the level that puts
  // the field at the threshold, and a strong pair of both signs that cancels
  // (a large term in every running change).  The ray along the row meets
  // 24000 events; its crossings are those of the field summed afresh, which
  // a running sum carried along the whole row without fresh sums misses by
  // more than the tolerance from the eighth crossing on.
  const int n = 4000;
  const double step = 0.02, level = 0.5 * step * 15.0 / 16.0, pi = std::acos(-1.0);
  KvBlob *blob = Make(KvArgList());
  ASSERT_NE(nullptr, blob);
  for (int i = 0; i < n; i++) {
    KvVector3 c(step * i, 0, 0);
    blob->AddBlob(c, 1.0, level * (1.0 + 0.3 * std::sin(2.0 * pi * step * i / 4.0)));
    blob->AddBlob(c, 1.0, 1000.0);
    blob->AddBlob(c, 1.0, -1000.0);
  }
  blob->Init();
  const KvVector3 o(-3, 0, 0), d = KvVector3(1, 1e-4, 0) * (1.0 / std::sqrt(1.0 + 1e-8));
  // The field at distance t: the elements of the centres within reach.
  auto field = [&](double t) {
    KvVector3 p = o + d * t;
    long lo = std::max(0L, long(std::floor((p.x - 1.0) / step))),
         hi = std::min(long(n) - 1, long(std::ceil((p.x + 1.0) / step)));
    double sum = 0.0;
    for (long i = 3 * lo; i < 3 * hi + 3; i++) {
      const KvBlobElement &e = blob->elements[i];
      double q = (p - e.center).SqLength();
      if (q <= e.squaredRadius)
        sum += (1.0 - q / e.squaredRadius) * (1.0 - q / e.squaredRadius) * e.strength;
    }
    return sum - blob->threshold;
  };
  std::vector<double> fresh;
  for (double a = 0.0, fa = field(a); a < 86.0; a += 0.01) {
    double b = a + 0.01, fb = field(b);
    if ((fa < 0) != (fb < 0)) {
      double lo = a, hi = b;
      for (int k = 0; k < 60; k++) {
        double mid = 0.5 * (lo + hi);
        ((field(mid) < 0) == (fa < 0) ? lo : hi) = mid;
      }
      fresh.push_back(0.5 * (lo + hi));
    }
    fa = fb;
  }
  ASSERT_GT(fresh.size(), 30u);
  KvNodeStack hits;
  blob->Intersect(KvRay(o, d), hits);
  ASSERT_EQ(long(fresh.size()), hits.count);
  for (long h = 0; h < hits.count; h++)
    EXPECT_NEAR(fresh[h], hits[h].distance, 1e-7) << h;
}

TEST_F(BlobTest, AMovedScaledBlobIsFoundByTheAccelerator) {
  KvTransform move, scale;
  move.Translation(KvVector3(10, 5, 0));
  scale.Scaling(KvVector3(3, 3, 3));
  s.scene.TransformBegin(move * scale);
  long handle = s.scene.NewObject("blob", List({"blob", KvVector3(0, 0, 0), 1.0}));
  s.scene.TransformEnd();
  long other = s.scene.NewObject("sphere", List({"radius", 0.5}));
  ASSERT_GE(handle, 0);
  s.scene.AddObject(handle);
  s.scene.AddObject(other);
  s.scene.Initialize();
  KvRay ray(KvVector3(10, 5, -20), KvVector3(0, 0, 1));
  KvNode node;
  ASSERT_TRUE(s.scene.Trace(ray, node, 1e-6, 1e10));
  EXPECT_EQ(s.scene.GetObject(handle), node.object);
  EXPECT_NEAR(20.0 - 3 * 0.5411961, node.distance, 1e-6);
  EXPECT_EQ(1, s.scene.GetObject(handle)->IsContaining(KvVector3(11, 5, 0)));
}

TEST_F(BlobTest, EmptyBlobsAndElementsOfNoRadius) {
  KvBlob *empty = Make(List({"threshold", 0.3}));
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0.3, empty->threshold);
  KvNode node;
  KvNodeStack hits;
  EXPECT_FALSE(empty->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_EQ(0, empty->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), hits));
  EXPECT_EQ(0, empty->IsContaining(KvVector3(0, 0, 0)));
  EXPECT_EQ(0, empty->IntersectBox(KvVector3(-1e9, -1e9, -1e9), KvVector3(1e9, 1e9, 1e9)));
  EXPECT_EQ(0, empty->IntersectSphere(KvVector3(0, 0, 0), 1e9));
  KvVector3 lo, hi;
  empty->BoundingBox(lo, hi);
  EXPECT_GT(lo.x, hi.x);
  empty->SetThreshold(0.0);  // a zero field is not "on the surface" of nothing
  EXPECT_EQ(0, empty->IsContaining(KvVector3(0, 0, 0)));
  empty->SetThreshold(0.3);

  // Through the setter an element of radius 0 or of a non-finite value is
  // kept but contributes nothing.
  empty->AddBlob(KvVector3(0, 0, 0), 0.0, 1.0);
  empty->AddBlob(KvVector3(0, 0, 0), 1.0, NAN);
  empty->AddBlob(KvVector3(0, NAN, 0), 1.0, 1.0);
  empty->Init();
  EXPECT_FALSE(empty->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_EQ(0, empty->IsContaining(KvVector3(0, 0, 0)));
  empty->AddBlob(KvVector3(0, 0, 0), 1.0, 1.0);
  EXPECT_EQ(0, empty->IsContaining(KvVector3(0, 0, 0)));  // not before Init
  empty->Init();
  EXPECT_EQ(1, empty->IsContaining(KvVector3(0, 0, 0)));
  ASSERT_TRUE(empty->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_NEAR(5.0 - std::sqrt(1 - std::sqrt(0.3)), node.distance, 1e-7);
}

TEST_F(BlobTest, FactoryFormsAndReports) {
  KvBlob *blob = Make(List({"blob", KvVector3(0, 0, 0), 1.0, 0.7}));
  ASSERT_EQ(1u, blob->elements.size());
  EXPECT_EQ(0.7, blob->elements[0].strength);
  EXPECT_EQ(-1.4, blob->elements[0].c1);
  blob = Make(List({"blob", KvVector3(0, 0, 0), 1.0, "threshold", 0.3}));
  ASSERT_EQ(1u, blob->elements.size());
  EXPECT_EQ(1.0, blob->elements[0].strength);
  EXPECT_EQ(0.3, blob->threshold);
  EXPECT_TRUE(messages.empty());

  struct Case {
    KvArgList args;
    std::vector<std::string> reports;
    size_t elements;
  } cases[] = {
      {List({"blob", KvVector3(0, 0, 0)}),
       {"wrong type for \"blob\" parameter", "wrong type for parameter id"},
       0},
      {List({"threshold", 1L}), {"wrong type for \"threshold\" parameter"}, 0},
      {List({"radius", 1.0}), {"unknown parameter radius\n", "wrong type for parameter id"}, 0},
      {List({"blob", KvVector3(0, 0, 0), 0.0, 1.0, "blob", KvVector3(1, 0, 0), 1.0}),
       {"bad value for \"blob\" parameter"},
       1},
      {List({"blob", KvVector3(0, 0, 0), 0.0}), {"bad value for \"blob\" parameter"}, 0},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    blob = Make(c.args);
    ASSERT_NE(nullptr, blob);
    EXPECT_EQ(c.reports, messages);
    for (const std::string &l : locations)
      EXPECT_EQ("KvBlobFactory::Create()", l);
    EXPECT_EQ(c.elements, blob->elements.size());
  }
  // A negative radius makes the same field as its size.
  blob = Make(List({"blob", KvVector3(0, 0, 0), -1.0}));
  EXPECT_EQ(1.0, blob->elements[0].radius);
  EXPECT_EQ(1, blob->IsContaining(KvVector3(0.5, 0, 0)));
}
