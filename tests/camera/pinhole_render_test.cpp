// "pinhole" rendering: progress lines, buckets and their order, crop windows,
// corner sharing and adaptive refinement, clipping and depth, render fields,
// the camera's own transform, the pre-pass and the temporary image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "camera_fixture.h"
#include "gi/default_interface.h"
#include "image/saver.h"
#include "scene/scene_functions.h"

using namespace camtest;

namespace {

std::string tempDir;

// While the image is rendered its temporary file is open, made in the
// temporary directory, but has no name there that anyone could replace.
void CountTempFiles(RecordingImager *) {
  EXPECT_EQ(0u, TempImages(tempDir).size());
  long open = 0;
  if (DIR *d = opendir("/proc/self/fd")) {
    while (dirent *e = readdir(d)) {
      char target[4096];
      ssize_t n =
          readlink((std::string("/proc/self/fd/") + e->d_name).c_str(), target, sizeof target - 1);
      std::string t(target, n > 0 ? size_t(n) : 0);
      open += t.rfind(tempDir + "/tmp_pc_", 0) == 0 && t.find(" (deleted)") != std::string::npos;
    }
    closedir(d);
  }
  EXPECT_GE(open, 1);
}

// A sample lies on the refined grid when it is well inside the pixel.
bool IsRefinedSample(const Sample &s) {
  auto inner = [](double t) { return t > 0.15 && t < 0.85; };
  return inner(s.u) || inner(s.v);
}

}  // namespace

