// "pinhole" z-buffer rendering: bucket and region sizes, stage lines, the
// image handed to the imagers, projection and clipping, filing of pieces,
// the dicing of all four kinds of piece, and agreement with the ray-traced
// image for real spheres, triangles and a closed mesh.
#include <cmath>
#include <cstring>
#include <functional>
#include <regex>

#include <sys/resource.h>
#include <unistd.h>

#include "camera_fixture.h"
#include "foundation/arg_type.h"
#include "objects/meshes/mesh.h"
#include "scene/material_stack.h"
#include "scene/object.h"
#include "tests/support/address_space.h"

using namespace camtest;

namespace {

// Pixel alpha (coverage) and depth of the finished image.
struct Picture {
  long w = 0, h = 0;
  std::vector<double> alpha, depth;
  double A(long x, long y) const { return alpha[y * w + x]; }
  double Z(long x, long y) const { return depth[y * w + x]; }
};
Picture *picture = nullptr;

void Capture(RecordingImager *, KvTexture *image) {
  for (long y = 0; y < picture->h; y++)
    for (long x = 0; x < picture->w; x++) {
      double a, z;
      image->GetAPixel(x, y, a);
      image->GetZPixel(x, y, z);
      picture->alpha.push_back(a);
      picture->depth.push_back(z);
    }
}

// A flat unit square o + u U + v V (u, v in 0..1) with an optional hole in
// its parameter domain; it projects itself as one of the four kinds.
class Card : public KvObject {
 public:
  Card(KvScene *scene, int kind_, KvVector3 o_, KvVector3 U_, KvVector3 V_)
      : KvObject(scene), kind(kind_), o(o_), U(U_), V(V_) {}
  unsigned char IsSurface() const override { return 1; }
  void Xform(const KvTransform &t) override {
    o = t.Point(o);
    U = t.Direction(U);
    V = t.Direction(V);
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    KvVector3 p[4] = {o, o + U, o + U + V, o + V};
    lo = hi = p[0];
    for (const KvVector3 &q : p) {
      lo = KvVector3(std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z));
      hi = KvVector3(std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z));
    }
  }
  unsigned char IsContaining(double u, double v) const override {
    if (u < 0 || v < 0 || u > 1 || v > 1)
      return 0;
    return !(hole && u > 0.4 && u < 0.6 && v > 0.4 && v < 0.6);
  }
  void Parametrize(double u, double v, KvNode &node) const override {
    node.point = node.geometricPoint = o + U * u + V * v;
    KvVector3 n;
    Cross(U, V, n);
    n.Normalize();
    node.normal = node.geometricNormal = n;
    node.u = u;
    node.v = v;
  }
  void Project(KvCamera &camera, KvObject *owner) const override {
    KvObject *self = const_cast<Card *>(this);
    KvObject *given = ownerOverride ? ownerOverride : owner;
    const double q[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    KvNode r[4];
    KvVector2 uv[4];
    for (int i = 0; i < 4; i++) {
      Parametrize(q[i][0], q[i][1], r[i]);
      r[i].object = self;
      r[i].material = GetMaterial();
      uv[i] = KvVector2(q[i][0], q[i][1]);
    }
    KvPinholeCamera &c = static_cast<KvPinholeCamera &>(camera);
    PCObject *before = c.pieces;
    if (kind == 1) {
      c.ProjectPatch(r, given);
    } else if (kind == 2) {
      KvNode a[3] = {r[0], r[1], r[2]}, b[3] = {r[0], r[2], r[3]};
      c.ProjectTriangle(a, given);
      c.ProjectTriangle(b, given);
    } else if (kind == 3) {
      c.ProjectSurfacePatch(uv, self, given);
    } else {
      KvVector2 a[3] = {uv[0], uv[1], uv[2]}, b[3] = {uv[0], uv[2], uv[3]};
      c.ProjectSurfaceTriangle(a, self, given);
      c.ProjectSurfaceTriangle(b, self, given);
    }
    for (PCObject *p = c.pieces; p != before; p = p->next)
      const_cast<Card *>(this)->filed.push_back(p->kind);
  }
  int kind;
  KvVector3 o, U, V;
  bool hole = false;
  KvObject *ownerOverride = nullptr;
  std::vector<int> filed;
};

