// "map": texels at the hit through the surface, plane, sphere and cylinder
// mappings of KVT and TGA images, the wrap, the frame and texture matrices,
// mirroring, displacement, and the factory's parameters.
#include <cmath>
#include <unistd.h>

#include "image/texture.h"
#include "image/tga.h"
#include "pattern_fixture.h"
#include "patterns/framework/map.h"
#include "patterns/framework/mapping.h"
#include "patterns/framework/projection.h"
#include "scene/object.h"

using namespace kvpat;

namespace {

const long kW = 4, kH = 2;

// The colour written at pixel (x, y) of the test images.
KvVector3 Pixel(long x, long y) { return KvVector3((x + 1) / 8.0, (y + 1) / 4.0, 0.5); }

struct Tga : KvTGASaver {
  unsigned char HasCChannel() const override { return 1; }
  unsigned char HasAChannel() const override { return 0; }
  unsigned short GetWidth() const override { return kW; }
  unsigned short GetHeight() const override { return kH; }
  void GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                 unsigned char &b) const override {
    KvVector3 c = Pixel(x, y);
    r = static_cast<unsigned char>(c.x * 256), g = static_cast<unsigned char>(c.y * 256);
    b = static_cast<unsigned char>(c.z * 256);
  }
};

// A surface whose texture coordinates are its surface coordinates halved.
struct HalfUV : KvObject {
  HalfUV() : KvObject(nullptr) {}
  unsigned char IsSurface() const override { return 1; }
  void tUVParametrize(double u, double v, double &s, double &t) const override {
    s = u / 2;
    t = v / 2;
  }
};

struct MapTest : PatternTest {
  std::string kvt = "map_test_" + std::to_string(getpid()) + ".kvt";
  std::string tga = "map_test_" + std::to_string(getpid()) + ".tga";
  std::string white = "map_white_" + std::to_string(getpid()) + ".kvt";

  void SetUp() override {
    PatternTest::SetUp();
    KvTextureServer server(256);
    {
      KvTexture t(&server, kvt.c_str(), "w");
      t.SetFormat(kW, kH, 1, 0, 0);
      for (long y = 0; y < kH; y++)
        for (long x = 0; x < kW; x++)
          t.SetCPixel(x, y, Pixel(x, y));
      KvTexture w(&server, white.c_str(), "w");
      w.SetFormat(1, 1, 1, 0, 0);
      w.SetCPixel(0, 0, KvVector3(1, 1, 1));
    }
    Tga saver;
    ASSERT_EQ(KvSaveTGA(tga.c_str(), &saver), 1);
  }
  void TearDown() override {
    unlink(kvt.c_str());
    unlink(tga.c_str());
    unlink(white.c_str());
  }

  // A map over an image file, made through the factory.
  KvMapPattern *Map(const std::string &file, KvArgList args) {
    long texture = scene.NewTexture(file.c_str());
    EXPECT_GE(texture, 0);
    KvArgList all = Args("texture", texture);
    for (long k = 0; k < args.GetSize(); k++)
      all.Add(args.Get(k));
    return Make<KvMapPattern>("map", all);
  }

  // The texel the image holds at pixel (x, y), as the scene's texture reads it.
  KvVector3 Texel(KvMapPattern *map, long x, long y) {
    KvVector3 c;
    map->texture->GetCPixel(x, y, c);
    return c;
  }
};

KvVector3 Colour(KvPattern *p, const KvNode &node, KvVector3 in = {1, 1, 1}) {
  KvVector3 out;
  return p->Evaluate(node, in, out);
}

double Value(KvPattern *p, const KvNode &node, double in = 1.0) {
  double out;
  return p->Evaluate(node, in, out);
}

void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace

