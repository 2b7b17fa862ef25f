// The "cloud" medium (re-sampling, caches, the density grid and its walk),
// the "hyper" iso-surface (search, refinement, normal, classification grid)
// and the cloud sample tree.
#include <cmath>
#include <string>

#include "interiors/cloud.h"
#include "interiors/cloud_tree.h"
#include "interiors/hyper.h"
#include "interiors_fixture.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/scene_functions.h"

using namespace interiortest;

namespace {

struct Fixture {
  KvScene scene{1024};
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  Fixture() {
    reports.clear();
    scene.SetErrorHandler(Record);
  }
  template <class T>
  T *Make(const char *type, const KvArgList &list) {
    T *interior = dynamic_cast<T *>(scene.GetInterior(scene.NewInterior(type, list)));
    EXPECT_NE(interior, nullptr);
    return interior;
  }
};

// ---- cloud ----

TEST(CloudFactory, SamplingFormsAndCaches) {
  Fixture f;
  KvCloudInterior *c = f.Make<KvCloudInterior>("cloud", KvArgList());
  EXPECT_EQ(c->kaf, KvVector3(0.1, 0.1, 0.1));
  EXPECT_EQ(c->kafMode, 0);
  EXPECT_EQ(c->samplingRate, 5.0);
  EXPECT_EQ(c->subSamples, 6);
  EXPECT_DOUBLE_EQ(c->fraction, 1.0 / 6);
  EXPECT_DOUBLE_EQ(c->spacing, 1.0 / 5);

  c = f.Make<KvCloudInterior>("cloud", List({"sampling", 2.0, 4L, 0.05}));
  EXPECT_EQ(c->subSamples, 4);
  EXPECT_EQ(c->threshold, 0.05);
  EXPECT_DOUBLE_EQ(c->fraction, 0.25);
  EXPECT_DOUBLE_EQ(c->spacing, 1.0 / 3);
  c = f.Make<KvCloudInterior>("cloud", List({"sampling", 2.0, 1L}));
  EXPECT_EQ(c->subSamples, 1);
  EXPECT_EQ(c->fraction, 1.0);
  EXPECT_EQ(c->spacing, 1.0);
  EXPECT_EQ(c->threshold, 0.1);
  c = f.Make<KvCloudInterior>(
      "cloud",
      List({"sampling", 2.0, 3L, "sampling", 2.0, "density", 0.5, "kaf", KvVector3(1, 2, 3),
            "shadow-caching", KvVector3(-1, -1, -1), KvVector3(1, 1, 1), "density-caching", 4L,
            KvVector3(0, 0, 0), KvVector3(1, 1, 1)}));
  EXPECT_EQ(c->samplingRate, 2.0);
  EXPECT_EQ(c->subSamples, 6);
  EXPECT_EQ(c->density, 0.5);
  EXPECT_EQ(c->kafMode, 1);
  EXPECT_EQ(c->shadowCaching, 1);
  EXPECT_EQ(c->densityCaching, 1);
  EXPECT_EQ(c->budget, 4);
  EXPECT_EQ(KvGetSubSamplingFlag(&f.scene), 1);
  EXPECT_TRUE(reports.empty());

  const std::string id = "wrong type for parameter id";
  c = f.Make<KvCloudInterior>("cloud",
                              List({"shadow-caching", KvVector3(0, 0, 0), "kaf", 0.2, "Kaf", 0.3}));
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].message, "wrong type for \"shadow-caching\" parameter");
  EXPECT_EQ(reports[0].location, "KvCloudInteriorFactory::Create()");
  EXPECT_EQ(reports[1].message, id);
  EXPECT_EQ(reports[2].message, "unknown parameter Kaf\n");
  EXPECT_EQ(c->kaf, KvVector3(0.2, 0.2, 0.2));
}

// Emission only, two steps of length 0.5 each with T = 1: a step's
// contribution is 0.5 ke, and the ke pattern counts the samples taken.
int KeSamples(Fixture &f, double c, long subSamples, double threshold) {
  KvCloudInterior *cloud = new KvCloudInterior(&f.scene);
  ProbePattern &pattern = *new ProbePattern(&f.scene);  // the scene owns it
  pattern.color = KvVector3(2 * c, 0, 0);
  cloud->SetKe(&pattern);
  cloud->SetKr(KvVector3(0, 0, 0));
  cloud->SetKaf(0.0);
  cloud->SetSamples(0.9, subSamples, threshold);
  KvVector3 out;
  cloud->Volume(KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 0, 0), out, f.channel);
  // Whatever the sampling, the emission integrates to c + c (before the
  // length blend).
  EXPECT_NEAR(out.x, 2 * c * (1 - std::exp(-1.0)), 1e-12);
  return pattern.colorCalls;
}