// An owner that contains nothing.
class Nothing : public KvObject {
 public:
  using KvObject::KvObject;
  unsigned char IsContaining(const KvVector3 &) const override { return 0; }
};

// Renders the scene's camera at w x h into picture p.
void RenderInto(CameraScene &s, Picture &p, long w, long h) {
  p = Picture();
  p.w = w;
  p.h = h;
  picture = &p;
  s.imager->onEnd = Capture;
  testing::internal::CaptureStderr();
  s.scene.Render(0, w, h, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
}

Card *AddCard(CameraScene &s, int kind, KvVector3 o, KvVector3 U, KvVector3 V) {
  Card *card = new Card(&s.scene, kind, o, U, V);
  card->SetMaterial(new TestMaterial(&s.scene, KvVector3(1, 1, 1)));
  s.scene.GetInternal()->sceneObjects.Add(card);
  s.scene.GetInternal()->changed = 1;
  return card;
}

}  // namespace

TEST(PinholeZBuffer, EmptySceneStagesBucketsAndImage) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(List({"zbuffer", 1L}));
  Picture p;
  p.w = 320;
  p.h = 240;
  picture = &p;
  s.imager->onEnd = Capture;
  testing::internal::CaptureStderr();
  s.scene.Render(0, 320, 240, 0, 0, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("ZBuffer On\n"));
  EXPECT_NE(std::string::npos, err.find("00:00:00 - Projecting - 0 / 0"));
  EXPECT_NE(std::string::npos, err.find("00:00:00 - Dicing - 0 / 12"));
  EXPECT_TRUE(std::regex_search(err, std::regex("\r[0-9:]{8} - Dicing - 12 / 12$")));
  EXPECT_EQ(std::string::npos, err.find("not available"));
  // 99-pixel buckets over 100 x 100 cells: 4 across, 3 down.
  EXPECT_EQ(99, c->bucketSide);
  EXPECT_EQ(100, c->cellSide);
  EXPECT_EQ(4, c->regionsAcross);
  EXPECT_EQ(3, c->regionsDown);
  ASSERT_EQ(1u, s.imager->begins.size());
  EXPECT_EQ(1, s.imager->ends);
  ASSERT_EQ(12u, s.imager->blocks.size());
  EXPECT_EQ(297, s.imager->blocks[3].x);
  EXPECT_EQ(23, s.imager->blocks[3].w);
  EXPECT_EQ(42, s.imager->blocks[11].h);
  EXPECT_EQ(320u * 240 * 4, s.imager->samples.size());
  EXPECT_EQ(320 * 240, c->finishedPixels);
  // Every corner is a miss, shaded as the background.
  for (double a : p.alpha)
    ASSERT_EQ(1.0, a);
  // Sample positions are corners jittered by at most a quarter cell.
  for (const Sample &q : s.imager->samples) {
    ASSERT_LE(std::fabs(q.u - std::round(q.u)), 0.25 + 1e-12);
    ASSERT_LE(std::fabs(q.v - std::round(q.v)), 0.25 + 1e-12);
  }
}

TEST(PinholeZBuffer, RegionSizes) {
  struct Case {
    long samples, region, side, cells;
  } cases[] = {{4, 60, 19, 60}, {2, 0, 1, 2}, {2, 1, 1, 2}, {4, 4, 1, 6}, {4, 3, 1, 6},
               // A region beyond the image's one bucket (3 x 25 cells at
               // "aa-samples" 4, 25 at 2) holds no more cells than it.
               {4, 100, 24, 75}, {2, 1000, 24, 25}, {2, 2000000000, 24, 25}};
  for (const Case &k : cases) {
    CameraScene s;
    KvPinholeCamera *c =
        s.Camera(List({"zbuffer", 1L, "aa-samples", k.samples, "region", k.region}));
    AddCard(s, 3, KvVector3(-1, 4, -1), KvVector3(2, 0, 0), KvVector3(0, 0, 2));
    Picture p;
    RenderInto(s, p, 24, 18);
    EXPECT_EQ(k.side, c->bucketSide) << k.region;
    EXPECT_EQ(k.cells, c->cellSide) << k.region;
    EXPECT_EQ(0.75, p.A(12, 9)) << k.region;
    EXPECT_EQ(1.0, p.A(0, 0)) << k.region;
  }
}