TEST(PinholeRender, EmptySceneBucketsProgressAndCleanUp) {
  tempDir = ScratchDir("progress");
  setenv("DUZOZARUVIDEV", tempDir.c_str(), 1);
  CameraScene s;
  KvPinholeCamera *c = s.Camera(KvArgList());
  s.imager->onBegin = CountTempFiles;
  testing::internal::CaptureStderr();
  s.scene.Render(0, 320, 240, 0, 0, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();

  std::string head =
      std::string("\nPinhole Camera On\nObjects : 0\n\nRendering 320 x 240 pixels\n") + VOIDLINE +
      "\r00:00:00 - 0.0%";
  EXPECT_EQ(head, err.substr(0, head.size()));
  // Every later line is blanked first and shows the time and the share done;
  // the last one 100%.
  std::string rest = err.substr(head.size());
  std::regex line("\r[0-9]{2}:[0-9]{2}:[0-9]{2} - [0-9]+\\.[0-9]%");
  size_t pos = 0, next, lines = 0;
  while ((next = rest.find(VOIDLINE, pos)) != std::string::npos) {
    std::string piece = rest.substr(pos, next - pos);
    if (lines++) {
      EXPECT_TRUE(std::regex_match(piece, line)) << piece;
    }
    pos = next + std::strlen(VOIDLINE);
  }
  std::string last = rest.substr(pos);
  EXPECT_TRUE(std::regex_match(last, std::regex("\r[0-9:]{8} - 100\\.0%\n"))) << last;
  EXPECT_TRUE(TempImages(tempDir).empty());

  ASSERT_EQ(1u, s.imager->begins.size());
  EXPECT_EQ(std::make_pair(320L, 240L), s.imager->begins[0]);
  EXPECT_EQ(1, s.imager->ends);
  // 16 x 16 buckets, 20 across and 15 down, in Hilbert order.
  ASSERT_EQ(300u, s.imager->blocks.size());
  const long order[][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(order[i][0] * 16, s.imager->blocks[i].x);
    EXPECT_EQ(order[i][1] * 16, s.imager->blocks[i].y);
    EXPECT_EQ(16, s.imager->blocks[i].w);
    EXPECT_EQ(16, s.imager->blocks[i].h);
  }
  // Each corner of a bucket is traced once: 17 x 17 per bucket, no refinement.
  EXPECT_EQ(300u * 17 * 17, s.imager->samples.size());
  // Row 0 runs right to left, row 1 left to right; coarse jitter stays within
  // 1/12 pixel of the corners.
  std::vector<long> row0, row1;
  for (const Sample &p : s.imager->samples) {
    if (p.y == 0 && p.x < 16 && (row0.empty() || p.x != row0.back()))
      row0.push_back(p.x);
    if (p.y == 1 && p.x < 16 && (row1.empty() || p.x != row1.back()))
      row1.push_back(p.x);
    ASSERT_FALSE(IsRefinedSample(p));
    ASSERT_LE(std::fabs(p.u - std::round(p.u)), 1.0 / 12 + 1e-12);
    ASSERT_LE(std::fabs(p.v - std::round(p.v)), 1.0 / 12 + 1e-12);
  }
  ASSERT_FALSE(row0.empty());
  EXPECT_EQ(15, row0.front());
  EXPECT_EQ(0, row0.back());
  EXPECT_EQ(0, row1.front());
  EXPECT_EQ(15, row1.back());
  // The image plane is centred on the view direction.
  EXPECT_NEAR(0.0, c->planeCorner.x + 160 * c->pixelStep.x, 1e-12);
  EXPECT_NEAR(0.0, c->planeCorner.z + 120 * c->pixelStep.z, 1e-12);
}

TEST(PinholeRender, CropWindows) {
  struct Case {
    double x0, y0, x1, y1;
    long c0, r0, c1, r1;    // expected window
    std::set<long> widths;  // bucket widths seen
  };
  const Case cases[] = {
      {0.25, 0.25, 0.75, 0.75, 80, 60, 240, 180, {16}},
      {10, 20, 100, 30, 10, 20, 100, 30, {16, 10}},
      {5, 5, 25, 6, 5, 5, 25, 6, {10}},
      {5, 5, 22, 6, 5, 5, 22, 6, {8, 1}},
      {5, 5, 6, 6, 5, 5, 6, 6, {1}},
      // Clamped to the image.
      {300, 230, 400, 1000, 300, 230, 320, 240, {10}},
      {-10, -5, 3, 3, 0, 0, 3, 3, {1}},
      // Empty: x0 = 1 is the image width; a window ending before it starts.
      {1, 0, 1, 1, 320, 0, 320, 240, {}},
      {50, 50, 40, 60, 50, 50, 50, 60, {}},
      {0.75, 0.25, 0.25, 0.75, 240, 60, 240, 180, {}},
      {0, 0.5, 1, 0.5, 0, 120, 320, 120, {}},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(testing::Message() << t.x0 << " " << t.y0 << " " << t.x1 << " " << t.y1);
    CameraScene s;
    KvPinholeCamera *c = s.Camera(KvArgList());
    testing::internal::CaptureStderr();
    c->Render(320, 240, t.x0, t.y0, t.x1, t.y1);
    std::string said = testing::internal::GetCapturedStderr();
    // A window that holds no pixel (reversed or flat) is warned about.
    bool empty = t.c0 == t.c1 || t.r0 == t.r1;
    EXPECT_EQ(empty, said.find("holds no pixel of the 320 x 240 image") != std::string::npos)
        << said;
    EXPECT_EQ(t.c0, c->cropColumn0);
    EXPECT_EQ(t.c1, c->cropColumn1);
    EXPECT_EQ(t.r0, c->cropRow0);
    EXPECT_EQ(t.r1, c->cropRow1);
    EXPECT_EQ(1u, s.imager->begins.size());
    EXPECT_EQ(1, s.imager->ends);
    std::set<long> widths;
    long area = 0;
    for (const Rect &b : s.imager->blocks) {
      widths.insert(b.w);
      area += b.w * b.h;
      EXPECT_GE(b.x, t.c0);
      EXPECT_LE(b.x + b.w, t.c1);
      EXPECT_GE(b.y, t.r0);
      EXPECT_LE(b.y + b.h, t.r1);
    }
    EXPECT_EQ(t.widths, widths);
    EXPECT_EQ((t.c1 - t.c0) * (t.r1 - t.r0), area);
  }
}

TEST(PinholeRender, RefinesAcrossAnEdgeAndNotOnFlatRegions) {
  CameraScene s;
  KvVector3 red(1, 0, 0);
  s.Sphere(KvVector3(0, 0, 0), 2.0, red);
  KvPinholeCamera *c = s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  testing::internal::CaptureStderr();
  c->Render(48, 32, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();

  // Which pixels the silhouette crosses: test a fine grid of rays per pixel.
  auto hits = [&](double px, double py) {
    KvVector3 p = c->planeCorner + KvVector3(px * c->pixelStep.x, 0, py * c->pixelStep.z);
    KvVector3 d = c->inverseView.Direction(p);
    KvVector3 o = c->inverseView.Point(KvVector3(0, 0, 0));
    double b = Dot(o, d), a = Dot(d, d), q = Dot(o, o) - 4.0;
    return b * b - a * q >= 0;
  };
  std::map<std::pair<long, long>, int> kind;  // 0 outside, 1 inside, 2 edge
  for (long y = 0; y < 32; y++)
    for (long x = 0; x < 48; x++) {
      int in = 0;
      for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 4; j++)
          in += hits(x + j / 4.0, y + i / 4.0);
      kind[{x, y}] = in == 0 ? 0 : in == 25 ? 1 : 2;
    }
  std::set<std::pair<long, long>> refined;
  for (const Sample &p : s.imager->samples)
    if (IsRefinedSample(p))
      refined.insert({p.x, p.y});
  auto nearEdge = [&](long x, long y) {
    for (long dy = -2; dy <= 2; dy++)
      for (long dx = -2; dx <= 2; dx++) {
        auto it = kind.find({x + dx, y + dy});
        if (it != kind.end() && it->second == 2)
          return true;
      }
    return false;
  };
  int edges = 0;
  for (const auto &[pixel, k] : kind) {
    if (k == 2) {
      edges++;
      EXPECT_TRUE(refined.count(pixel)) << pixel.first << "," << pixel.second;
    } else if (!nearEdge(pixel.first, pixel.second)) {
      EXPECT_FALSE(refined.count(pixel)) << pixel.first << "," << pixel.second;
    }
  }
  EXPECT_GT(edges, 20);
}

TEST(PinholeRender, ClippingAndDepth) {
  struct Case {
    const char *what;
    double radius;
    KvArgList extra;
    double nearPlane, farPlane, inverse;
  };
  const Case cases[] = {
      {"unit sphere at 10", 1.0, KvArgList(), 9.0, 11.0, 0.5},
      {"fixed planes", 1.0, List({"clipping", "fixed", 1.0, 101.0}), 1.0, 101.0, 0.01},
      // All at one depth: a finite range all the same.
      {"one depth", 0.0, KvArgList(), 10.0, 10.0, 1e-10},
      // Depths that differ only by their rounding count as one depth.
      {"all but one depth", 1e-9, KvArgList(), 10.0 - 1e-9, 10.0 + 1e-9, 1e-10},
      {"planes all but equal", 1.0, List({"clipping", "fixed", 4.99999999, 5.00000001}), 4.99999999,
       5.00000001, 1e-10},
      // Planes a depth cannot be carried with: the far one moved to 1e-20
      // from the near one, or both to the rays' reach (one depth then).
      {"planes too close", 1.0, List({"clipping", "fixed", 0.0, 1e-300}), 0.0, 1e-20, 1e20},
      {"planes past the reach", 1.0, List({"clipping", "fixed", 1e300, 1e300}), 1e10, 1e10, 1e-10},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.what);
    CameraScene s;
    s.Sphere(KvVector3(0, 10, 0), t.radius);
    KvPinholeCamera *c = s.Camera(t.extra);
    testing::internal::CaptureStderr();
    c->Render(8, 8, 0, 0, 1, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_NEAR(t.nearPlane, c->nearPlane, 1e-12);
    EXPECT_NEAR(t.farPlane, c->farPlane, 1e-12);
    EXPECT_DOUBLE_EQ(t.inverse, c->inverseDepthRange);
    EXPECT_NEAR(t.nearPlane, s.imager->nears[0], 1e-12);
  }
  // Nothing in front of the eye.
  CameraScene s;
  s.Sphere(KvVector3(0, -10, 0), 1.0);
  KvPinholeCamera *c = s.Camera(KvArgList());
  testing::internal::CaptureStderr();
  c->Render(4, 4, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(-5e-11, c->inverseDepthRange);
}

TEST(PinholeRender, SampleCountsAndFieldOfView) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(List({"aa-samples", 1L}));
  testing::internal::CaptureStderr();
  c->Render(4, 4, 0, 0, 1, 1);
  EXPECT_EQ(2, c->samples);
  EXPECT_EQ(1e10, c->threshold);
  c->SetSamples(4, 4);
  c->Render(4, 4, 0, 0, 1, 1);
  EXPECT_EQ(1e10, c->threshold);
  EXPECT_EQ(10, c->refined);
  c->SetSamples(20, 30);
  c->Render(2, 2, 0, 0, 1, 1);
  EXPECT_EQ(16, c->samples);
  EXPECT_EQ(16, c->refinement);
  EXPECT_EQ(226, c->refined);
  c->SetFOV(1.0, 1);
  c->Render(400, 200, 0, 0, 0, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_DOUBLE_EQ(200 / (2 * std::tan(0.25)), c->imageScaleY);
  EXPECT_DOUBLE_EQ(400 / (2 * std::tan(0.25)), c->imageScaleX);
}

// A camera made under a uniform scale of 200 sees a sphere scaled alike just
// as an unscaled camera sees the unit sphere.
TEST(PinholeRender, ScaledCameraTransformIsInverted) {
  KvVector3 colors[2];
  double nears[2];
  for (int scaled = 0; scaled < 2; scaled++) {
    CameraScene s;
    double k = scaled ? 200.0 : 1.0;
    s.Sphere(KvVector3(0, 0, 0), k);
    KvTransform t;
    t.Scaling(KvVector3(k, k, k));
    s.scene.TransformBegin(t);
    KvPinholeCamera *c = s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
    s.scene.TransformEnd();
    testing::internal::CaptureStderr();
    c->Render(9, 9, 0, 0, 1, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reports.empty());
    nears[scaled] = c->nearPlane;
    for (const Sample &p : s.imager->samples)
      if (p.x == 4 && p.y == 4)
        colors[scaled] = p.color;
  }
  EXPECT_NEAR(9.0, nears[1], 1e-9);
  EXPECT_NEAR(nears[0], nears[1], 1e-9);
  EXPECT_EQ(KvVector3(1, 0.5, 0.25), colors[1]);
}

namespace {

KvScene *fieldScene;
long intTag, floatTag;

void SetFields(const KvNode &, long channel) {
  fieldScene->SetTAG(channel, intTag, 7L);
  fieldScene->SetTAG(channel, floatTag, 0.5);
}

void CheckFieldImage(RecordingImager *, KvTexture *image) {
  ASSERT_EQ(1, image->intChannelCount);
  ASSERT_EQ(40, image->floatChannelCount);
  EXPECT_STREQ("Hits", image->intChannelNames[0]);
  EXPECT_STREQ("Shade39", image->floatChannelNames[39]);
  long hits = -1;
  double shade = -1, shade0 = -1;
  // Centre on the sphere, corner on the background.
  image->GetPixel(0, 8, 8, hits);
  image->GetPixel(39, 8, 8, shade);
  EXPECT_EQ(7, hits);
  EXPECT_EQ(0.5, shade);
  image->GetPixel(0, 0, 0, hits);
  image->GetPixel(39, 0, 0, shade);
  image->GetPixel(0, 0, 0, shade0);
  EXPECT_EQ(0, hits);
  EXPECT_EQ(0.0, shade);
  EXPECT_EQ(0.0, shade0);
  KvVector3 color;
  double alpha = -1;
  image->GetCPixel(8, 8, color);
  image->GetAPixel(8, 8, alpha);
  EXPECT_NEAR(1.0, color.x, 1e-6);
  EXPECT_NEAR(0.75, alpha, 1e-6);
}

}  // namespace

// More render fields than the old fixed 32, each its own image channel.
TEST(PinholeRender, RenderFieldsBecomeImageChannels) {
  CameraScene s;
  fieldScene = &s.scene;
  intTag = s.scene.NewTAG("Hits", 0L, 1);
  for (int i = 0; i < 40; i++)
    floatTag = s.scene.NewTAG(("Shade" + std::to_string(i)).c_str(), 0.0, 1);
  TestSphere *sphere = s.Sphere(KvVector3(0, 0, 0), 2.0);
  static_cast<TestMaterial *>(sphere->material)->onLight = SetFields;
  s.imager->onEnd = CheckFieldImage;
  KvPinholeCamera *c = s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  testing::internal::CaptureStderr();
  c->Render(17, 17, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, s.imager->ends);
  EXPECT_EQ(40, c->floatFieldCount);
}

namespace {

// Colour, alpha and depth of every pixel of the image, as the imager's end
// sees it.
std::vector<float> pixelsAtEnd;

void KeepPixels(RecordingImager *, KvTexture *image) {
  pixelsAtEnd.clear();
  for (long y = 0; y < image->height; y++)
    for (long x = 0; x < image->width; x++) {
      KvVector3 c;
      double a = 0, z = 0;
      image->GetCPixel(x, y, c);
      image->GetAPixel(x, y, a);
      image->GetZPixel(x, y, z);
      for (double v : {c.x, c.y, c.z, a, z})
        pixelsAtEnd.push_back(static_cast<float>(v));
    }
}

}  // namespace

// A render field that nothing writes changes no sample and no pixel: the
// pixels with and without fields take the same samples, with and without
// the lens, at two corners a side and more.
TEST(PinholeRender, RenderFieldsLeaveSamplesAndPixelsAlone) {
  const std::vector<KvArgList> cameras = {
      List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0), "aa-threshold", 0.01}),
      List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0), "aa-samples", 1L}),
      List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0), "aa-samples", 3L, 3L,
            "aa-threshold", 0.01}),
      List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0), "aperture", 0.2,
            "aa-threshold", 0.01}),
  };
  for (size_t k = 0; k < cameras.size(); k++) {
    std::vector<Sample> samples[2];
    std::vector<float> pixels[2];
    for (int fields = 0; fields < 2; fields++) {
      CameraScene s;
      if (fields) {
        s.scene.NewTAG("Unwritten", 3L, 1);
        s.scene.NewTAG("UnwrittenToo", 0.25, 1);
      }
      s.Sphere(KvVector3(0, 0, 0), 2.0);
      s.Sphere(KvVector3(1.5, -1, 1), 0.7, KvVector3(0.1, 0.9, 0.3));
      s.imager->onEnd = KeepPixels;
      KvPinholeCamera *c = s.Camera(cameras[k]);
      testing::internal::CaptureStderr();
      c->Render(23, 19, 0, 0, 1, 1);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(fields ? 1 : 0, c->intFieldCount) << k;
      samples[fields] = s.imager->samples;
      pixels[fields] = pixelsAtEnd;
    }
    ASSERT_EQ(samples[0].size(), samples[1].size()) << k;
    EXPECT_GT(samples[0].size(), 23u * 19u) << k;
    for (size_t i = 0; i < samples[0].size(); i++) {
      const Sample &a = samples[0][i], &b = samples[1][i];
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v &&
                  a.color.x == b.color.x && a.color.y == b.color.y && a.color.z == b.color.z)
          << "camera " << k << " sample " << i;
    }
    ASSERT_EQ(23u * 19u * 5u, pixels[0].size()) << k;
    EXPECT_TRUE(pixels[0] == pixels[1]) << k;
  }
}