TEST(CloudVolume, StepsAreSampledAgainAboveTheThreshold) {
  Fixture f;
  // 2c/(c + 1) > 0.1 exactly when c > 1/19.
  EXPECT_EQ(KeSamples(f, 1.0 / 19 * 0.999, 6, 0.1), 2);
  EXPECT_EQ(KeSamples(f, 1.0 / 19 * 1.001, 6, 0.1), 2 + 6);
  // Every sample count is taken in full (no sample lost to rounding).
  for (long n : {10L, 12L, 19L, 21L})
    EXPECT_EQ(KeSamples(f, 1.0, n, 0.1), 1 + n + 1) << n;
  // A count of 1 samples nothing again.
  EXPECT_EQ(KeSamples(f, 1.0, 1, 0.0), 2);
}

TEST(CloudVolume, EdgeSegmentsAndAbsorption) {
  Fixture f;
  KvCloudInterior *cloud = new KvCloudInterior(&f.scene);
  KvVector3 in(0.2, 0.4, 0.8), out;
  cloud->Volume(KvVector3(1, 1, 1), KvVector3(1, 1, 1), in, out, f.channel);
  EXPECT_EQ(out, in);
  // A very dense absorber: the march stops and the background is gone.
  cloud->SetKr(KvVector3(0, 0, 0));
  cloud->SetKaf(KvVector3(50, 50, 50));
  cloud->SetDensity(10.0);
  cloud->Volume(KvVector3(0, 0, 0), KvVector3(0, 0, 0.5), in, out, f.channel);
  EXPECT_LT(out.z, 0.8 * std::exp(-0.5) + 0.8 / 256);
  // Shadow without a pattern: in exp(-kaf len density).
  cloud->SetKaf(0.1);
  cloud->Shadow(KvVector3(0, 0, 0), KvVector3(0, 0, 2), in, out, f.channel);
  EXPECT_NEAR(out.y, 0.4 * std::exp(-0.1 * 2 * 10), 1e-12);
}

TEST(CloudShadow, AMarchTakesAtMostItsCeilingOfSamplesSubSamplesIncluded) {
  // Every step re-sampled (threshold -1) into 64 sub-samples at the
  // largest rate: a march is held to 10000 density samples in all, its
  // sub-samples included, however long the segment or heavy the path (a
  // weight above 1 counts as 1).  Short marches keep every sub-sample.
  struct Case {
    double length, weight;
    long samples;
  } cases[] = {{0.01, 1.0, 12 * 65},  // 12 steps, each re-sampled
               {0.01, 1e6, 12 * 65},  // a heavy path: as many
               {20.0, 1.0, 10000},    // 10000 steps, none re-sampled
               {1.0, 1.0, -1}};       // 1002 steps, re-sampled while they fit
  for (const Case &c : cases) {
    Fixture f;
    RadialPattern &pattern = *new RadialPattern(&f.scene);  // the scene owns it
    KvCloudInterior *cloud = new KvCloudInterior(&f.scene);
    cloud->SetDensity(&pattern);
    cloud->SetKaf(0.0);
    cloud->SetSamples(1e9, 64, -1.0);
    EXPECT_EQ(cloud->samplingRate, KV_MAX_CLOUD_RATE);
    f.scene.ADCBegin(f.channel, KvVector3(c.weight, c.weight, c.weight));
    KvVector3 out;
    cloud->Shadow(KvVector3(0, 0, 1), KvVector3(0, 0, 1 + c.length), KvVector3(1, 1, 1), out,
                  f.channel);
    if (c.samples >= 0) {
      EXPECT_EQ(pattern.calls, c.samples) << c.length << " " << c.weight;
    } else {
      EXPECT_LE(pattern.calls, KvMarchMaxSteps);
      EXPECT_GT(pattern.calls, 1002 + 64 * 100);
    }
  }
}