TEST(PinholeZBuffer, BuffersBeyondMemoryFallBackToRayTracing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space limit is the sanitizer's";
#else
  // A 600 x 20 image at "region" 1000 takes 601 x 601 cells, some 70 MB;
  // with 32 MB of address space left they cannot be made, and the image is
  // rendered by rays.
  EXPECT_EXIT(
      {
        CapAddressSpace(32L << 20);
        CameraScene s;
        KvPinholeCamera *c = s.Camera(List({"zbuffer", 1L, "region", 1000L}));
        s.scene.Render(0, 600, 20, 0, 0, 1, 1);
        std::fprintf(stderr, "%s, %d finished\n", c->cellBuffer ? "buffers kept" : "no buffers",
                     s.imager->ends);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "out of memory, switching off ZBuffer(.|\n)*Rendering 600 x 20 pixels(.|\n)*no buffers, 1 "
      "finished");
#endif
}

TEST(PinholeZBuffer, ProjectionClippingAndAreas) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(List({"aspect", 2.0, "distance", 3.0}));
  c->imageWidthReal = 320;
  c->imageHeightReal = 240;
  c->imageScaleY = 240.0;
  KvVector3 out, back;
  // The pixel is twice as wide: x moves half as far; distance plays no part.
  EXPECT_TRUE(c->Project(KvVector3(1, 2, -1), out));
  EXPECT_EQ(KvVector3(160 + 60, 120 + 120, 2), out);
  EXPECT_TRUE(c->UnProject(out, back));
  EXPECT_NEAR(0.0, (back - KvVector3(1, 2, -1)).Length(), 1e-12);
  EXPECT_TRUE(c->Project(KvVector3(0, 1e-8, 0), out));
  EXPECT_FALSE(c->Project(KvVector3(1, 0.9e-8, 3), out));
  EXPECT_EQ(KvVector3(1, 3, 0.9e-8), out);

  // Clipping: corners in front (depth >= 1e-4) give the vertex counts.
  auto clip = [&](std::vector<double> depths) {
    std::vector<KvVector3> pts;
    for (double d : depths)
      pts.push_back(KvVector3(0, d, 0));
    const KvVector3 *ptr[4];
    for (size_t i = 0; i < pts.size(); i++)
      ptr[i] = &pts[i];
    long edges[6];
    double t[6];
    return pts.size() == 3 ? c->ClipTriangle(ptr, edges, t) : c->ClipPatch(ptr, edges, t);
  };
  EXPECT_EQ(3, clip({1, -1, -1}));
  EXPECT_EQ(4, clip({1, 1, -1}));
  EXPECT_EQ(0, clip({-1, -1, -1}));
  EXPECT_EQ(3, clip({1e-4, 1e-4, 1e-4}));
  EXPECT_EQ(3, clip({1, -1, -1, -1}));
  EXPECT_EQ(4, clip({1, 1, -1, -1}));
  EXPECT_EQ(5, clip({1, 1, 1, -1}));
  EXPECT_EQ(6, clip({1, -1, 1, -1}));
  EXPECT_EQ(0, clip({-1, -1, -1, -1}));
  // The clipped vertex lies on the near plane, in edge order.
  KvVector3 a(0, 2, 0), b(0, -2, 0), d(0, -2, 0);
  const KvVector3 *tri[3] = {&a, &b, &d};
  long edges[4];
  double t[4];
  ASSERT_EQ(3, c->ClipTriangle(tri, edges, t));
  EXPECT_EQ(0, edges[0]);
  EXPECT_EQ(0.0, t[0]);
  EXPECT_EQ(0, edges[1]);
  EXPECT_NEAR(0.5 - 0.25e-4, t[1], 1e-15);
  EXPECT_EQ(2, edges[2]);

  KvVector3 q[4] = {KvVector3(0, 0, 1), KvVector3(3, 1, 1), KvVector3(2, 5, 1),
                    KvVector3(-1, 2, 1)};
  EXPECT_EQ(5.0, c->AreaPoly(4, q));
  const KvVector3 *qt[4] = {&q[0], &q[1], &q[2], &q[3]};
  EXPECT_EQ(5.0, c->AreaTriangle(qt));
  EXPECT_EQ(4.0, c->AreaPatch(qt));
}

