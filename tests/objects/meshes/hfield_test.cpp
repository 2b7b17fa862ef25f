// The "hfield": worked hits, normals and parametrisation, the factory's
// reports and the empty fields it leaves, and the cell walk checked against
// a brute-force search of every cell.
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "foundation/random.h"
#include "foundation/shortcuts.h"
#include "objects/meshes/hfield.h"
#include "objects/primitives/analytic.h"
#include "tests/objects/object_test_util.h"
#include "tests/support/address_space.h"

using namespace kvobj;

namespace {

struct HFieldTest : ::testing::Test {
  CollectingScene s;
  KvHField *Make(const KvArgList &args) { return s.New<KvHField>("hfield", args); }
  // A prepared field of nx x ny heights.
  KvHField *Field(long nx, long ny, const std::vector<double> &h) {
    KvHField *f = Make(List({"size", nx, ny, "points", KvArgType(long(h.size()), h.data())}));
    if (f)
      f->Init();
    return f;
  }
};

// The nearest hit of the ray among all cells of the field, both roots of
// every cell tried, with distance in [t0, t1].
bool BruteForce(KvHField &f, const KvRay &ray, KvNode &best, double t0, double t1) {
  KvVector3 o = KvMapPoint(f.GetILCS(), ray.origin), d = KvMapDirection(f.GetILCS(), ray.direction);
  double uc = f.GetNx() - 1, vc = f.GetNy() - 1;
  KvVector3 go(o.x * uc, o.y * vc, o.z), gd(d.x * uc, d.y * vc, d.z);
  double scale = gd.Length();
  gd *= 1.0 / scale;
  bool hit = false;
  for (long j = 0; j + 1 < f.GetNy(); j++)
    for (long i = 0; i + 1 < f.GetNx(); i++) {
      KvNode node;
      const double inf = std::numeric_limits<double>::infinity();
      if (f.IntersectPatch(i, j, ray, go, gd, scale, node, t0, hit ? best.distance : t1, -inf,
                           inf)) {
        best = node;
        hit = true;
      }
    }
  return hit;
}

}  // namespace

