// The ray-marched media "dust", "glow" and "emit": the step rule and its
// jittered samples, the worked values of each medium, the light gathered
// through the media's integrator, the dust's volumetric-engine cache and the
// glow's lattice, and the guards around them.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "interiors/dust.h"
#include "interiors/emit.h"
#include "interiors/glow.h"
#include "interiors/ray_march.h"
#include "interiors_fixture.h"
#include "lights/light.h"

using namespace interiortest;

namespace {

const KvVector3 origin(0, 0, 0);

KvVector3 At(double length) { return KvVector3(0, 0, length); }

// Equal to a relative 1e-12 (absolute below 1).
void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-12) {
  for (int c = 0; c < 3; c++)
    EXPECT_NEAR(a[c], b[c], eps * std::fmax(1.0, std::fabs(b[c]))) << c;
}

bool Finite(const KvVector3 &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A light of one colour, at a position or without one, that may answer a
// "decay"; with `linear` its colour's red is the x of the point it lights.
// Counts the points it is asked to light.
class StubLight : public KvLight {
 public:
  StubLight(KvScene *scene, KvVector3 c) : KvLight(scene), color(c) {}
  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return 0; }
  unsigned char HasPosition() const override { return positioned; }
  unsigned char HasDirection() const override { return 0; }
  void GetPosition(double *, KvVector3 &p) const override { p = position; }
  void Emit(double *, const KvVector3 &point, KvVector3 &c, long, unsigned char, long) override {
    ++emits;
    c = color;
    if (linear)
      c.x = point.x;
  }
  void GetProperty(char *name, double &value) override {
    if (std::string(name) == "decay" && decay >= 0)
      value = decay;
  }
  KvVector3 color, position;
  double decay = -1;  // below 0: does not answer
  unsigned char positioned = 0;
  bool linear = false;
  int emits = 0;
};

class MarchedMedia : public ::testing::Test {
 protected:
  MarchedMedia() {
    reports.clear();
    scene.SetErrorHandler(Record);
    camera = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
    blind = scene.ChannelOpen(-1, KvVector3(0, 0, 0));
  }
  // A light of the set the media below gather from; the scene owns it.
  StubLight *AddLight(KvVector3 color) {
    StubLight *l = new StubLight(&scene, color);
    lights.Add(l);
    return l;
  }
  template <class T>
  T *Make() {
    T *medium = new T(&scene);  // the scene owns it
    medium->lightSet = &lights;
    return medium;
  }

  KvScene scene{1024};
  KvPointerArray<KvLight *> lights;
  long camera, blind;  // ADC values 1 and 0
};

TEST(MarchSteps, TruncatePlusTwoWithinBounds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double rate;
    long steps;
  } cases[] = {{0, 2},       {2.9, 4},  {9997.9, 9999}, {9998, 10000}, {1e300, 10000},
               {inf, 10000}, {-1.5, 1}, {-2, 0},        {-1e300, 0},   {nan, 0}};
  for (const Case &c : cases)
    EXPECT_EQ(KvMarchSteps(c.rate), c.steps) << c.rate;
}

TEST_F(MarchedMedia, DustStepsFollowLengthRateAndAdc) {
  KvDustInterior *dust = Make<KvDustInterior>();
  ProbePattern *ke = new ProbePattern(&scene);
  dust->SetKe(ke);
  dust->SetKr(KvVector3(0, 0, 0));
  KvVector3 in(0.5, 0.5, 0.5), out;
  struct Case {
    double length;
    long channel;
    int steps;
  } cases[] = {{1, camera, 7}, {1000, blind, 2}, {0, camera, 2}, {1e10, camera, 10000}};
  for (const Case &c : cases) {
    ke->points.clear();
    dust->Volume(origin, At(c.length), in, out, c.channel);
    EXPECT_EQ(long(ke->points.size()), c.steps) << c.length;
  }
  // One sample in the middle half of each step, marched from the far end.
  ke->points.clear();
  dust->Volume(origin, At(1), in, out, camera);
  ASSERT_EQ(ke->points.size(), 7u);
  for (int i = 0; i < 7; i++) {
    double start = 1.0 - i / 7.0;
    EXPECT_LE(ke->points[i].z, start - 0.25 / 7 + 1e-12);
    EXPECT_GE(ke->points[i].z, start - 0.75 / 7 - 1e-12);
  }
  EXPECT_EQ(ke->seen.flag, 1);
  EXPECT_EQ(ke->seen.origin, origin);
  EXPECT_EQ(ke->colorIn, KvVector3(0, 0, 0));
  // A count of 0 or below takes no step.
  dust->SetSamples(-3.0);
  ke->points.clear();
  EXPECT_EQ(dust->Volume(origin, At(1), in, out, camera), in);
  EXPECT_TRUE(ke->points.empty());
}