// A window is rendered in buckets laid from its own top left corner, and
// the antialiasing is refined bucket by bucket: a window whose edges lie on
// the frame's 16-pixel grid (or on the frame's edge), at least 32 pixels a
// side, keeps the frame's pixels; any other renders edges otherwise.
TEST(PinholeRender, WindowsOnTheBucketGridKeepTheFramesPixels) {
  // Small balls over the whole frame: edges near every window's border.
  auto render = [](double x0, double y0, double x1, double y1) {
    CameraScene s;
    for (double x = -7; x <= 7; x += 1.4)
      for (double z = -4.5; z <= 4.5; z += 1.5)
        s.Sphere(KvVector3(x, 0, z), 0.55, KvVector3(0.2 + 0.05 * x, 0.6, 0.5 + 0.1 * z));
    s.imager->onEnd = KeepPixels;
    testing::internal::CaptureStderr();
    s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}))
        ->Render(96, 64, x0, y0, x1, y1);
    testing::internal::GetCapturedStderr();
    return pixelsAtEnd;
  };
  const std::vector<float> frame = render(0, 0, 1, 1);
  struct Case {
    long x0, y0, x1, y1;
    bool same;
  };
  const Case cases[] = {
      // On the grid, 32 or more a side; the last ends at the frame's edge.
      {0, 0, 48, 32, true},
      {48, 32, 96, 64, true},
      {16, 16, 96, 64, true},
      // Starting or ending off the grid, or narrower than two buckets.
      {8, 0, 56, 32, false},
      {0, 0, 40, 40, false},
      {48, 0, 64, 32, false},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(testing::Message() << t.x0 << " " << t.y0 << " " << t.x1 << " " << t.y1);
    const std::vector<float> tile = render(t.x0, t.y0, t.x1, t.y1);
    ASSERT_EQ(frame.size(), tile.size());
    long differing = 0;
    for (long y = t.y0; y < t.y1; y++)
      for (long x = t.x0; x < t.x1; x++)
        differing += !std::equal(&frame[(y * 96 + x) * 5], &frame[(y * 96 + x) * 5 + 5],
                                 &tile[(y * 96 + x) * 5]);
    if (t.same)
      EXPECT_EQ(0, differing);
    else
      EXPECT_GT(differing, 0);
  }
}