// A density grid over the box, built under Init with stderr captured.
std::string Build(KvCloudInterior *cloud, long budget, KvVector3 min, KvVector3 max) {
  cloud->SetDensityCache(budget, min, max);
  testing::internal::CaptureStderr();
  cloud->Init();
  return testing::internal::GetCapturedStderr();
}

TEST(CloudDensityGrid, SizesAndProgressLines) {
  Fixture f;
  RadialPattern &pattern = *new RadialPattern(&f.scene);  // the scene owns it
  KvCloudInterior *cloud = new KvCloudInterior(&f.scene);
  cloud->SetDensity(&pattern);
  std::string err = Build(cloud, 1, KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  ASSERT_NE(cloud->densityGrid, nullptr);
  EXPECT_EQ(cloud->grid.n[0] * 100 + cloud->grid.n[1] * 10 + cloud->grid.n[2], 666);
  EXPECT_EQ(pattern.calls, 216);
  std::string lines = "KvCloudInterior::Init()\nGrid  6 x 6 x 6\n";
  for (long k = 1; k <= 6; k++)
    lines += "\r                   \r\rVoxel " + std::to_string(36 * k) + "/216";
  EXPECT_EQ(err, lines + "\n");
  // The cell (1, 2, 3) holds the density at its lower corner.
  EXPECT_FLOAT_EQ(cloud->densityGrid[(3 * 6 + 2) * 6 + 1], KvVector3(1, 2, 3).Length() / 6);

  Build(cloud, 64, KvVector3(0, 0, 0), KvVector3(10, 10, 0.01));
  EXPECT_EQ(cloud->grid.n[0], 253);
  EXPECT_EQ(cloud->grid.n[1], 253);
  EXPECT_EQ(cloud->grid.n[2], 2);
  Build(cloud, 0, KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  EXPECT_EQ(cloud->grid.Cells(), 8);

  // A flat box, or a grid past the cap (a huge budget, or a thin box
  // whose counts run away), switches density caching off silently.
  struct {
    long budget;
    KvVector3 max;
  } off[] = {{64, KvVector3(1, 1, 0)},
             {64, KvVector3(1, -1, 1)},
             {1L << 40, KvVector3(1, 1, 1)},
             {1024, KvVector3(1000, 1000, 1e-12)}};
  for (auto &o : off) {
    EXPECT_EQ(Build(cloud, o.budget, KvVector3(0, 0, 0), o.max), "");
    EXPECT_EQ(cloud->densityCaching, 0);
    EXPECT_EQ(cloud->densityGrid, nullptr);
  }
}

TEST(CloudDensityGrid, IntegrateWalksCellsToTheirExit) {
  Fixture f;
  ProbePattern &pattern = *new ProbePattern(&f.scene);  // the scene owns it
  pattern.scalar = 3.0;
  KvCloudInterior *cloud = new KvCloudInterior(&f.scene);
  cloud->SetDensity(&pattern);
  Build(cloud, 0, KvVector3(0, 0, 0), KvVector3(2, 2, 2));  // cells of 1
  double tau = -1;
  // Inside one cell: counted from the start to the cell's exit.
  cloud->Integrate(KvVector3(0.2, 0.5, 0.5), KvVector3(0.4, 0.5, 0.5), tau);
  EXPECT_NEAR(tau, 3.0 * 0.8, 1e-12);
  // From outside: entered at the face, through both cells.
  cloud->Integrate(KvVector3(-5, 0.5, 0.5), KvVector3(5, 0.5, 0.5), tau);
  EXPECT_NEAR(tau, 6.0, 1e-12);
  // Ends before the box, misses it, no length: nothing.
  for (auto seg : {std::make_pair(KvVector3(-5, 0.5, 0.5), KvVector3(-1, 0.5, 0.5)),
                   std::make_pair(KvVector3(-5, 3, 0.5), KvVector3(5, 3, 0.5)),
                   std::make_pair(KvVector3(1, 1, 1), KvVector3(1, 1, 1))}) {
    cloud->Integrate(seg.first, seg.second, tau);
    EXPECT_EQ(tau, 0.0);
  }
  // Shadow reads the grid: no pattern call.
  int calls = pattern.scalarCalls;
  KvVector3 out;
  cloud->Shadow(KvVector3(-5, 0.5, 0.5), KvVector3(5, 0.5, 0.5), KvVector3(1, 1, 1), out, 0);
  EXPECT_EQ(pattern.scalarCalls, calls);
  EXPECT_NEAR(out.x, std::exp(-0.1 * 6.0), 1e-12);
  // Density caching switched on after Init: the pattern is marched.
  KvCloudInterior *late = new KvCloudInterior(&f.scene);
  late->SetDensity(&pattern);
  late->SetDensityCache(1, KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  late->Shadow(KvVector3(0, 0, 0), KvVector3(0, 0, 1), KvVector3(1, 1, 1), out, f.channel);
  EXPECT_GT(pattern.scalarCalls, calls);
  EXPECT_NEAR(out.x, std::exp(-0.1 * 3.0), 1e-9);
}

TEST(CloudVolume, CachedLightStaysCloseToTheDirectLight) {
  Fixture f;
  KvArgList light = List({"position", KvVector3(0, 3, 0), "color", KvVector3(10, 10, 10)});
  f.scene.LightOn(f.scene.NewLight("point", light));
  KvCloudInterior *direct = f.Make<KvCloudInterior>("cloud", KvArgList());
  KvCloudInterior *cached = f.Make<KvCloudInterior>(
      "cloud", List({"shadow-caching", KvVector3(-1, -1, -1), KvVector3(1, 1, 1)}));
  f.scene.Initialize();
  ASSERT_NE(cached->shadowCache, nullptr);
  KvVector3 a(0, 0, 0), b(0, 0, 0), out;
  for (int i = 0; i < 200; i++) {
    double x = -0.9 + 0.009 * i;
    direct->Volume(KvVector3(x, -1, 0), KvVector3(x, 1, 0), KvVector3(0, 0, 0), out, f.channel);
    a += out;
    cached->Volume(KvVector3(x, -1, 0), KvVector3(x, 1, 0), KvVector3(0, 0, 0), out, f.channel);
    b += out;
  }
  EXPECT_GT(a.x, 0.0);
  EXPECT_NEAR(b.x / a.x, 1.0, 0.05);
}

// ---- hyper ----

TEST(HyperGrid, SizesFollowBudgetAndRate) {
  Fixture f;
  RadialPattern &pattern = *new RadialPattern(&f.scene);  // the scene owns it
  KvHyperInterior *h = new KvHyperInterior(&f.scene);
  h->SetDensity(&pattern);
  struct {
    long budget;
    KvVector3 max;
    long n[3];
  } rows[] = {{1, KvVector3(1, 1, 1), {10, 10, 10}},
              {1, KvVector3(10, 1, 1), {46, 4, 4}},
              {4096, KvVector3(1, 1, 1), {50, 50, 50}},
              {0, KvVector3(1, 1, 1), {2, 2, 2}}};
  for (auto &r : rows) {
    h->SetCache(r.budget, KvVector3(0, 0, 0), r.max);
    h->Init();
    ASSERT_NE(h->cells, nullptr);
    for (int a = 0; a < 3; a++)
      EXPECT_EQ(h->grid.n[a], r.n[a]) << a;
  }
  // A flat box or a runaway grid: caching off; without a pattern too.
  for (KvVector3 max : {KvVector3(1, 0, 1), KvVector3(1e9, 1e9, 1e9)}) {
    h->SetSamples(1000000, 50);
    h->SetCache(1L << 40, KvVector3(0, 0, 0), max);
    h->Init();
    EXPECT_EQ(h->cells, nullptr);
    EXPECT_EQ(h->caching, 0);
  }
  h->SetDensity(static_cast<KvPattern *>(nullptr));
  h->SetCache(1, KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  h->Init();
  EXPECT_EQ(h->caching, 0);
}

TEST(HyperSearch, StepsRefinementAndNormal) {
  Fixture f;
  RadialPattern &pattern = *new RadialPattern(&f.scene);  // the scene owns it
  KvHyperInterior *h = new KvHyperInterior(&f.scene);
  h->SetDensity(&pattern);
  h->SetDensity(5.0);  // never reached
  KvNode node;
  EXPECT_FALSE(h->Intersect(KvVector3(0, 0, 0), KvVector3(0, 0, 1), node, 0));
  EXPECT_EQ(pattern.calls, 1 + 52);

  h->SetDensity(0.5);
  KvVector3 from(0.1, -1.3, 0.2), to(-0.05, 1.2, 0.1);
  ASSERT_TRUE(h->Intersect(from, to, node, 0));
  double step = (to - from).Length() / (long((to - from).Length() * 50) + 2);
  EXPECT_NEAR(node.point.Length(), 0.5, 0.015625 * step);
  EXPECT_GT(Dot(node.normal, node.point), 0.0);
  EXPECT_NEAR(node.normal.Length(), 1.0, 1e-12);
  EXPECT_EQ(node.material, nullptr);
  // A refinement count of 1 (or a negative one) places the crossing at the
  // last sample before the change.
  for (long count : {1L, -3L}) {
    h->SetSamples(50, count);
    ASSERT_TRUE(h->Intersect(from, to, node, 0));
    EXPECT_GT(node.point.Length(), 0.5);
    EXPECT_LT(node.point.Length(), 0.5 + step);
  }
}

TEST(HyperVolume, ShortSegmentsThresholdsAndBlackShadows) {
  Fixture f;
  KvHyperInterior *h = new KvHyperInterior(&f.scene);
  KvVector3 in(0.3, 0.5, 0.7), out;
  h->SetDensity(1.0);  // no pattern: density 1 everywhere
  h->Volume(KvVector3(0, 0, 0), KvVector3(0, 0, 0.039), in, out, f.channel);
  EXPECT_EQ(out, in);
  h->Shadow(KvVector3(0, 0, 0), KvVector3(0, 0, 1), in, out, f.channel);
  EXPECT_EQ(out, KvVector3(0, 0, 0));
  // Crossing without a material: opaque black.
  h->Volume(KvVector3(0, 0, 0), KvVector3(0, 0, 1), in, out, f.channel);
  EXPECT_EQ(out, KvVector3(0, 0, 0));
  h->SetDensity(0.5);
  h->Volume(KvVector3(0, 0, 0), KvVector3(0, 0, 1), in, out, f.channel);
  EXPECT_EQ(out, in);
  h->Shadow(KvVector3(0, 0, 0), KvVector3(0, 0, 1), in, out, f.channel);
  EXPECT_EQ(out, in);
}

TEST(HyperVolume, GridModeSkipsUniformCells) {
  Fixture f;
  RadialPattern &pattern = *new RadialPattern(&f.scene);  // the scene owns it
  KvHyperInterior *h = new KvHyperInterior(&f.scene);
  h->SetDensity(&pattern);
  h->SetCache(1, KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  h->Init();
  ASSERT_NE(h->cells, nullptr);
  KvVector3 in(1, 1, 1), out;
  // Along a line far from the sphere every cell is uniform: after the
  // first pass classified them, no density call at all.
  KvVector3 a(-2, 0.95, 0.95), b(2, 0.95, 0.95);
  h->Volume(a, b, in, out, f.channel);
  EXPECT_EQ(out, in);
  int calls = pattern.calls;
  EXPECT_GT(calls, 0);
  h->Volume(a, b, in, out, f.channel);
  EXPECT_EQ(pattern.calls, calls);
  // Through the sphere: found (black without a material) and the same
  // surface as the direct search.
  h->Volume(KvVector3(-2, 0.1, 0), KvVector3(2, 0.1, 0), in, out, f.channel);
  EXPECT_EQ(out, KvVector3(0, 0, 0));
}

// A scalar pattern: the point's height y; counts its calls.
class HeightPattern : public KvPattern {
 public:
  explicit HeightPattern(KvScene *scene) : KvPattern(scene) {}
  double &Evaluate(const KvNode &node, double, double &out) override {
    calls++;
    out = node.point.y;
    return out;
  }
  long calls = 0;
};

TEST(HyperVolume, GridSearchesOfOneCrossingTakeOneSearchesSteps) {
  // The surface y = 0 runs through every cell of the middle row of a grid
  // of some 70 cells along x; a ray just above it, at the largest step
  // count, finds every cell mixed and crosses nothing.  Its cells' searches
  // together take the steps of one search of the segment (and three more a
  // cell), not the ceiling each (about 74 x 10000).
  Fixture f;
  HeightPattern &pattern = *new HeightPattern(&f.scene);  // the scene owns it
  KvHyperInterior *h = new KvHyperInterior(&f.scene);
  h->SetDensity(&pattern);
  h->SetDensity(0.0);
  h->SetSamples(1000000, 50);
  h->SetCache(1, KvVector3(-1, -0.05, -0.05), KvVector3(1, 0.05, 0.05));
  h->Init();
  ASSERT_NE(h->cells, nullptr);
  ASSERT_GT(h->grid.n[0], 50);
  KvVector3 in(1, 1, 1), out;
  KvVector3 a(-2, 0.01, 0), b(2, 0.01, 0);
  h->Volume(a, b, in, out, f.channel);  // classifies the cells
  EXPECT_EQ(out, in);
  long classified = pattern.calls;
  h->Volume(a, b, in, out, f.channel);
  EXPECT_EQ(out, in);
  long searched = pattern.calls - classified;
  EXPECT_GT(searched, 1000);
  EXPECT_LE(searched, KvMarchMaxSteps + 3 * h->grid.n[0]);
}

TEST(HyperFactory, FormsAndReports) {
  Fixture f;
  KvHyperInterior *h =
      f.Make<KvHyperInterior>("hyper", List({"density", 0.7, "sampling", 20.9, 4L, "caching", 8L,
                                             KvVector3(0, 0, 0), KvVector3(1, 1, 1)}));
  EXPECT_EQ(h->threshold, 0.7);
  EXPECT_EQ(h->samplingRate, 20);
  EXPECT_EQ(h->tolerance, 0.25);
  EXPECT_EQ(h->caching, 1);
  EXPECT_EQ(h->budget, 8);
  EXPECT_TRUE(reports.empty());
  // The new interior is registered after its list is read: its own handle
  // names nothing yet.
  long self = f.scene.GetInteriorCount();
  h = f.Make<KvHyperInterior>(
      "hyper", List({"sampling", 3.5, "interior", self, "interior", 0L, "caching", 8L}));
  EXPECT_EQ(h->samplingRate, 3);
  EXPECT_EQ(h->refinementCount, 50);
  EXPECT_EQ(h->interior, f.scene.GetInterior(0));
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].message,
            "bad interior handle " + std::to_string(self) + " for \"interior\" parameter");
  EXPECT_EQ(reports[1].message, "wrong type for \"caching\" parameter");
  EXPECT_EQ(reports[1].location, "KvHyperInteriorFactory::Create()");
  EXPECT_EQ(reports[2].message, "wrong type for parameter id");
}

// ---- sample tree ----

TEST(CloudTree, CellsInsertAndSearch) {
  KvCloudTree a(KvVector3(0, 0, 0), KvVector3(10, 10, 10), 2.5);
  EXPECT_EQ(a.nx, 4);
  KvCloudTree b(KvVector3(0, 0, 0), KvVector3(10, 5, 0), 3.0);
  EXPECT_EQ(b.nx, 4);
  EXPECT_EQ(b.ny, 2);
  EXPECT_EQ(b.nz, 2);
  KvCloudTree c(KvVector3(0, 0, 0), KvVector3(10, 10, 10), 0.0);
  EXPECT_EQ(c.nx * c.ny * c.nz, 8);
  // A request too fine for the bucket cap gets coarser cells.
  KvCloudTree d(KvVector3(0, 0, 0), KvVector3(1e6, 1e6, 1e6), 1e-3);
  EXPECT_LE(d.nx * d.ny * d.nz, KvCloudTreeMaxCells);

  KvCloudSample s;
  s.x = 1, s.y = 1, s.z = 1;
  s.values[2] = 7.0f;
  a.Insert(s);
  a.Insert(s);
  KvCloudSample far = s;
  far.x = 9.0f;
  a.Insert(far);
  KvCloudSample outside = s;
  outside.x = 10.0f;  // on the maximum: not filed
  a.Insert(outside);
  outside.x = 1e30f;
  a.Insert(outside);
  KvPointerArray<KvCloudSample *> found;
  a.Search(KvVector3(3, 1, 1), found);
  ASSERT_EQ(found.GetSize(), 2);
  EXPECT_NE(found[0], found[1]);
  EXPECT_EQ(found[0]->values[2], 7.0f);
  a.Search(KvVector3(-1, 1, 1), found);  // less than a cell outside
  EXPECT_EQ(found.GetSize(), 4);
  a.Search(KvVector3(-20, 1, 1), found);
  a.Search(KvVector3(NAN, 1, 1), found);
  EXPECT_EQ(found.GetSize(), 4);
  // A long list is released without deep recursion.
  for (int i = 0; i < 200000; i++)
    c.Insert(s);
}

}  // namespace