TEST(PinholeZBuffer, WriteBucketFilesBoxAndBorder) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(KvArgList());
  c->regionsAcross = 4;
  c->regionsDown = 3;
  c->bucketLists = new KvPointerArray<PCObject *>[12];
  c->pieces = nullptr;
  auto count = [&](long bx, long by) { return c->bucketLists[by * 4 + bx].GetSize(); };
  const long leftX[] = {-3, -1}, leftY[] = {0, 1};
  EXPECT_EQ(0, c->WriteBucket(2, leftX, leftY, new PCObject(2, nullptr, nullptr, 3)));
  EXPECT_EQ(nullptr, c->pieces);
  const long oneX[] = {1, 1}, oneY[] = {1, 1};
  PCObject *piece = new PCObject(3, nullptr, nullptr, 4);
  EXPECT_EQ(1, c->WriteBucket(2, oneX, oneY, piece));
  EXPECT_EQ(piece, c->pieces);
  const int expected[3][4] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}};
  for (long by = 0; by < 3; by++)
    for (long bx = 0; bx < 4; bx++)
      EXPECT_EQ(expected[by][bx], count(bx, by)) << bx << "," << by;
  // A box touching the last column gets no border to its right; a second
  // piece goes to the head of the chain.
  const long lastX[] = {3, 5}, lastY[] = {0, 0};
  PCObject *second = new PCObject(2, nullptr, nullptr, 3);
  EXPECT_EQ(1, c->WriteBucket(2, lastX, lastY, second));
  EXPECT_EQ(2, count(3, 0) + count(3, 1));
  EXPECT_EQ(1, count(2, 0));
  EXPECT_EQ(second, c->pieces);
  EXPECT_EQ(piece, second->next);
  delete[] c->bucketLists;
  c->bucketLists = nullptr;
  delete c->pieces;
  c->pieces = nullptr;
}

// Every kind covers its card and leaves the trimmed hole, an owner that
// contains nothing, and the space beside it empty.
TEST(PinholeZBuffer, AllKindsDiceCards) {
  for (int kind = 1; kind <= 4; kind++) {
    for (int variant = 0; variant < 3; variant++) {
      CameraScene s;
      s.Camera(List({"zbuffer", 1L, "aa-samples", 3L, "region", 20L}));
      Card *card = AddCard(s, kind, KvVector3(-1, 4, -1), KvVector3(2, 0, 0), KvVector3(0, 0, 2));
      Nothing *nothing = new Nothing(&s.scene);  // the scene owns it
      card->hole = variant == 1;
      if (variant == 2)
        card->ownerOverride = nothing;
      Picture p;
      RenderInto(s, p, 40, 30);
      std::string what = "kind " + std::to_string(kind) + " variant " + std::to_string(variant);
      ASSERT_FALSE(card->filed.empty()) << what;
      for (int k : card->filed)
        EXPECT_EQ(kind, k) << what;
      if (variant == 2) {
        for (double a : p.alpha)
          ASSERT_EQ(1.0, a) << what;
        continue;
      }
      // The card spans pixels 10..30 across and 5..25 down (k = 30 / tan).
      long covered = 0;
      for (long y = 8; y < 22; y++)
        for (long x = 13; x < 27; x++) {
          bool inHole = variant == 1 && x >= 19 && x <= 20 && y >= 14 && y <= 15;
          if (inHole)
            EXPECT_EQ(1.0, p.A(x, y)) << what << " at " << x << "," << y;
          else
            covered += p.A(x, y) == 0.75;
        }
      // Around the hole a ring of 12 pixels is partly covered.
      EXPECT_EQ(14 * 14 - (variant == 1 ? 16 : 0), covered) << what;
      EXPECT_EQ(1.0, p.A(2, 2)) << what;
      EXPECT_EQ(1.0, p.A(37, 27)) << what;
    }
  }
}