namespace {

KvScene *prepassScene;
std::vector<int> evaluations;

void RecordEvaluation(RecordingImager *) {
  evaluations.push_back(KvGetSubSamplingEvaluation(prepassScene));
}

}  // namespace

TEST(PinholeRender, PrePassImagesRunCoarseToFine) {
  struct Case {
    long w, h;
    double x0, x1;
    std::vector<std::pair<long, long>> sizes;
  };
  const Case cases[] = {
      {320, 240, 0, 1, {{5, 3}, {10, 7}, {20, 15}, {40, 30}, {80, 60}, {160, 120}, {320, 240}}},
      {5, 40, 0, 1, {{5, 40}}},
      // Columns 100 to 110: the levels where 100 / scale = 110 / scale are skipped.
      {640, 480, 100, 110, {{80, 60}, {160, 120}, {320, 240}, {640, 480}}},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.w);
    CameraScene s;
    prepassScene = &s.scene;
    evaluations.clear();
    KvSetSubSamplingOn(&s.scene);
    s.imager->onBegin = RecordEvaluation;
    KvPinholeCamera *c = s.Camera(KvArgList());
    testing::internal::CaptureStderr();
    c->Render(t.w, t.h, t.x0, 0, t.x1, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.sizes, s.imager->begins);
    EXPECT_EQ(static_cast<int>(t.sizes.size()), s.imager->ends);
    for (size_t i = 0; i < evaluations.size(); i++)
      EXPECT_EQ(i + 1 < evaluations.size() ? 1 : 0, evaluations[i]);
    EXPECT_EQ(0, KvGetRadEvaluation(&s.scene));
    if (t.w == 320) {
      EXPECT_NE(std::string::npos, err.find("\nRendering 5 x 3  pixels\n"));
      EXPECT_NE(std::string::npos, err.find("\nRendering 320 x 240 pixels\n"));
    }
  }
}