TEST_F(MapTest, SurfaceMappingReadsWrappedTexelsOfKvtAndTga) {
  for (const std::string &file : {kvt, tga}) {
    SCOPED_TRACE(file);
    KvMapPattern *map = Map(file, KvArgList());
    // (u, v) at pixel corners: the smooth filter gives the pixel itself.
    struct {
      double u, v;
      long x, y;
    } cases[] = {{0.0, 0.0, 0, 0},   {0.25, 0.5, 1, 1}, {0.5, 0.0, 2, 0},
                 {-0.25, 2.5, 3, 1}, {1.0, 1.0, 0, 0},  {3.75, -1.5, 3, 1}};
    for (const auto &c : cases) {
      KvVector3 texel = Texel(map, c.x, c.y);
      ExpectNear(texel, Pixel(c.x, c.y), 0.01);
      KvNode node = Hit({0, 0, 0}, {0, 0, 1}, c.u, c.v);
      EXPECT_EQ(Colour(map, node), texel) << c.u << " " << c.v;
      EXPECT_EQ(Colour(map, node, {2, 0, -1}), KvVector3(2 * texel.x, 0, -texel.z));
      EXPECT_EQ(Value(map, node, 0.5), 0.5 * texel.Length());
    }
    // Between pixels the smooth step blends the neighbours.
    KvNode mid = Hit({0, 0, 0}, {0, 0, 1}, 0.125, 0.0);
    KvVector3 a = Texel(map, 0, 0), b = Texel(map, 1, 0);
    ExpectNear(Colour(map, mid), a + (b - a) * 0.5);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapTest, SurfaceObjectsGiveTheirTextureCoordinates) {
  KvMapPattern *map = Map(kvt, KvArgList());
  HalfUV surface;
  KvNode node = Hit({0, 0, 0}, {0, 0, 1}, 1.5, 1.0);
  node.object = &surface;
  EXPECT_EQ(Colour(map, node), Texel(map, 3, 1));
  // A non-surface object keeps the hit's own (u, v).
  KvObject plain(nullptr);
  node.object = &plain;
  node.u = 0.25;
  node.v = 0.0;
  EXPECT_EQ(Colour(map, node), Texel(map, 1, 0));
}

TEST_F(MapTest, UnderAProjectionReadsTheProjectedCoordinates) {
  KvMapPattern *map = Map(kvt, KvArgList());
  long handle = scene.GetPatternCount() - 1;
  KvPattern *projection = Make("projection", Args("pattern", handle));
  // The plane projection of (-0.5, 0) is (0.25, 0.5); the hit's own
  // object and (u, v) are not consulted.
  HalfUV surface;
  KvNode node = Hit({-0.5, 0, 3}, {0, 0, 1}, 0.9, 0.1);
  node.object = &surface;
  EXPECT_EQ(Colour(projection, node), Texel(map, 1, 1));
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapTest, PlaneMappingIsTransparentOutsideTheFrame) {
  KvMapPattern *map = Map(kvt, Args("type", "plane"));
  KvNode inside = Hit({0.75, 0.5, 9}, {0, 0, 2});
  EXPECT_EQ(Colour(map, inside), Texel(map, 3, 1));
  for (KvVector3 p : {KvVector3(1.5, 0.5, 0), KvVector3(0.5, -0.1, 0), KvVector3(-2, 3, 1)}) {
    KvNode node = Hit(p, {0, 0, 2});
    KvVector3 q;
    EXPECT_EQ(Colour(map, node, {0.1, 0.2, 0.3}), KvVector3(0.1, 0.2, 0.3));
    EXPECT_EQ(Value(map, node, 0.7), 0.7);
    EXPECT_EQ(map->Displace(node, q), p);
  }
  // The frame answers with its own values when they are set.
  map->SetFrameColor({0.5, 2, 0});
  map->SetFrameValue(3.0);
  map->SetFrameDepth(2.0);
  KvNode outside = Hit({2, 2, 2}, {0, 0, 4});
  KvVector3 q;
  EXPECT_EQ(Colour(map, outside, {1, 1, 1}), KvVector3(0.5, 2, 0));
  EXPECT_EQ(Value(map, outside, 0.5), 1.5);
  EXPECT_EQ(map->Displace(outside, q), KvVector3(2, 2, 2 + 2.0 * 0.1));
}

TEST_F(MapTest, SphereAndCylinderCoordinates) {
  KvMapPattern map(nullptr);
  struct {
    long type;
    KvVector3 p;
    double s, t;
  } cases[] = {
      {KvMapPattern::SPHERE, {1, 0, 0}, 0.0, 0.5},
      {KvMapPattern::SPHERE, {0, 1, 0}, 0.25, 0.5},
      {KvMapPattern::SPHERE, {0, -1, 0}, 0.75, 0.5},
      {KvMapPattern::SPHERE, {0, 0, 0}, 0.25, 0.5},
      {KvMapPattern::SPHERE, {0, 0, 2}, NAN, 0.0},
      {KvMapPattern::SPHERE, {0, 0, -2}, NAN, 1.0},
      {KvMapPattern::CYLINDER, {-2, 0, 0.25}, 0.5, 0.25},
      {KvMapPattern::CYLINDER, {0, -3, 1.5}, 0.75, 1.5},
      {KvMapPattern::CYLINDER, {0, 0, 0.5}, NAN, 0.5},
      {7, {0.5, 0.5, 0.5}, NAN, NAN},
  };
  for (const auto &c : cases) {
    map.SetType(c.type);
    double s, t;
    map.Coordinates(Hit(c.p), s, t);
    SCOPED_TRACE(std::to_string(c.type));
    if (std::isnan(c.s))
      EXPECT_TRUE(std::isnan(s));
    else
      EXPECT_NEAR(s, c.s, 1e-15);
    if (std::isnan(c.t))
      EXPECT_TRUE(std::isnan(t));
    else
      EXPECT_NEAR(t, c.t, 1e-15);
  }

  // Poles, the cylinder's axis and undefined types lie outside the frame.
  KvMapPattern *sphere = Map(kvt, Args("type", "sphere", "frame-color", KvVector3(0, 1, 0)));
  EXPECT_EQ(Colour(sphere, Hit({0, 0, 1})), KvVector3(0, 1, 0));
  EXPECT_EQ(Colour(sphere, Hit({0, -1, 0})), Texel(sphere, 3, 1));
  KvMapPattern *other = Map(kvt, Args("type", 7L));
  EXPECT_EQ(Colour(other, Hit({0.5, 0.5, 0.5}), {0.25, 0.5, 1}), KvVector3(0.25, 0.5, 1));
}

TEST_F(MapTest, DisplacementAlongTheUnitNormal) {
  KvMapPattern *map = Map(white, Args("depth", 0.5));
  KvNode node = Hit({1, 2, 3}, {0, 0, 10}, 0.3, 0.3);
  KvVector3 q;
  // White, as near as the file's colour codec keeps it.
  double len = Texel(map, 0, 0).Length();
  EXPECT_NEAR(len, std::sqrt(3.0), 0.01);
  EXPECT_EQ(Value(map, node, 2.0), 2.0 * len);
  EXPECT_EQ(map->Displace(node, q), KvVector3(1, 2, 3 + len * 0.5));
  node.normal = KvVector3(0, 0, 0);
  EXPECT_EQ(map->Displace(node, q), KvVector3(1, 2, 3));
  KvVector3 n;
  node.normal = KvVector3(0, 3, 0);
  EXPECT_EQ(map->Bump(node, n), KvVector3(0, 3, 0));
}

TEST_F(MapTest, MirroringAndNearestLookup) {
  KvMapPattern *map = Map(kvt, Args("orientation", 1L, 0L));
  EXPECT_EQ(map->mirrorU, 1);
  EXPECT_EQ(map->mirrorV, 0);
  // w.x = 0.25 is read at tu = 0.75.
  EXPECT_EQ(Colour(map, Hit({}, {0, 0, 1}, 0.25, 0.5)), Texel(map, 3, 1));
  map->SetOrientation(0, 1);
  EXPECT_EQ(Colour(map, Hit({}, {0, 0, 1}, 0.25, 0.5)), Texel(map, 1, 1));
  map->SetOrientation(0, 0);
  map->SetFilter(nullptr);
  EXPECT_EQ(Colour(map, Hit({}, {0, 0, 1}, 0.49, 0.99)), Texel(map, 1, 1));
  // The low 8 bits of each int.
  KvMapPattern *bits = Map(kvt, Args("orientation", 256L, 257L));
  EXPECT_EQ(bits->mirrorU, 0);
  EXPECT_EQ(bits->mirrorV, 1);
}

TEST_F(MapTest, WithoutTextureTheFramePassesThrough) {
  KvMapPattern *map = Make<KvMapPattern>("map", Args("frame-color", KvVector3(0, 0, 1)));
  KvNode inside = Hit({1, 2, 3}, {0, 0, 1}, 0.5, 0.5);
  KvVector3 q;
  EXPECT_EQ(Colour(map, inside, {0.2, 0.3, 0.4}), KvVector3(0.2, 0.3, 0.4));
  EXPECT_EQ(Value(map, inside, 0.7), 0.7);
  EXPECT_EQ(map->Displace(inside, q), KvVector3(1, 2, 3));
  map->SetType(KvMapPattern::PLANE);
  EXPECT_EQ(Colour(map, inside, {1, 1, 1}), KvVector3(0, 0, 1));
}

TEST(MapFrame, InverseKeepsTheAdjugateOfASingularMatrix) {
  KvMatrix3 m = Rows({2, 0, 0, 0, 4, 0, 0, 0, 1});
  EXPECT_EQ(KvInvertFrame(m), Rows({0.5, 0, 0, 0, 0.25, 0, 0, 0, 1}));
  // Determinant 1e-7: stored as the adjugate, unscaled.
  KvMatrix3 tiny = Rows({1e-7, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(KvInvertFrame(tiny), Rows({1, 0, 0, 0, 1e-7, 0, 0, 0, 1e-7}));
  KvMatrix3 general = Rows({1, 2, 0, 0, 1, 3, 4, 0, 1});
  KvMatrix3 inverse = KvInvertFrame(general), product;
  Multiply(general, inverse, product);
  for (int k = 0; k < 9; k++)
    EXPECT_NEAR(product.m[k], k % 4 == 0 ? 1.0 : 0.0, 1e-15);
}

TEST(MapFrame, UnitWrap) {
  struct {
    double x, wrapped;
  } cases[] = {{0.0, 0.0},  {1.0, 1.0}, {0.5, 0.5},  {2.5, 0.5},  {-0.25, 0.75},
               {-1.0, 0.0}, {2.0, 0.0}, {-3.5, 0.5}, {1e300, 0.0}};
  for (const auto &c : cases)
    EXPECT_EQ(KvUnitWrap(c.x), c.wrapped) << c.x;
  EXPECT_TRUE(std::isnan(KvUnitWrap(NAN)));
  EXPECT_TRUE(std::isnan(KvUnitWrap(INFINITY)));
  EXPECT_EQ(KvMapFilter(0.5), 0.5);
  EXPECT_EQ(KvMapFilter(0.25), (3.0 - 0.5) * 0.0625);
}

TEST_F(MapTest, FactoryDefaultsAndTypes) {
  KvMapPattern *map = Make<KvMapPattern>("map", KvArgList());
  EXPECT_EQ(map->texture, nullptr);
  EXPECT_EQ(map->type, KvMapPattern::SURFACE);
  EXPECT_EQ(map->depth, 0.1);
  EXPECT_EQ(map->iframe, KvMatrix3::IdentityMatrix());
  EXPECT_EQ(map->imatrix, KvMatrix3::IdentityMatrix());
  EXPECT_EQ(map->frameColor, KvVector3(1, 1, 1));
  EXPECT_EQ(map->frameValue, 1.0);
  EXPECT_EQ(map->frameDepth, 0.0);
  EXPECT_EQ(map->filter, &KvMapFilter);
  EXPECT_TRUE(messages.empty());

  struct {
    KvArgList args;
    long type;
  } cases[] = {{Args("type", "sphere"), 2},
               {Args("type", "cylinder"), 3},
               {Args("type", 7L), 7},
               {Args("type", "plane", "type", "Sphere", "depth", 0.5), 1}};
  for (const auto &c : cases)
    EXPECT_EQ(Make<KvMapPattern>("map", c.args)->type, c.type);
  EXPECT_EQ(messages, std::vector<std::string>{"unknown type"});
  EXPECT_EQ(locations.back(), "KvMapPatternFactory::Create()");
}

TEST_F(MapTest, FactoryComposesTheFrame) {
  // Offset 0.25 and scale 0.5: the frame covers s and t from 0.25 to 0.75.
  KvMapPattern *map =
      Make<KvMapPattern>("map", Args("type", "plane", "frame-offset", 0.25, "frame-scale", 0.5,
                                     "frame-color", KvVector3(0, 0, 0)));
  struct {
    double s, t;
    bool inside;
  } cases[] = {{0.25, 0.25, true}, {0.75, 0.75, true}, {0.5, 0.3, true},
               {0.2, 0.5, false},  {0.5, 0.8, false},  {0.76, 0.76, false}};
  for (const auto &c : cases)
    EXPECT_EQ(Colour(map, Hit({c.s, c.t, 0})) == KvVector3(1, 1, 1), c.inside) << c.s << " " << c.t;

  // The moved square turns about (0.5, 0.5): its corner (0.5, 0) goes to (0, 0.5).
  map = Make<KvMapPattern>("map",
                           Args("frame-rotation", M_PI / 2, "frame-offset", KvVector2(0.5, 0)));
  KvVector3 r;
  Multiply(map->iframe, KvVector3(0.0, 0.5, 1.0), r);
  EXPECT_NEAR(r.x, 0.0, 1e-15);
  EXPECT_NEAR(r.y, 0.0, 1e-15);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapTest, FactoryComposesTheTextureMatrix) {
  KvVector3 w;
  // Scale 2: the image shown twice as large.
  KvMapPattern *map = Make<KvMapPattern>("map", Args("scale", 2.0));
  Multiply(map->imatrix, KvVector3(0.5, 0.75, 1), w);
  EXPECT_EQ(w, KvVector3(0.25, 0.375, 1));
  // Without rotation tu = r.x / kx - ox and tv = r.y / ky - oy.
  map = Make<KvMapPattern>("map", Args("offset", KvVector2(0.25, 0.5), "scale", KvVector2(2, 4)));
  Multiply(map->imatrix, KvVector3(0.5, 1, 1), w);
  EXPECT_NEAR(w.x, 0.0, 1e-15);
  EXPECT_NEAR(w.y, -0.25, 1e-15);
  // A quarter turn carries (0.75, 0.5) to (0.5, 0.75).
  map = Make<KvMapPattern>("map", Args("rotation", M_PI / 2));
  Multiply(map->imatrix, KvVector3(0.75, 0.5, 1), w);
  EXPECT_NEAR(w.x, 0.5, 1e-15);
  EXPECT_NEAR(w.y, 0.75, 1e-15);
  EXPECT_TRUE(messages.empty());
}

TEST_F(MapTest, FactoryLastMatrixParameterDecides) {
  const KvMatrix3 m = Rows({2, 0, 0, 0, 2, 0, 0, 0, 1});
  const KvMatrix3 half = Rows({0.5, 0, 0, 0, 0.5, 0, 0, 0, 1});
  // "frame" then "frame-rotation": composed from the rotation.
  EXPECT_EQ(Make<KvMapPattern>("map", Args("frame", m, "frame-rotation", 0.0))->iframe,
            KvMatrix3::IdentityMatrix());
  // "frame-rotation" then "frame": the matrix is kept.
  EXPECT_EQ(Make<KvMapPattern>("map", Args("frame-rotation", 0.5, "frame", m))->iframe, half);
  EXPECT_EQ(Make<KvMapPattern>("map", Args("scale", 4.0, "matrix", m))->imatrix, half);
  EXPECT_TRUE(messages.empty());

  // A refused "frame" still suppresses the composed frame.
  KvMapPattern *map = Make<KvMapPattern>("map", Args("frame-rotation", 0.5, "frame", 1.0));
  EXPECT_EQ(map->iframe, KvMatrix3::IdentityMatrix());
  // A refused "frame-offset" clears the flag and keeps the offset.
  map = Make<KvMapPattern>("map", Args("frame", m, "frame-offset", 1L));
  EXPECT_EQ(map->iframe, KvMatrix3::IdentityMatrix());
  std::vector<std::string> expected = {
      "wrong type for \"frame\" parameter", "wrong type for parameter id",
      "wrong type for \"frame-offset\" parameter", "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(locations, std::vector<std::string>(4, "KvMapPatternFactory::Create()"));
}

TEST_F(MapTest, FactoryReportsBadValues) {
  KvMapPattern *map = Make<KvMapPattern>(
      "map", Args("orientation", 1L, 0.5, "texture", 3L, "frame-depth", 1L, "depth", 0.25));
  EXPECT_EQ(map->mirrorU, 0);
  EXPECT_EQ(map->texture, nullptr);
  EXPECT_EQ(map->frameDepth, 0.0);
  EXPECT_EQ(map->depth, 0.25);
  std::vector<std::string> expected = {"wrong type for \"orientation\" parameter",
                                       "wrong type for parameter id",
                                       "wrong type for parameter id",
                                       "bad texture handle 3 for \"texture\" parameter",
                                       "wrong type for \"frame-depth\" parameter",
                                       "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
}