TEST_F(MarchedMedia, DustAbsorbsAndEmits) {
  KvDustInterior *dust = Make<KvDustInterior>();
  StubLight *light = AddLight(KvVector3(1, 1, 1));
  dust->SetKr(KvVector3(0, 0, 0));
  dust->SetKe(KvVector3(0.2, 0.4, 0.6));
  dust->SetKaf(0.3);
  dust->SetDensity(2.0);
  KvVector3 in(1, 0.5, 0.25), out;
  // Two steps (ADC 0) over length 4: ds = 4, T = exp(-1.2).
  double t = std::exp(-1.2);
  ExpectNear(dust->Volume(origin, At(4), in, out, blind),
             in * (t * t) + KvVector3(0.2, 0.4, 0.6) * (4 * (1 + t)));
  ExpectNear(dust->Shadow(origin, At(4), in, out, camera), in * std::exp(-2.4));
  EXPECT_EQ(dust->Volume(origin, origin, in, out, camera), in);
  // Without scattering no light is gathered.
  EXPECT_EQ(light->emits, 0);
  // A ray that leaves the scene: only the last of 10000 steps remains.
  dust->SetKaf(0.01);
  dust->SetDensity(1.0);
  EXPECT_EQ(dust->Volume(origin, At(1e10), in, out, camera), KvVector3(0.2, 0.4, 0.6) * 1e6);
}

TEST_F(MarchedMedia, ScatteredLightFallsOffWithDistance) {
  StubLight *light = AddLight(KvVector3(2, 4, 8));
  light->positioned = 1;
  light->position = KvVector3(0, 3, 0);
  // Integrators of both scattering media divide by max(r^decay, 1e-8).
  struct Case {
    double decay;
    KvVector3 at;
    double factor;
  } cases[] = {{-1, origin, 1.0 / 9}, {1, origin, 1.0 / 3},         {2, KvVector3(0, 3, 1e-5), 1e8},
               {0, origin, 1.0},      {1, KvVector3(0, 3, 0), 1e8}, {0.5, KvVector3(0, 7, 0), 0.5}};
  for (const Case &c : cases) {
    light->decay = c.decay;
    KvVector3 dusty, glowing;
    KvDustIntegrator(&scene, c.at).Illumination(light, nullptr, dusty, camera, 1);
    KvGlowIntegrator(&scene, c.at).Illumination(light, nullptr, glowing, camera, 1);
    ExpectNear(dusty, KvVector3(2, 4, 8) * c.factor);
    EXPECT_EQ(dusty, glowing);
  }
  // A light without a position is taken as it comes.
  light->positioned = 0;
  KvVector3 c;
  KvDustIntegrator(&scene, origin).Illumination(light, nullptr, c, camera, 0);
  EXPECT_EQ(c, KvVector3(2, 4, 8));
  EXPECT_FALSE(KvDustIntegrator(&scene, origin).HasPosition());
}

TEST_F(MarchedMedia, DustScattersTheLightAtEachSample) {
  StubLight *light = AddLight(KvVector3(9, 9, 9));
  light->positioned = 1;
  light->position = KvVector3(0, 3, 0);
  KvDustInterior *dust = Make<KvDustInterior>();
  ProbePattern *kr = new ProbePattern(&scene);
  kr->color = KvVector3(1, 0.5, 0);
  dust->SetKr(kr);
  dust->SetKaf(0.0);
  KvVector3 in(0.1, 0.1, 0.1), out;
  dust->Volume(origin, At(2), in, out, blind);
  ASSERT_EQ(kr->points.size(), 2u);
  KvVector3 expected = in;
  for (const KvVector3 &p : kr->points) {
    double r2 = (p - light->position).SqLength();
    expected += KvVector3(9, 4.5, 0) * (1.0 / r2);  // ds = 1
  }
  ExpectNear(out, expected);
  EXPECT_EQ(light->emits, 2);
  // A black kr at a sample skips the gathering there.
  kr->color = KvVector3(0, 0, 0);
  dust->Volume(origin, At(2), in, out, blind);
  EXPECT_EQ(light->emits, 2);
}