// With a lens every sample is traced (no corner sharing) and the coarse
// samples of S = 2 fill [0, 2) in u and v.
TEST(PinholeRender, LensSamplesAreNotShared) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(List({"aperture", 0.05, "aim", KvVector3(0, 5, 0)}));
  testing::internal::CaptureStderr();
  c->Render(8, 8, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  std::map<std::pair<long, long>, int> perPixel;
  bool beyond = false;
  for (const Sample &p : s.imager->samples) {
    perPixel[{p.x, p.y}]++;
    EXPECT_GE(p.u, 0.0);
    EXPECT_LT(p.u, 2.0);
    EXPECT_GE(p.v, 0.0);
    EXPECT_LT(p.v, 2.0);
    beyond = beyond || p.u > 1.0;
  }
  EXPECT_TRUE(beyond);
  EXPECT_EQ(64u, perPixel.size());
  for (const auto &[pixel, n] : perPixel)
    EXPECT_EQ(4, n);
}

// More workers make narrower buckets; the first worker renders them all.
TEST(PinholeRender, WorkersShareTheBucketQueue) {
  CameraScene s;
  s.scene.NewInterface("default", List({"processors", 2L}));
  KvPinholeCamera *c = s.Camera(KvArgList());
  testing::internal::CaptureStderr();
  c->Render(320, 240, 0, 0, 40, 50);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(2, c->workers);
  std::set<long> widths, heights;
  long area = 0;
  for (const Rect &b : s.imager->blocks) {
    widths.insert(b.w);
    heights.insert(b.h);
    area += b.w * b.h;
  }
  EXPECT_EQ(std::set<long>{10}, widths);
  EXPECT_EQ((std::set<long>{2, 12}), heights);
  EXPECT_EQ(40 * 50, area);
}