TEST_F(HFieldTest, WorkedHitsNormalsAndParameters) {
  // One bilinear cell: the middle at u = v = 0.5 and the blended height.
  KvHField *one = Field(2, 2, {0.0, 1.0, 2.0, 5.0});
  ASSERT_NE(nullptr, one);
  KvNode node;
  ASSERT_TRUE(one->Intersect(KvRay({0.5, 0.5, 10}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_NEAR(0.5, node.u, 1e-12);
  EXPECT_NEAR(0.5, node.v, 1e-12);
  ExpectNear({0.5, 0.5, 2.0}, node.point, 1e-12);
  EXPECT_NEAR(8.0, node.distance, 1e-12);
  EXPECT_EQ(one, node.object);
  EXPECT_EQ(nullptr, node.primitive);
  ExpectNear(node.point, node.geometricPoint, 0);
  // A flat field: every normal up, flat bounds, hit in the first cell.
  KvHField *flat = Field(4, 3, std::vector<double>(12, 0.25));
  KvVector3 n;
  for (long j = 0; j < 3; j++)
    for (long i = 0; i < 4; i++) {
      flat->GetNormal(i, j, n);
      ExpectNear({0, 0, 1}, n, 0);
    }
  KvVector3 lo, hi;
  flat->BoundingBox(lo, hi);
  ExpectNear({0, 0, 0.25}, lo, 0);
  ExpectNear({1, 1, 0.25}, hi, 0);
  ASSERT_TRUE(flat->Intersect(KvRay({0.9, 0.2, 3}, {-0.1, 0.1, -1}), node, 1e-6, 1e10));
  EXPECT_NEAR(0.25, node.point.z, 1e-12);
  // Vertex normals average the one-sided slopes: a ramp along x.
  KvHField *ramp = Field(3, 2, {0, 1, 2, 0, 1, 2});
  ramp->GetNormal(1, 0, n);
  ExpectNear(KvVector3(-2, 0, 1) * (1 / std::sqrt(5.0)), n, 1e-7);
  ramp->NParametrize(0.25, 0.5, n);
  ExpectNear(KvVector3(-2, 0, 1) * (1 / std::sqrt(5.0)), n, 1e-7);
  // Containment, cells of parameters, texture corners.
  EXPECT_TRUE(ramp->IsContaining(1.0, 1.0));
  EXPECT_FALSE(ramp->IsContaining(1.0000001, 0.5));
  long i, j;
  double fu, fv;
  ramp->GetPatch(1.0, 1.0, i, j, fu, fv);
  EXPECT_EQ(1, i);
  EXPECT_EQ(0, j);
  EXPECT_EQ(1.0, fu);
  EXPECT_EQ(1.0, fv);
  ramp->GetPatch(-0.5, 0.0, i, j, fu, fv);
  EXPECT_EQ(0, i);
  EXPECT_EQ(-1.0, fu);
  double st, tt;
  ramp->tUVParametrize(0.3, 0.7, st, tt);
  EXPECT_NEAR(0.3, st, 1e-7);
  EXPECT_NEAR(0.7, tt, 1e-7);
  KvVector3 p;
  ramp->PParametrize(0.75, 0.5, p);
  ExpectNear({0.75, 0.5, 1.5}, p, 1e-12);
  ramp->Parametrize(0.75, 0.5, node);
  ExpectNear(p, node.point, 0);
  EXPECT_EQ(0.75, node.u);
  // One parameter rectangle for the z-buffer path.
  RecordingCamera camera;
  ramp->Project(camera, nullptr);
  ASSERT_EQ(1u, camera.patches.size());
  const double corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(corners[c][0], camera.patches[0][c].x);
    EXPECT_EQ(corners[c][1], camera.patches[0][c].y);
  }
  EXPECT_EQ(ramp, camera.surfaces[0]);
}

TEST_F(HFieldTest, TextureForms) {
  KvVector2 corners[4] = {KvVector2(1, 2), KvVector2(3, 4), KvVector2(5, 6), KvVector2(7, 8)};
  std::vector<double> h(4, 0.0);
  KvHField *a = Make(
      List({"size", 2L, 2L, "points", KvArgType(4, h.data()), "texture", KvArgType(4, corners)}));
  KvHField *b = Make(List({"texture", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}));
  KvHField *c =
      Make(List({"texture", KvVector2(1, 2), KvVector2(3, 4), KvVector2(5, 6), KvVector2(7, 8)}));
  for (KvHField *f : {b, c})
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(a->surface.s[k], f->surface.s[k]);
      EXPECT_EQ(a->surface.t[k], f->surface.t[k]);
    }
  double st, tt;
  a->tUVParametrize(1, 1, st, tt);
  EXPECT_EQ(7, st);
  EXPECT_EQ(8, tt);
  messages.clear();
  Make(List({"texture", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, "size", 2L, 2L}));
  EXPECT_EQ("wrong type for \"texture\" parameter", messages.at(0));
  messages.clear();
  KvHField *shortArray = Make(List({"texture", KvArgType(2, corners)}));
  EXPECT_EQ("wrong array size for \"texture\" parameter", messages.at(0));
  EXPECT_EQ(3.0f, shortArray->surface.s[1]);
  EXPECT_EQ(0.0f, shortArray->surface.s[2]);
}

TEST_F(HFieldTest, FactoryReportsAndEmptyFields) {
  struct Case {
    KvArgList args;
    std::vector<std::string> expected;
  };
  std::vector<double> six(6, 0.5), three(3, 0.5);
  const std::string size = "wrong types for \"size\" parameter", zero = "zero dimensional field",
                    count = "wrong points array size";
  const Case cases[] = {
      {List({"size", 2L}), {size, "wrong type for parameter id", zero}},
      {List({"size", 3L, 2L}), {count}},
      {List({"size", 0L, 2L}), {zero}},
      {List({"size", 1L, 3L, "points", KvArgType(3, three.data())}), {zero}},
      {List({"size", -2L, -3L, "points", KvArgType(6, six.data())}), {zero}},
      // Past the ceiling of 2^28 points: refused, naming the size and the
      // ceiling, before the points are looked at or anything allocated.
      {List({"size", 1L << 40, 1L << 40}),
       {"size 1099511627776 x 1099511627776 is past the ceiling of 268435456 points"}},
      {List({"size", 16384L, 16385L}), {"size 16384 x 16385 is past the ceiling of 268435456 points"}},
      {List({"size", 3L, 2L, "points", KvArgType(3, three.data())}), {count}},
      {List({"size", 3L, 2.0}),
       {size, "wrong type for parameter id", "wrong type for parameter id", zero}},
      {List({"points", 1.0, "size", 3L, 2L}),
       {"wrong type for \"points\" parameter", "wrong type for parameter id", count}},
      {List({"size", 3L, 2L, "points"}), {"wrong type for \"points\" parameter", count}},
      {List({"bumps", "size", 3L, 2L, "points", KvArgType(6, six.data())}),
       {"unknown parameter bumps\n"}},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    KvHField *f = Make(c.args);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(c.expected, messages);
    for (const std::string &l : locations)
      EXPECT_EQ("KvHFieldFactory::Create()", l);
    f->Init();
    if (messages.size() == 1 && messages[0] == "unknown parameter bumps\n") {
      EXPECT_EQ(3, f->GetNx());
      continue;
    }
    // An empty field: no hits, empty bounds, nothing projected.
    EXPECT_EQ(0, f->GetNx());
    EXPECT_EQ(0, f->GetNy());
    KvNode node;
    EXPECT_FALSE(f->Intersect(KvRay({0.5, 0.5, 3}, {0, 0, -1}), node, 1e-6, 1e10));
    KvVector3 lo, hi, n;
    f->BoundingBox(lo, hi);
    EXPECT_GT(lo.x, hi.x);
    EXPECT_FALSE(f->IntersectBox({-10, -10, -10}, {10, 10, 10}));
    EXPECT_FALSE(f->IntersectSphere({0, 0, 0}, 10));
    RecordingCamera camera;
    f->Project(camera, nullptr);
    EXPECT_TRUE(camera.patches.empty());
    f->NParametrize(0.5, 0.5, n);
    ExpectNear({0, 0, 1}, n, 0);
  }
}


TEST_F(HFieldTest, SettersRefuseWhatTheFieldCannotHold) {
  KvHField f(nullptr);
  // A size past the ceiling is a fault naming size and ceiling, found before
  // anything is allocated (in 64 MiB, where its 4 GiB of arrays would fail
  // as "out of memory"); arrays within the ceiling that cannot be allocated
  // (256 MiB of them in 64 MiB) are a fault, not an empty field.
  // (The address space is not capped under AddressSanitizer, whose shadow
  // alone is larger.)
  EXPECT_EXIT(
      {
#if !defined(__SANITIZE_ADDRESS__)
        CapAddressSpace(64L << 20);
#endif
        f.SetSize(16384, 16385);
      },
      testing::ExitedWithCode(1),
      "KvHField::SetSize\\(\\)\nsize 16384 x 16385 is past the ceiling of 268435456 points");
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EXIT(
      {
        CapAddressSpace(64L << 20);
        f.SetSize(4000, 4000);
      },
      testing::ExitedWithCode(1), "KvHField::SetSize\\(\\)\nout of memory");
#endif
  EXPECT_EXIT(f.SetSize(1L << 33, 1L << 33), testing::ExitedWithCode(1),
              "size 8589934592 x 8589934592 is past the ceiling");
  f.SetSize(1, 5);
  EXPECT_EQ(0, f.GetNx());
  f.SetSize(2, 3);
  EXPECT_EQ(2, f.GetNx());
  EXPECT_EQ(3, f.GetNy());
  EXPECT_FALSE(f.SetPoints(2, 0, 1.0));
  EXPECT_FALSE(f.SetPoints(0, 0, std::nan("")));
  EXPECT_TRUE(f.SetPoints(1, 2, 4.0));
  f.Init();
  EXPECT_EQ(0.0, f.MinHeight());
  EXPECT_EQ(4.0, f.MaxHeight());
  // A height that is not a number empties the field.
  std::vector<double> h(6, 1.0);
  h[4] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(f.SetPoints(h.data()));
  EXPECT_EQ(0, f.GetNx());
  f.Init();
  KvNode node;
  EXPECT_FALSE(f.Intersect(KvRay({0.5, 0.5, 3}, {0, 0, -1}), node, 1e-6, 1e10));
}

TEST_F(HFieldTest, FarSideEntryMeetsThePlateau) {
  // Heights 0, 0.5, 0.5 along x; the ray starts at x = 3 in grid units
  // (beyond the last grid line) and rises 0.15 per cell towards -x.
  KvHField *f = Field(3, 2, {0, 0.5, 0.5, 0, 0.5, 0.5});
  KvNode node;
  KvVector3 d(-0.5, 0.0, 0.15);
  ASSERT_TRUE(f->Intersect(KvRay({1.5, 0.5, 0.3}, d * (1 / d.Length())), node, 1e-6, 1e10));
  EXPECT_NEAR(5.0 / 3.0, node.point.x * 2.0, 1e-9);
  EXPECT_NEAR(0.5, node.point.z, 1e-9);
}

TEST_F(HFieldTest, CellCrossedTwice) {
  // A saddle cell: along its diagonal it rises to 0.5 and falls again, so a
  // level ray at 0.375 crosses it at u = 0.25 and again at u = 0.75.
  KvHField *f = Field(2, 2, {0, 1, 1, 0});
  KvVector3 d = KvVector3(1, 1, 0) * (1 / std::sqrt(2.0));
  KvRay ray({-1, -1, 0.375}, d);
  KvNode node;
  ASSERT_TRUE(f->Intersect(ray, node, 1e-6, 1e10));
  EXPECT_NEAR(0.25, node.u, 1e-9);
  // The nearer crossing lies before t0: the farther one is the hit.
  ASSERT_TRUE(f->Intersect(ray, node, 1.25 * std::sqrt(2.0) + 0.1, 1e10));
  EXPECT_NEAR(0.75, node.u, 1e-9);
  EXPECT_NEAR(1.75 * std::sqrt(2.0), node.distance, 1e-9);
  EXPECT_FALSE(f->Intersect(ray, node, 1e-6, 1.0));
}

TEST_F(HFieldTest, WalkAgreesWithBruteForce) {
  long state = 7;
  auto rnd = [&state] { return KvMinStdRandom(state); };
  int hits = 0, rays = 0;
  for (int terrain = 0; terrain < 16; terrain++) {
    long nx = 2 + long(rnd() * 15), ny = 2 + long(rnd() * 15);
    std::vector<double> h(nx * ny);
    for (double &x : h)
      x = (rnd() - 0.5) * (terrain % 3 == 0 ? 0.1 : 1.5);
    KvHField *f = Field(nx, ny, h);
    ASSERT_NE(nullptr, f);
    double uc = nx - 1, vc = ny - 1;
    // A direction given in grid units, as a world (object) direction.
    auto world = [&](KvVector3 g) { return KvVector3(g.x / uc, g.y / vc, g.z); };
    auto randomDir = [&] {
      KvVector3 g(rnd() - 0.5, rnd() - 0.5, rnd() - 0.5);
      return g;
    };
    for (int k = 0; k < 400; k++) {
      KvVector3 o, g;
      switch (k % 8) {
        case 0:  // from inside the box
          o = KvVector3(rnd(), rnd(), f->MinHeight() + rnd() * (f->MaxHeight() - f->MinHeight()));
          g = randomDir();
          break;
        case 1: {  // from outside, through any side
          KvVector3 target(rnd(), rnd(),
                           f->MinHeight() + rnd() * (f->MaxHeight() - f->MinHeight()));
          g = randomDir();
          KvVector3 w = world(g);
          o = target - w * (3.0 / w.Length());
          break;
        }
        case 2:  // straight down
          o = KvVector3(rnd(), rnd(), 2.0);
          g = KvVector3(0, 0, -1);
          break;
        case 3:  // along (1, 1, 1) in grid units, both ways
          o = KvVector3(rnd(), rnd() * 0.2, -1.0);
          g = k % 16 == 3 ? KvVector3(1, 1, 1) : KvVector3(-1, -1, -1);
          if (g.x < 0)
            o = KvVector3(rnd(), 1 - rnd() * 0.2, 2.0);
          break;
        case 4:  // along an x grid line
          o = KvVector3(long(rnd() * nx) / uc, rnd(), 2.0);
          g = KvVector3(0, rnd() - 0.5, -rnd());
          break;
        case 5:  // along a y grid line
          o = KvVector3(rnd(), long(rnd() * ny) / vc, 2.0);
          g = KvVector3(rnd() - 0.5, 0, -rnd());
          break;
        case 6: {  // through a grid corner, any direction
          long ci = long(rnd() * nx), cj = long(rnd() * ny);
          KvVector3 corner(ci / uc, cj / vc, h[cj * nx + ci] + (rnd() - 0.5) * 0.01);
          g = randomDir();
          KvVector3 w = world(g);
          o = corner - w * (2.0 / w.Length());
          break;
        }
        default: {  // diagonally through grid corners
          long ci = long(rnd() * nx), cj = long(rnd() * ny);
          KvVector3 corner(ci / uc, cj / vc, 0.0);
          g = KvVector3(k % 16 < 8 ? 1 : -1, k % 32 < 16 ? 1 : -1, (rnd() - 0.5) * 0.4);
          KvVector3 w = world(g);
          o = corner - w * (1.0 / w.Length()) + KvVector3(0, 0, rnd() - 0.5);
          break;
        }
      }
      KvVector3 d = world(g);
      d *= 1.0 / d.Length();
      KvRay ray(o, d);
      KvNode walked, brute;
      bool a = f->Intersect(ray, walked, 1e-6, 1e10);
      bool b = BruteForce(*f, ray, brute, 1e-6, 1e10);
      rays++;
      ASSERT_EQ(b, a) << "terrain " << terrain << " ray " << k << " from " << o.x << " " << o.y
                      << " " << o.z << " along " << g.x << " " << g.y << " " << g.z;
      if (a) {
        hits++;
        EXPECT_NEAR(brute.distance, walked.distance, 1e-9) << "terrain " << terrain << " ray " << k;
      }
    }
  }
  // Enough of the rays meet the terrain to mean something.
  EXPECT_GT(hits, rays / 3);
}

// A field made with the shortcuts' switch as given (on: with its block
// ranges, off: the plain walk only).
KvHField *FieldWithShortcuts(HFieldTest &t, bool on, long nx, long ny,
                             const std::vector<double> &h) {
  const bool was = KvShortcutsEnabled();
  KvSetShortcutsEnabled(on);
  KvHField *f = t.Field(nx, ny, h);
  KvSetShortcutsEnabled(was);
  return f;
}

TEST_F(HFieldTest, PassingOverBlocksGivesThePlainWalksHits) {
  // Rough terrains with flat lowlands, plateaus and ridges, large enough
  // for block ranges, crossed by rays that skim them (long walks), steep
  // rays, rays along grid lines and diagonals: the walk that passes over
  // blocks gives the same hits, bit for bit, as the plain walk, testing
  // fewer cells.  The last terrain is large enough for its cells to be
  // culled by coarse block ranges before their heights are read.
  long state = 11;
  auto rnd = [&state] { return KvMinStdRandom(state); };
  unsigned long long plainTests = 0, passingTests = 0;
  int hits = 0, rays = 0;
  for (int terrain = 0; terrain < 7; terrain++) {
    long nx = 70 + long(rnd() * 130), ny = 70 + long(rnd() * 130);
    if (terrain == 5)
      nx = 2 + long(rnd() * 3);  // a strip: a few columns, many rows
    if (terrain == 6) {
      nx = 1100;
      ny = 700;
    }
    std::vector<double> h(nx * ny);
    double rough = terrain % 2 ? 0.3 : 0.02;
    for (long j = 0; j < ny; j++)
      for (long i = 0; i < nx; i++) {
        double x = double(i) / nx, y = double(j) / ny;
        double hill = std::sin(7 * x + terrain) * std::cos(5 * y) - 0.3;
        h[j * nx + i] = hill > 0.0 ? hill + rough * rnd() : rnd() < 0.001 ? rnd() : 0.0;
      }
    KvHField *plain = FieldWithShortcuts(*this, false, nx, ny, h);
    KvHField *passing = FieldWithShortcuts(*this, true, nx, ny, h);
    ASSERT_NE(nullptr, plain);
    ASSERT_NE(nullptr, passing);
    double top = plain->MaxHeight();
    for (int k = 0; k < 1500; k++) {
      KvVector3 o(rnd() * 1.4 - 0.2, rnd() * 1.4 - 0.2, rnd() * 1.3 * top), d;
      switch (k % 6) {
        case 0:  // skimming, any way across
          d = KvVector3(rnd() - 0.5, rnd() - 0.5, (rnd() - 0.6) * 0.05);
          break;
        case 1:  // steep
          d = KvVector3(rnd() - 0.5, rnd() - 0.5, -rnd() * 3);
          break;
        case 2:  // along x or y, in grid units
          d = k % 12 == 2 ? KvVector3(rnd() - 0.5, 0, -rnd() * 0.1)
                          : KvVector3(0, rnd() - 0.5, -rnd() * 0.1);
          break;
        case 3:  // diagonal in grid units, either way
          d = KvVector3((k % 4 < 2 ? 1.0 : -1.0) / (nx - 1), (k % 8 < 4 ? 1.0 : -1.0) / (ny - 1),
                        (rnd() - 0.7) * 0.005);
          break;
        case 4:  // just off the diagonal, either side of the slope the walk
                 // passes over blocks below
          d = KvVector3(1.0 / (nx - 1), (1.0 - std::pow(10.0, -8 + 6 * rnd())) / (ny - 1),
                        -0.001 * rnd());
          break;
        default:  // from far above, down onto the field
          o = KvVector3(rnd(), rnd(), 5.0);
          d = KvVector3(rnd() - 0.5, rnd() - 0.5, -1.0);
          break;
      }
      d *= 1.0 / d.Length();
      KvRay ray(o, d);
      KvNode a, b;
      unsigned long long p0 = plain->CellTests(), s0 = passing->CellTests();
      bool hitPlain = plain->Intersect(ray, a, 1e-6, 1e10);
      bool hitPassing = passing->Intersect(ray, b, 1e-6, 1e10);
      if (k % 6 != 3) {  // the diagonals are walked plainly
        plainTests += plain->CellTests() - p0;
        passingTests += passing->CellTests() - s0;
      }
      EXPECT_LE(passing->CellTests() - s0, plain->CellTests() - p0);
      rays++;
      ASSERT_EQ(hitPlain, hitPassing) << "terrain " << terrain << " ray " << k;
      if (hitPlain) {
        hits++;
        ASSERT_EQ(a.distance, b.distance) << "terrain " << terrain << " ray " << k;
        EXPECT_EQ(a.u, b.u);
        EXPECT_EQ(a.v, b.v);
      }
    }
  }
  EXPECT_GT(hits, rays / 8);
  // The blocks are passed over often enough to matter (the diagonals,
  // walked plainly, left out).
  EXPECT_LT(passingTests * 2, plainTests) << passingTests << " of " << plainTests;
}

TEST_F(HFieldTest, ARayHighOverALowFieldTestsFewCells) {
  // A flat field of 512 x 512 cells at height 0 with one peak of height
  // 1 in a corner, so that its box is tall; a ray at height 0.5 crosses it
  // from side to side.  The plain walk tests every cell under the ray; the
  // walk that passes over blocks tests a few per block level.
  const long n = 513;
  std::vector<double> h(n * n, 0.0);
  h[n * n - 1] = 1.0;
  KvRay ray({-0.1, 0.3, 0.5}, KvVector3(1.0, 0.2, 0.0) * (1 / std::sqrt(1.04)));
  unsigned long long tests[2];
  for (bool on : {false, true}) {
    KvHField *f = FieldWithShortcuts(*this, on, n, n, h);
    ASSERT_NE(nullptr, f);
    KvNode node;
    unsigned long long before = f->CellTests();
    EXPECT_FALSE(f->Intersect(ray, node, 1e-6, 1e10));
    tests[on] = f->CellTests() - before;
  }
  EXPECT_GT(tests[0], 512u);
  EXPECT_LT(tests[1], 60u) << "of " << tests[0];
}

TEST_F(HFieldTest, AFieldWhoseRangesCannotBeHadIsWalkedCellByCell) {
  // The block ranges only speed the walk up: when their memory cannot be
  // had, Init still finishes and the plain walk gives the hit.
#if !defined(__SANITIZE_ADDRESS__)
  const long n = 1025;
  std::vector<double> h(n * n, 0.0);
  h[n * n - 1] = 1.0;
  KvHField f(nullptr);
  f.SetSize(n, n);
  ASSERT_TRUE(f.SetPoints(h.data()));
  KvRay ray({0.3, 0.4, 2.0}, KvVector3(0.0, 0.0, -1.0));
  EXPECT_EXIT(
      {
        CapAddressSpace(64L << 10);
        f.Init();
        KvNode node;
        const bool hit = f.Intersect(ray, node, 1e-6, 1e10);
        std::fprintf(stderr, "hit %d at %g\n", int(hit), node.distance);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "hit 1 at 2\n");
#endif
}

TEST_F(HFieldTest, TransformedFieldBoundsAndHits) {
  KvTransform t, it;
  t.Scaling(KvVector3(4, 2, 0.5));
  it.Scaling(KvVector3(0.25, 0.5, 2));
  KvHField *f = Field(3, 3, {0, 1, 0, 1, 2, 1, 0, 1, 0});
  f->lcs = &t;
  f->ilcs = &it;
  KvVector3 lo, hi, c;
  double r;
  f->BoundingBox(lo, hi);
  ExpectNear({0, 0, 0}, lo, 0);
  ExpectNear({4, 2, 1}, hi, 0);
  f->BoundingSphere(c, r);
  ExpectNear({2, 1, 0.5}, c, 1e-12);
  EXPECT_NEAR(std::sqrt(4 + 1 + 0.25), r, 1e-12);
  EXPECT_TRUE(f->IntersectBox({4, 2, 1}, {5, 5, 5}));
  EXPECT_FALSE(f->IntersectBox({4.01, 0, 0}, {5, 5, 5}));
  EXPECT_TRUE(f->IntersectSphere({2, 1, 3}, 2.01));
  EXPECT_FALSE(f->IntersectSphere({2, 1, 3}, 1.99));
  KvNode node;
  ASSERT_TRUE(f->Intersect(KvRay({2, 1, 5}, {0, 0, -1}), node, 1e-6, 1e10));
  ExpectNear({2, 1, 1}, node.point, 1e-12);
  EXPECT_NEAR(4, node.distance, 1e-12);
  // The normal is carried by the inverse transpose: still straight up at
  // the peak.
  EXPECT_NEAR(0, node.normal.x, 1e-7);
  EXPECT_GT(node.normal.z, 0);
  // A ray origin far away in grid units still finds the field.
  ASSERT_TRUE(f->Intersect(KvRay({2, 1, 1e6}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_NEAR(1e6 - 1, node.distance, 1e-6);
  f->lcs = nullptr;
  f->ilcs = nullptr;
}