// A piece whose corners all project to one point is filed at once; one far
// larger than the image ends at the depth limit.
TEST(PinholeZBuffer, DegenerateAndHugePieces) {
  CameraScene s;
  s.Camera(List({"zbuffer", 1L}));
  Card *dot = AddCard(s, 3, KvVector3(0, 4, 0), KvVector3(0, 0, 0), KvVector3(0, 0, 0));
  Card *huge = AddCard(s, 2, KvVector3(-1e9, 10, -1e9), KvVector3(2e9, 0, 0), KvVector3(0, 0, 2e9));
  Picture p;
  RenderInto(s, p, 32, 24);
  EXPECT_EQ(1u, dot->filed.size());
  EXPECT_FALSE(huge->filed.empty());
  // The huge triangles cover the whole image.
  for (double a : p.alpha)
    ASSERT_EQ(0.75, a);
}

// Real spheres, a triangle and a closed mesh, rendered both ways: coverage
// and depth agree except along the silhouettes, and the mesh's shared edges
// leave no sample uncovered.
TEST(PinholeZBuffer, MatchesTheRayTracedImage) {
  auto build = [](CameraScene &s, bool zbuffer) {
    KvPinholeCamera *c = s.Camera(List({"zbuffer", zbuffer ? 1L : 0L, "eye", KvVector3(0, -6, 1),
                                        "aim", KvVector3(0, 0, 0.5), "aa-threshold", 1e10}));
    (void)c;
    long m = s.scene.NewMaterial("diffuse", KvArgList());
    s.scene.MaterialBegin(m);
    KvTransform at;
    at.Translation(KvVector3(-1.2, 0, 0.6));
    s.scene.TransformBegin(at);
    s.scene.AddObject(s.scene.NewObject("sphere", List({"radius", 0.7})));
    s.scene.TransformEnd();
    s.scene.AddObject(s.scene.NewObject(
        "triangle", List({"points", KvVector3(-3, 2, 0), KvVector3(3, 2, 0), KvVector3(0, 2, 3)})));
    // An octahedron of radius 0.8 at (1.2, 0, 0.8).
    KvVector3 pts[6] = {KvVector3(2, 0, 0.8),      KvVector3(1.2, 0.8, 0.8), KvVector3(0.4, 0, 0.8),
                        KvVector3(1.2, -0.8, 0.8), KvVector3(1.2, 0, 1.6),   KvVector3(1.2, 0, 0)};
    KvVector3 normals[1] = {KvVector3(0, 0, 1)};
    KvVector2 uv[1] = {KvVector2(0, 0)};
    long sizes[8], idx[24], zero[24] = {0};
    for (int i = 0; i < 4; i++) {
      int j = (i + 1) % 4;
      long faces[2][3] = {{i, j, 4}, {j, i, 5}};
      for (int f = 0; f < 2; f++) {
        sizes[2 * i + f] = 3;
        for (int k = 0; k < 3; k++)
          idx[3 * (2 * i + f) + k] = faces[f][k];
      }
    }
    s.scene.AddObject(s.scene.NewObject(
        "mesh", List({"points", KvArgType(6, pts), "normals", KvArgType(1, normals), "textures",
                      KvArgType(1, uv), "faces", 8L, KvArgType(8, sizes), KvArgType(24, idx),
                      KvArgType(24, zero), KvArgType(24, zero)})));
    s.scene.MaterialEnd();
  };
  CameraScene zs, rs;
  build(zs, true);
  build(rs, false);
  Picture zp, rp;
  RenderInto(zs, zp, 80, 60);
  RenderInto(rs, rp, 80, 60);
  ASSERT_FALSE(reports.size()) << reports[0].message;
  long differ = 0, covered = 0, checked = 0, bad = 0;
  for (long y = 0; y < 60; y++)
    for (long x = 0; x < 80; x++) {
      bool zc = zp.Z(x, y) < 2, rc = rp.Z(x, y) < 2;
      covered += zc;
      // Inside (both fully covered) the depths agree closely.
      // Inside an object (no depth step around in either image) the traced
      // distance is the z-buffer depth along the ray.
      bool inside = zc && rc && x > 0 && x < 79 && y > 0 && y < 59;
      for (long dy = -1; inside && dy <= 1; dy++)
        for (long dx = -1; inside && dx <= 1; dx++)
          inside = std::fabs(rp.Z(x + dx, y + dy) - rp.Z(x, y)) < 0.05 &&
                   std::fabs(zp.Z(x + dx, y + dy) - zp.Z(x, y)) < 0.05;
      if (inside) {
        KvPinholeCamera *c = zs.camera;
        KvVector3 d(c->planeCorner.x + (x + 0.5) * c->pixelStep.x, c->planeCorner.y,
                    c->planeCorner.z + (y + 0.5) * c->pixelStep.z);
        double depth = zp.Z(x, y) / c->inverseDepthRange + c->nearPlane;
        double along = depth * d.Length() / d.y;
        double traced = (along - rs.camera->nearPlane) * rs.camera->inverseDepthRange;
        checked++;
        bad += std::fabs(rp.Z(x, y) - traced) > 0.03;
      }
      differ += zc != rc;
    }
  EXPECT_GT(covered, 500);
  // Only pixels where one object meets another differ in depth.
  EXPECT_GT(checked, 150);
  EXPECT_LT(bad, checked / 20);
  // Only silhouette pixels differ.
  EXPECT_LT(differ, 200);
}