namespace {

KvScene *tagScene;
KvPinholeCamera *tagCamera;
int tagChecks;

// During shading the pixel TAGs hold their defaults, except the pixel's
// footprint and the hit distance.
void CheckTags(const KvNode &node, long channel) {
  KvDefaultInterface *di = KvGetDefaultInterface(tagScene);
  double u = -1, du = -1, r = -1, d = -1;
  long x = -1;
  tagScene->GetTAG(channel, di->pixelUTag, u);
  tagScene->GetTAG(channel, di->pixeldUTag, du);
  tagScene->GetTAG(channel, di->pixelXTag, x);
  tagScene->GetTAG(channel, di->pixelRTag, r);
  tagScene->GetTAG(channel, di->pixelDTag, d);
  EXPECT_EQ(0.0, u);
  EXPECT_EQ(1.0, du);
  EXPECT_EQ(0, x);
  EXPECT_DOUBLE_EQ(node.distance, d);
  double depth = tagCamera->view.Point(node.point).y;
  EXPECT_DOUBLE_EQ(depth * tagCamera->planeHeightFactor / (2 * 16.0), r);
  tagChecks++;
}

}  // namespace

TEST(PinholeRender, PixelTagsDuringShading) {
  CameraScene s;
  tagScene = &s.scene;
  tagChecks = 0;
  TestSphere *sphere = s.Sphere(KvVector3(0, 0, 0), 1.0);
  static_cast<TestMaterial *>(sphere->material)->onLight = CheckTags;
  tagCamera = s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  testing::internal::CaptureStderr();
  tagCamera->Render(16, 16, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_GT(tagChecks, 0);
}

TEST(PinholeRender, CellBufferQueries) {
  CameraScene s;
  KvPinholeCamera *c = s.Camera(List({"region", 4L}));
  KvNode n;
  EXPECT_FALSE(c->ReadRegion(0, 0, n));
  c->cellBuffer = new KvNode[16];
  c->cellSide = 4;
  for (int i = 0; i < 16; i++)
    c->cellBuffer[i].distance = 5.0;
  c->rectX = 10;
  c->rectY = 20;
  c->rectWidth = 3;
  c->rectHeight = 2;
  KvNode nearer;
  nearer.distance = 4.0;
  EXPECT_TRUE(c->WriteRegion(12, 21, nearer));
  nearer.distance = 4.0;
  EXPECT_FALSE(c->WriteRegion(12, 21, nearer));  // equal keeps the stored one
  EXPECT_FALSE(c->WriteRegion(13, 21, nearer));  // outside the rectangle
  EXPECT_TRUE(c->ReadRegion(12, 21, n));
  EXPECT_EQ(4.0, n.distance);
  EXPECT_EQ(4.0, c->cellBuffer[2 + 1 * 4].distance);
  EXPECT_TRUE(c->IsInRegion(10, 20));
  EXPECT_FALSE(c->IsInRegion(13, 20));
  EXPECT_FALSE(c->IsInRegion(10, 22));
  const long xs[] = {5, 8}, ys[] = {21, 22};
  EXPECT_FALSE(c->IsInRegion(2, xs, ys, 1));
  EXPECT_TRUE(c->IsInRegion(2, xs, ys, 2));
  c->regionsAcross = 2;
  c->regionsDown = 2;
  const long bx[] = {-3, -2}, by[] = {0, 1};
  EXPECT_FALSE(c->IsInBucketList(2, bx, by, 1));
  EXPECT_TRUE(c->IsInBucketList(2, bx, by, 2));
}

// Misses the camera shades itself (its only imager a saver, which only
// clamps) make the file that taking every sample through the shading call
// makes (a recording imager inside the saver): at the full trace depth,
// where a miss is black at full coverage, and with everything past the
// depth cut, where it is black with no coverage.
TEST(PinholeRender, MissesTheCameraShadesMatchTheShadingCall) {
  std::string dir = ScratchDir("misses");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  std::string file = dir + "/misses.kvt";
  std::string bytes[2][2];
  for (int cut = 0; cut < 2; cut++) {
    for (int through = 0; through < 2; through++) {
      CameraScene s;
      if (cut)
        KvGetDefaultInterface(&s.scene)->traceDepth = -1;  // camera rays are at depth 0
      s.Sphere(KvVector3(0, 0, 0), 1.5);
      s.Sphere(KvVector3(1.5, -1, 1), 0.7, KvVector3(0.1, 0.9, 0.3));
      KvSaverImager *saver = static_cast<KvSaverImager *>(
          s.scene.GetImager(s.scene.NewImager("saver", List({"file", file.c_str()}))));
      saver->SetImager(through ? s.imager : nullptr);
      KvPinholeCamera *c =
          s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0), "fov", 0.5}));
      c->imager = saver;
      testing::internal::CaptureStderr();
      c->Render(31, 23, 0, 0, 1, 1);
      testing::internal::GetCapturedStderr();
      EXPECT_TRUE(reports.empty());
      EXPECT_EQ(through ? 1 : 0, s.imager->ends);
      std::ifstream in(file, std::ios::binary);
      bytes[cut][through].assign(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
    }
    ASSERT_FALSE(bytes[cut][0].empty());
    EXPECT_TRUE(bytes[cut][0] == bytes[cut][1]) << "cut " << cut;
  }
  EXPECT_FALSE(bytes[0][0] == bytes[1][0]);
}