// Colour through dust over a few rays, with the light sampled at the
// seeded jitter.
KvVector3 Through(KvDustInterior *dust, long channel, int rays) {
  std::srand(11);
  KvVector3 sum(0, 0, 0), out;
  for (int i = 0; i < rays; i++) {
    double x = -0.8 + 1.6 * i / rays;
    sum += dust->Volume(KvVector3(x, -1, 0.1), KvVector3(x, 1, -0.1), KvVector3(0, 0, 0), out,
                        channel);
  }
  return sum;
}

TEST_F(MarchedMedia, DustCacheReusesNearbySamples) {
  StubLight *light = AddLight(KvVector3(5, 5, 5));
  light->positioned = 1;
  light->position = KvVector3(0, 0, 3);
  KvDustInterior *direct = Make<KvDustInterior>();
  KvDustInterior *cached = Make<KvDustInterior>();
  cached->SetCache(KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  scene.Initialize();
  ASSERT_NE(cached->cache, nullptr);
  EXPECT_EQ(direct->cache, nullptr);

  KvVector3 reference = Through(direct, camera, 40);
  int directEmits = light->emits;
  light->emits = 0;
  KvVector3 first = Through(cached, camera, 40);
  int firstEmits = light->emits;
  light->emits = 0;
  KvVector3 second = Through(cached, camera, 40);
  // Later samples within a step of a stored one take its value.
  EXPECT_LT(firstEmits, directEmits);
  EXPECT_LT(light->emits, firstEmits / 4);
  for (int c = 0; c < 3; c++) {
    EXPECT_NEAR(first[c], reference[c], 0.05 * reference[c]);
    EXPECT_NEAR(second[c], reference[c], 0.05 * reference[c]);
  }
  // A new preparation starts with an empty cache.
  cached->Init();
  EXPECT_NE(cached->cache, nullptr);
  light->emits = 0;
  Through(cached, camera, 1);
  EXPECT_GT(light->emits, 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MarchedMedia, DustWithoutCacheBlocksWarnsOnceAndGathersDirectly) {
  StubLight *light = AddLight(KvVector3(5, 5, 5));
  light->positioned = 1;
  light->position = KvVector3(0, 0, 3);
  KvDustInterior *direct = Make<KvDustInterior>();
  KvVector3 reference = Through(direct, camera, 3);
  struct Case {
    KvVector3 min, max;
    double sampling;
  } cases[] = {{KvVector3(-1, -1, 0), KvVector3(1, 1, 0), 5.0},
               {KvVector3(1, 1, 1), KvVector3(-1, -1, -1), 5.0},
               {KvVector3(0, 0, 0), KvVector3(10, 10, 10), 1e6},
               {KvVector3(-1, -1, -1), KvVector3(1, 1, 1), 0.0}};
  for (const Case &c : cases) {
    reports.clear();
    KvDustInterior *dust = Make<KvDustInterior>();
    dust->SetCache(c.min, c.max);
    dust->SetSamples(c.sampling);
    dust->Init();
    EXPECT_EQ(dust->cache, nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].level, 0);
    EXPECT_EQ(reports[0].location, "KvDustInterior::Init()");
    EXPECT_EQ(reports[0].message,
              "shadow-caching box holds no cache blocks, light is gathered directly");
    if (c.sampling == 5.0) {
      light->emits = 0;
      ExpectNear(Through(dust, camera, 3), reference);
      EXPECT_GT(light->emits, 0);
    }
  }
  // Caching switched on after the last preparation has no cache until the
  // next one: the light is gathered directly meanwhile.
  reports.clear();
  KvDustInterior *late = Make<KvDustInterior>();
  late->Init();
  late->SetCache(KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  ExpectNear(Through(late, camera, 3), reference);
  late->Init();
  EXPECT_NE(late->cache, nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MarchedMedia, GlowLatticeSizes) {
  struct Case {
    KvVector3 min, max;
    long samples;
    long nx, ny, nz;  // 0: caching off
  } cases[] = {
      {KvVector3(0, 0, 0), KvVector3(1, 1, 1), 6, 6, 6, 6},
      {KvVector3(0, 0, 0), KvVector3(0.1, 1, 2), 6, 2, 6, 12},
      {KvVector3(-1, 0, 0), KvVector3(1, 1, 1), 0, 2, 2, 2},
      // An overflowing lattice, a flat and an inverted box: no lattice.
      {KvVector3(0, 0, 0), KvVector3(1e6, 1e6, 1e6), 6, 0, 0, 0},
      {KvVector3(0, 0, 0), KvVector3(1e300, 1e300, 1e300), 2147483647, 0, 0, 0},
      {KvVector3(0, 0, 0), KvVector3(1, 0, 1), 6, 0, 0, 0},
      {KvVector3(0, 0, 0), KvVector3(1, -1, 1), 6, 0, 0, 0},
  };
  for (const Case &c : cases) {
    KvGlowInterior *glow = Make<KvGlowInterior>();
    glow->SetSamples(c.samples);
    glow->SetCache(c.min, c.max);
    glow->Init();
    if (c.nx == 0) {
      EXPECT_EQ(glow->caching, 0);
      EXPECT_EQ(glow->filled, nullptr);
      EXPECT_EQ(glow->red, nullptr);
      continue;
    }
    EXPECT_EQ(glow->caching, 1);
    ASSERT_NE(glow->filled, nullptr);
    EXPECT_EQ(glow->nx, c.nx);
    EXPECT_EQ(glow->ny, c.ny);
    EXPECT_EQ(glow->nz, c.nz);
    EXPECT_DOUBLE_EQ(glow->dx, (c.max.x - c.min.x) / c.nx);
    EXPECT_DOUBLE_EQ(glow->idz, c.nz / (c.max.z - c.min.z));
    for (long i = 0; i < c.nx * c.ny * c.nz; i++)
      ASSERT_EQ(glow->filled[i], 0);
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(MarchedMedia, GlowEmitsWithoutAbsorbing) {
  KvGlowInterior *glow = Make<KvGlowInterior>();
  StubLight *light = AddLight(KvVector3(1, 1, 1));
  glow->SetKr(KvVector3(0, 0, 0));
  glow->SetKe(KvVector3(0.1, 0.2, 0.3));
  glow->SetDensity(0.5);
  KvVector3 in(1, 2, 3), out;
  ExpectNear(glow->Volume(origin, At(3), in, out, camera), in + KvVector3(0.15, 0.3, 0.45));
  ExpectNear(glow->Volume(origin, At(3), in, out, blind), in + KvVector3(0.15, 0.3, 0.45));
  EXPECT_EQ(glow->Shadow(origin, At(3), in, out, camera), in);
  EXPECT_EQ(light->emits, 0);
  // With scattering, every sample gathers the light (no position: as is).
  glow->SetKr(KvVector3(1, 0, 0));
  glow->SetKe(KvVector3(0, 0, 0));
  ExpectNear(glow->Volume(origin, At(3), KvVector3(0, 0, 0), out, blind), KvVector3(1.5, 0, 0));
  EXPECT_EQ(light->emits, 2);
}

TEST_F(MarchedMedia, GlowLatticeIsFilledOnceAndInterpolated) {
  StubLight *light = AddLight(KvVector3(0, 1, 0));
  light->linear = true;
  KvGlowInterior *glow = Make<KvGlowInterior>();
  glow->SetCache(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  glow->Init();
  KvVector3 c;
  // Inside the lattice: its eight points are gathered once, at jittered
  // positions within 0.375 of a spacing.
  glow->Light(KvVector3(0.5, 0.5, 0.5), c, camera);
  EXPECT_EQ(light->emits, 8);
  EXPECT_NEAR(c.x, 0.5, 0.375 / 6 + 1e-6);
  EXPECT_EQ(c.y, 1.0);
  glow->Light(KvVector3(0.55, 0.55, 0.6), c, camera);
  EXPECT_EQ(light->emits, 8);
  // Within the last spacing below the maximum, and beyond: gathered here.
  glow->Light(KvVector3(0.95, 0.5, 0.5), c, camera);
  EXPECT_EQ(light->emits, 9);
  EXPECT_EQ(c.x, 0.95);
  // Less than a spacing below the minimum: extrapolated from the first
  // cell; farther below: gathered here.
  glow->Light(KvVector3(-0.1, 0.5, 0.5), c, camera);
  EXPECT_EQ(light->emits, 17);
  EXPECT_NEAR(c.x, -0.1, 2 * 0.375 / 6 + 1e-6);
  glow->Light(KvVector3(-0.2, 0.5, 0.5), c, camera);
  EXPECT_EQ(c.x, -0.2);
  glow->Light(KvVector3(1e300, -1e300, 0.5), c, camera);
  EXPECT_EQ(c.x, 1e300);

  // Caching switched on after the last preparation: gathered directly.
  KvGlowInterior *late = Make<KvGlowInterior>();
  late->Init();
  late->SetCache(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  late->Light(KvVector3(0.5, 0.5, 0.5), c, camera);
  EXPECT_EQ(c.x, 0.5);
  KvVector3 out;
  EXPECT_TRUE(Finite(late->Volume(origin, At(1), KvVector3(0, 0, 0), out, camera)));
}

TEST_F(MarchedMedia, EmitWorkedValues) {
  KvEmitInterior *emit = Make<KvEmitInterior>();
  KvVector3 in(0.5, 0.25, 1), kc(1, 1, 1), out;
  double t = std::exp(0.0025);
  ExpectNear(emit->Volume(origin, At(1), in, out, camera),
             in * std::pow(t, 4) + kc * (t * t * t + t * t + t + 1));
  emit->SetKaf(0.0);
  ExpectNear(emit->Volume(origin, At(1), in, out, camera), in + kc * 4);
  emit->SetSamples(4);
  ExpectNear(emit->Volume(origin, At(1), in, out, camera), in + kc * 6);
  // D weighs every step: density 2 over length 1 gives 6 x 2 kc.
  emit->SetDensity(2.0);
  ExpectNear(emit->Volume(origin, At(1), in, out, camera), in + kc * 12);
  EXPECT_EQ(emit->Volume(origin, origin, in, out, camera), in);
  EXPECT_EQ(emit->Shadow(origin, At(1), in, out, camera), in);
  emit->SetSamples(-3);
  EXPECT_EQ(emit->Volume(origin, At(1), in, out, camera), in);
}

TEST_F(MarchedMedia, EmitStaysFiniteOnLongSegments) {
  KvEmitInterior *emit = Make<KvEmitInterior>();
  KvVector3 out;
  for (KvVector3 in : {KvVector3(0, 0, 0), KvVector3(0, 1, -1)}) {
    EXPECT_TRUE(Finite(emit->Volume(origin, At(1e10), in, out, camera)));
    EXPECT_GT(out.y, 0.0);
  }
  EXPECT_TRUE(Finite(emit->Volume(origin, At(1e10), KvVector3(1e300, -1e300, 0), out, camera)));
  emit->SetKc(KvVector3(-1e300, 1e300, 0));
  emit->SetKaf(1.0);
  EXPECT_TRUE(Finite(emit->Volume(origin, At(1e10), KvVector3(1e300, 1e300, 1), out, camera)));
  emit->SetKaf(-1.0);
  EXPECT_TRUE(Finite(emit->Volume(origin, At(1e10), KvVector3(1, 1, 1), out, camera)));
}

TEST_F(MarchedMedia, EmitDrawsJitterOnlyForItsPattern) {
  KvEmitInterior *emit = Make<KvEmitInterior>();
  KvVector3 in(0, 0, 0), out;
  std::srand(5);
  int first = std::rand();
  std::srand(5);
  emit->Volume(origin, At(3), in, out, camera);
  EXPECT_EQ(std::rand(), first);

  ProbePattern *kc = new ProbePattern(&scene);
  emit->SetKc(kc);
  emit->SetKaf(0.0);
  emit->Volume(origin, At(3), in, out, blind);  // ADC plays no part: 8 steps
  ASSERT_EQ(kc->points.size(), 8u);
  for (int i = 0; i < 8; i++) {
    double start = 3.0 - 3.0 * i / 8;
    EXPECT_LE(kc->points[i].z, start - 0.75 / 8 + 1e-12);
    EXPECT_GE(kc->points[i].z, start - 2.25 / 8 - 1e-12);
  }
  EXPECT_EQ(kc->colorIn, KvVector3(1, 1, 1));
  ExpectNear(out, KvVector3(0.2, 0.4, 0.6) * 24);
}

}  // namespace