// Pixels stretched one way make the dicing, which halves both sides of a
// piece at once, cut about the square of the stretch in pieces: a stretch
// beyond 10 (1e-9 did not end) is held to 10, given to the factory or set
// directly, and both paths see the same pixels.
TEST(PinholeZBuffer, StretchedPixelsDiceABoundedNumberOfPieces) {
  struct Row {
    const char *what;
    double aspect;  // given
    bool direct;    // set on the camera rather than given to the factory
    bool horizontal;
    double used;
  };
  const Row rows[] = {{"narrow pixels", 1e-9, false, false, 0.1},
                      {"wide pixels, horizontal field of view", 1e5, true, true, 10.0},
                      {"narrow mirrored pixels", -1e-9, true, false, -0.1}};
  auto render = [](const Row &row, bool zbuffer, double aspect, Picture &p) {
    CameraScene s;
    KvArgList args = List({"zbuffer", zbuffer ? 1L : 0L, "eye", KvVector3(0, -5, 1), "aim",
                           KvVector3(0, 0, 0), "aa-threshold", 1e10});
    if (row.horizontal)
      args = List({"zbuffer", zbuffer ? 1L : 0L, "eye", KvVector3(0, -5, 1), "aim",
                   KvVector3(0, 0, 0), "aa-threshold", 1e10, "fov", "horizontal", 0.9});
    if (!row.direct) {
      args.Add(KvArgType("aspect"));
      args.Add(KvArgType(aspect));
    }
    KvPinholeCamera *c = s.Camera(args);
    if (row.direct)
      c->SetAspectRatio(aspect);
    s.scene.MaterialBegin(s.scene.NewMaterial("diffuse", KvArgList()));
    s.scene.AddObject(s.scene.NewObject("sphere", KvArgList()));
    s.scene.MaterialEnd();
    RenderInto(s, p, 8, 8);
    return std::make_pair(c->dicedPieces, c->pixelAspect);
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    Picture square, zp, rp;
    const unsigned long long plain = render(row, true, 1.0, square).first;
    ASSERT_GT(plain, 0u);
    const auto z = render(row, true, row.aspect, zp);
    const auto r = render(row, false, row.aspect, rp);
    EXPECT_EQ(row.used, z.second);
    EXPECT_EQ(row.used, r.second);
    // Measured: 113 times at 8 x 8 for the narrow pixels, 30 for the wide.
    EXPECT_LT(z.first, 150 * plain);
    long zc = 0, rc = 0, differ = 0;
    for (long k = 0; k < 64; k++) {
      zc += zp.depth[k] < 2;
      rc += rp.depth[k] < 2;
      differ += (zp.depth[k] < 2) != (rp.depth[k] < 2);
    }
    EXPECT_GT(rc, 8);
    EXPECT_LE(differ, 8) << zc << " " << rc;
  }
}
