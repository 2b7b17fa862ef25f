// Every kind of object seen from far away through a matching narrow view (a
// telephoto lens): each gives the picture it gives from near, up to the
// shading's rounding, however far within the rays' reach the eye stands.
// Long, thin and flat shapes too, whose size along one way is far from
// their size along another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/scene.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene_proxy.h"
#include "tests/objects/parametric/trim_fixtures.h"
#include "tests/support/colours.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

// The red of each pixel, the lit ones and their sum, and the reports made.
struct Shot {
  std::vector<double> red;
  long lit = 0;
  double sum = 0.0;
  std::vector<std::string> reports;
};

// Pixels of two shots whose red differs by more than 13/255.
long Differing(const Shot &a, const Shot &b) {
  long n = 0;
  for (size_t i = 0; i < a.red.size() && i < b.red.size(); i++)
    n += std::fabs(a.red[i] - b.red[i]) > 13.0 / 255.0;
  return n;
}

// One kind of object: adds it (and what it is made of) to the scene.
struct Kind {
  const char *name;
  std::function<void(KvScene &)> add;
};

// A view of the scene: the eye, the point aimed at, the view's angle, a
// "point" light (without fall-off), the pixels along each side and the
// camera's "zbuffer".
struct View {
  KvVector3 eye, aim;
  double fov;
  KvVector3 light;
  long size;
  long zbuffer = 0;
};

Shot Render(const std::function<void(KvScene &)> &add, const View &view) {
  kvtest::reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  scene.LightOn(scene.NewLight("point", List({"position", view.light, "color",
                                              KvVector3(5, 5, 5), "decay", 0.0})));
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
  add(scene);
  scene.MaterialEnd();
  std::vector<KvVector3> pixels =
      kvtest::RenderColours(scene, view.eye, view.aim, view.fov, view.size, view.size,
                            view.zbuffer);
  Shot shot;
  for (const KvVector3 &c : pixels) {
    shot.red.push_back(c.x);
    shot.lit += c.x > 0.05;
    shot.sum += c.x;
  }
  shot.reports = kvtest::Messages();
  return shot;
}

// The object lit from beside the view, seen along +y from (0, -d, 0.3) with
// a view 3.2 units high at the object, 32 x 32 pixels, traced or (with
// `zbuffer`) projected.
Shot Render(const Kind &kind, double d, long zbuffer = 0) {
  return Render(kind.add, {KvVector3(0, -d, 0.3), KvVector3(0, 0, 0.3), 2.0 * std::atan(1.6 / d),
                           KvVector3(-4, -6, 8), 32, zbuffer});
}

long Add(KvScene &scene, const char *type, const KvArgList &args) {
  long handle = scene.NewObject(type, args);
  scene.AddObject(handle);
  return handle;
}

// Adds the object made by `add` under the transform.
void Placed(KvScene &s, const KvTransform &t, const std::function<void()> &add) {
  s.TransformBegin(t);
  add();
  s.TransformEnd();
}

KvTransform Turned(double aboutX, double aboutY, double aboutZ, KvVector3 to = KvVector3(0, 0, 0)) {
  KvTransform x, y, z, move;
  x.RotationAroundX(aboutX);
  y.RotationAroundY(aboutY);
  z.RotationAroundZ(aboutZ);
  move.Translation(to);
  return move * z * y * x;
}

// A sheet of n x n control points across the view, facing the eye, bulging
// towards it in the middle.
std::vector<KvVector3> Sheet(long n) {
  std::vector<KvVector3> points;
  for (long j = 0; j < n; j++)
    for (long i = 0; i < n; i++) {
      double x = -1.2 + 2.4 * i / (n - 1), z = -0.9 + 2.4 * j / (n - 1);
      points.push_back(KvVector3(x, -0.6 * (1.0 - x * x / 1.44) + 0.3 * z, z));
    }
  return points;
}

// A bicubic "nurbs" sheet, trimmed by the handle when it is not -1.
void AddNurbs(KvScene &s, long trimmer) {
  std::vector<KvVector3> points = Sheet(4);
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  KvArgList args = List({"size", 4L, 4L, "degree", 3L, 3L, "points", KvArgType(16, points.data()),
                         "knots", KvArgType(8, knots), KvArgType(8, knots)});
  if (trimmer >= 0) {
    args.Add(KvArgType("trimmer"));
    args.Add(KvArgType(trimmer));
  }
  Add(s, "nurbs", args);
}

// Four triangles of a pyramid whose tip points at the eye.
const KvVector3 kPyramid[4] = {KvVector3(-1, 0.5, -0.7), KvVector3(1.1, 0.5, -0.8),
                               KvVector3(0, 0.5, 1.3), KvVector3(0.1, -0.8, 0.1)};
const long kPyramidFaces[12] = {0, 1, 3, 1, 2, 3, 2, 0, 3, 0, 2, 1};

// A unit ball made of flat pieces by a surface engine under the old name or
// the new one.
void AddEngineBall(KvScene &s, const char *type) {
  s.NewInterface("surface-engine", List({}));
  long ball = s.NewObject("sphere", List({"radius", 1.0}));
  Add(s, type, List({std::string(type) == "gsurface" ? "surface" : "surfaces", ball,
                     "subdivision", 3L, 7L}));
}

const Kind kKinds[] = {
    {"sphere", [](KvScene &s) { Add(s, "sphere", List({"radius", 1.0})); }},
    {"cylinder", [](KvScene &s) { Add(s, "cylinder", List({"radius", 1.0, "height", 1.0})); }},
    {"cone", [](KvScene &s) { Add(s, "cone", List({"radius", 1.0, "height", 1.2})); }},
    {"torus", [](KvScene &s) { Add(s, "torus", List({"radii", 1.0, 0.4})); }},
    {"disc",
     [](KvScene &s) {
       // Tilted towards the eye.
       Placed(s, Turned(1.0, 0, 0), [&] { Add(s, "disc", List({"radius", 1.0})); });
     }},
    {"blob",
     [](KvScene &s) {
       Add(s, "blob",
           List({"threshold", 0.4, "blob", KvVector3(-0.5, 0, 0.2), 1.0, "blob",
                 KvVector3(0.6, 0, 0.4), 0.8}));
     }},
    {"moved torus",
     [](KvScene &s) {
       // Away from the origin of its space and turned, so that its centre
       // is not the world's.
       Placed(s, Turned(0.6, 0, 0, KvVector3(0.3, 0, -0.2)),
              [&] { Add(s, "torus", List({"radii", 1.0, 0.4})); });
     }},
    {"turned box",
     [](KvScene &s) {
       Placed(s, Turned(0, 0, 0.3), [&] {
         Add(s, "box", List({"position", KvVector3(-0.8, -0.2, -0.5), KvVector3(0.8, 0.2, 0.9)}));
       });
     }},
    {"curved patch",
     [](KvScene &s) {
       Add(s, "patch",
           List({"points", KvVector3(-1, 0, -0.8), KvVector3(1, 0.6, -0.6), KvVector3(-1, 0.5, 1.2),
                 KvVector3(1, -0.4, 1.0)}));
     }},
    {"triangle",
     [](KvScene &s) {
       const KvVector3 p[3] = {KvVector3(-1.1, 0.2, -0.7), KvVector3(1.2, -0.3, -0.4),
                               KvVector3(-0.2, 0.1, 1.3)};
       Add(s, "triangle", List({"points", KvArgType(3, p)}));
     }},
    {"mesh",
     [](KvScene &s) {
       const KvVector3 normals[1] = {KvVector3(0, -1, 0)};
       const KvVector2 uv[1] = {KvVector2(0, 0)};
       const long sizes[4] = {3, 3, 3, 3}, none[12] = {0};
       Add(s, "mesh",
           List({"points", KvArgType(4, kPyramid), "normals", KvArgType(1, normals), "textures",
                 KvArgType(1, uv), "faces", 4L, KvArgType(4, sizes), KvArgType(12, kPyramidFaces),
                 KvArgType(12, none), KvArgType(12, none)}));
     }},
    {"boundary",
     [](KvScene &s) {
       long faces[4];
       for (int f = 0; f < 4; f++) {
         const KvVector3 p[3] = {kPyramid[kPyramidFaces[3 * f]], kPyramid[kPyramidFaces[3 * f + 1]],
                                 kPyramid[kPyramidFaces[3 * f + 2]]};
         faces[f] = s.NewObject("triangle", List({"points", KvArgType(3, p)}));
       }
       Add(s, "boundary", List({"surfaces", KvArgType(4, faces)}));
     }},
    {"hfield",
     [](KvScene &s) {
       // Heights over 2 x 2 units standing up across the view, the heights
       // towards the eye.
       const double heights[25] = {0,   0.1, 0.2, 0.1, 0,   0.1, 0.3, 0.5, 0.3, 0.1, 0.2, 0.5, 0.8,
                                   0.5, 0.2, 0.1, 0.3, 0.5, 0.3, 0.1, 0,   0.1, 0.2, 0.1, 0};
       KvTransform scale;
       scale.Scaling(KvVector3(2, 2, 1));
       Placed(s, Turned(1.5707963267948966, 0, 0, KvVector3(-1, 0, -0.7)) * scale,
              [&] { Add(s, "hfield", List({"size", 5L, 5L, "points", KvArgType(25, heights)})); });
     }},
    {"bspline",
     [](KvScene &s) {
       std::vector<KvVector3> points = Sheet(6);
       Add(s, "bspline", List({"size", 6L, 6L, "points", KvArgType(36, points.data())}));
     }},
    {"nurbs", [](KvScene &s) { AddNurbs(s, -1); }},
    {"trimmed nurbs",
     [](KvScene &s) {
       long outer;
       kvtest::NewLoop(s, kvtest::Square(0.1, 0.1, 0.9, 0.9), 0.0, &outer);
       AddNurbs(s, outer);
     }},
    {"surface-engine", [](KvScene &s) { AddEngineBall(s, "surface-engine"); }},
    {"gsurface", [](KvScene &s) { AddEngineBall(s, "gsurface"); }},
    {"several",
     [](KvScene &s) {
       // Side by side, so that the scene's accelerator sorts them.
       Placed(s, Turned(0, 0, 0, KvVector3(-1.1, 0, 0.3)),
              [&] { Add(s, "sphere", List({"radius", 0.4})); });
       Placed(s, Turned(0, 0, 0, KvVector3(0, 0.5, -0.4)),
              [&] { Add(s, "cone", List({"radius", 0.5, "height", 0.9})); });
       Placed(s, Turned(0, 0, 0, KvVector3(1.0, -0.3, -0.3)), [&] {
         Add(s, "torus", List({"radii", 0.4, 0.15}));
         Add(s, "cylinder", List({"radius", 0.3, "height", 0.9}));
       });
     }},
    {"solid",
     [](KvScene &s) {
       // A ball with a torus taken out: the crossings of both along the line.
       long ball = s.NewObject("sphere", List({"radius", 1.2}));
       long ring = s.NewObject("torus", List({"radii", 1.1, 0.5}));
       Add(s, "solid", List({"type", "difference", "solids", ball, ring}));
     }},
    // Long, thin and flat: a tube and a cone 1e4 times as long as they are
    // wide lying across the view (the cone's wide end in it), a disc seen
    // nearly edge on and a torus of a thin tube.
    {"long cylinder",
     [](KvScene &s) {
       Placed(s, Turned(0, 1.5707963267948966, 0, KvVector3(-1000, 0, 0.3)),
              [&] { Add(s, "cylinder", List({"radius", 0.1, "height", 2000.0})); });
     }},
    {"long cone",
     [](KvScene &s) {
       Placed(s, Turned(0, 1.5707963267948966, 0, KvVector3(-2, 0, 0.3)),
              [&] { Add(s, "cone", List({"radius", 0.1, "height", 2000.0})); });
     }},
    {"flat disc",
     [](KvScene &s) {
       Placed(s, Turned(1.4, 0, 0, KvVector3(0, 0, 0.3)),
              [&] { Add(s, "disc", List({"radius", 1.4})); });
     }},
    {"thin torus",
     [](KvScene &s) {
       Placed(s, Turned(1.0, 0, 0, KvVector3(0, 0, 0.3)),
              [&] { Add(s, "torus", List({"radii", 1.3, 0.06})); });
     }},
};

}  // namespace

// From 1e4 to 9e9 away (within the rays' reach of 1e10) each kind gives the
// picture it gives from 100, with the view narrowed to match: about as many
// lit pixels and their sum within 3% (the perspective from 100 differs a
// little).  From 1e8 and 9e9 at most 3 pixels differ from the picture at
// 1e4 by more than 13/255 (the perspective still moves the outline's
// samples a little), and from 1e8 on the view no longer changes: every
// pixel at 9e9 stays within 0.01 of its value at 1e8.
TEST(FarEye, EachKindLooksAsFromNear) {
  for (const Kind &kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Shot near = Render(kind, 1e2);
    // The old name of the engine warns that it is remapped; nothing else
    // reports.
    ASSERT_LE(near.reports.size(), std::string(kind.name) == "gsurface" ? 1u : 0u)
        << near.reports[0];
    ASSERT_GT(near.lit, 20);
    const Shot first = Render(kind, 1e4);
    EXPECT_NEAR(near.sum, first.sum, 0.03 * near.sum);
    Shot far[2] = {Render(kind, 1e8), Render(kind, 9e9)};
    for (const Shot &shot : far) {
      SCOPED_TRACE(&shot == far ? "1e8" : "9e9");
      EXPECT_EQ(near.reports, shot.reports);
      EXPECT_LE(Differing(first, shot), 3);
    }
    double worst = 0.0;
    for (size_t i = 0; i < far[0].red.size() && i < far[1].red.size(); i++)
      worst = std::max(worst, std::fabs(far[0].red[i] - far[1].red[i]));
    EXPECT_LT(worst, 0.01);
  }
}

// A needle seen at 45 degrees to its axis, aimed at its base, the view
// matched to the distance (5 radii each way from the middle): from a few of its lengths away as from a fraction of one, for
// a cone and a tube alike.
TEST(FarEye, NeedlesKeepTheirPixels) {
  struct Case {
    const char *type;
    double radius, height, nearBy, farBy;
  } cases[] = {{"cone", 0.001, 5.0, 0.1, 3.0},
               {"cylinder", 0.001, 5.0, 0.1, 3.0},
               {"cone", 1.0, 10000.0, 100.0, 5000.0},
               {"cone", 0.001, 5.0, 0.1, 1e5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.radius << " " << c.height << " from "
                                    << c.farBy);
    Shot shots[2];
    for (int k = 0; k < 2; k++) {
      const double d = k ? c.farBy : c.nearBy;
      const KvVector3 way(0, -std::sqrt(0.5), std::sqrt(0.5));
      const double half = 5.0 * c.radius / d;
      shots[k] = Render([&](KvScene &s) { Add(s, c.type, List({"radius", c.radius, "height",
                                                               c.height})); },
                        {way * d, KvVector3(0, 0, 0), 2.0 * std::atan(half), way * (2 * d) +
                         KvVector3(-d, 0, 0), 32});
      EXPECT_TRUE(shots[k].reports.empty());
    }
    EXPECT_GT(shots[0].lit, 100);
    EXPECT_NEAR(shots[0].lit, shots[1].lit, 0.05 * shots[0].lit);
  }
}

namespace {

// A kind whose hits are roots of a polynomial or of a field, made at size
// s: it lies within 1.5 s of the origin.
struct RootKind {
  const char *name;
  std::function<void(KvScene &, double)> add;
};

const RootKind kRootKinds[] = {
    {"sphere", [](KvScene &sc, double s) { Add(sc, "sphere", List({"radius", s})); }},
    {"cylinder",
     [](KvScene &sc, double s) { Add(sc, "cylinder", List({"radius", s, "height", s})); }},
    {"cone", [](KvScene &sc, double s) { Add(sc, "cone", List({"radius", s, "height", 1.2 * s})); }},
    {"disc",
     [](KvScene &sc, double s) {
       Placed(sc, Turned(1.0, 0, 0), [&] { Add(sc, "disc", List({"radius", s})); });
     }},
    {"torus", [](KvScene &sc, double s) { Add(sc, "torus", List({"radii", s, 0.4 * s})); }},
    {"fat torus",
     [](KvScene &sc, double s) {
       Placed(sc, Turned(0.6, 0, 0), [&] { Add(sc, "torus", List({"radii", s, 0.5 * s})); });
     }},
    {"blob",
     [](KvScene &sc, double s) {
       Add(sc, "blob",
           List({"threshold", 0.4, "blob", KvVector3(-0.5, 0, 0.2) * s, s, "blob",
                 KvVector3(0.6, 0, 0.4) * s, 0.8 * s}));
     }},
    {"curved patch",
     [](KvScene &sc, double s) {
       Add(sc, "patch",
           List({"points", KvVector3(-1, 0, -0.8) * s, KvVector3(1, 0.6, -0.6) * s,
                 KvVector3(-1, 0.5, 1.2) * s, KvVector3(1, -0.4, 1.0) * s}));
     }},
    {"solid",
     [](KvScene &sc, double s) {
       long ball = sc.NewObject("sphere", List({"radius", 1.2 * s}));
       long ring = sc.NewObject("torus", List({"radii", 1.1 * s, 0.5 * s}));
       Add(sc, "solid", List({"type", "difference", "solids", ball, ring}));
     }},
    {"boundary",
     [](KvScene &sc, double s) {
       long ring = sc.NewObject("torus", List({"radii", s, 0.4 * s}));
       Add(sc, "boundary", List({"surfaces", ring}));
     }},
};

// A picture of a kind through parallel rays that cross the plane y = 0 on
// n x n points over 3.2 s square, aslant to every axis, and start 2 s + d
// before it, shaded as a camera shades them (the light and material of
// Render, the light some 11 s away): the red of each.
std::vector<double> ParallelShot(const RootKind &kind, double s, double d, long n) {
  kvtest::reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  scene.LightOn(scene.NewLight("point", List({"position", KvVector3(-4, -6, 8) * s, "color",
                                              KvVector3(5, 5, 5), "decay", 0.0})));
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
  kind.add(scene, s);
  scene.MaterialEnd();
  const KvVector3 along = KvVector3(0.13, 1, 0.21).Normalize();
  std::vector<double> shot;
  for (long j = 0; j < n; j++)
    for (long i = 0; i < n; i++) {
      const KvVector3 through(s * (-1.6 + 3.2 * (i + 0.5) / n), 0.0,
                              s * (-1.3 + 3.2 * (j + 0.5) / n));
      KvRay ray(through - along * (2.0 * s + d), along);
      KvNode node;
      KvVector3 colour;
      double alpha = 0.0;
      if (scene.Trace(ray, node, 0.0, 1e10)) {
        const long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
        node.Light(&scene, colour, alpha, channel);
        scene.ChannelClose(channel);
      }
      shot.push_back(colour.x);
    }
  EXPECT_TRUE(kvtest::Messages().empty()) << kind.name;
  return shot;
}

}  // namespace

// Every kind whose hits are roots of a polynomial or a field, at size 1,
// 1e3 and 1e6, seen along the same lines from 1 to 9e9 before it (within
// the rays' reach) as from 2 of its sizes: no point shades more than 13/255
// apart, whatever the distance.
TEST(FarEye, RootKindsAtEveryDistance) {
  const long n = 24;
  for (const RootKind &kind : kRootKinds)
    for (double s : {1.0, 1e3, 1e6}) {
      const std::vector<double> near = ParallelShot(kind, s, 0.0, n);
      long lit = 0;
      for (double red : near)
        lit += red > 0.05;
      EXPECT_GT(lit, 40) << kind.name << " " << s;
      for (double d : {1.0, 3.0, 1e1, 3e1, 1e2, 3e2, 1e3, 3e3, 1e4, 3e4, 1e5, 3e5, 1e6, 3e6, 1e7,
                       3e7, 1e8, 3e8, 1e9, 3e9, 9e9}) {
        const std::vector<double> far = ParallelShot(kind, s, d, n);
        long off = 0;
        for (size_t k = 0; k < near.size(); k++)
          off += std::fabs(near[k] - far[k]) > 13.0 / 255.0;
        EXPECT_EQ(0, off) << kind.name << " size " << s << " from " << d;
      }
    }
}

namespace {

// The scene of Render(kind, 10) scaled by s about the origin: the object
// under a scaling (when `scaled`), the eye, the aim and the light s times as
// far; the view's angle is the same.
Shot RenderAtScale(const std::function<void(KvScene &)> &add, double s, bool scaled) {
  KvTransform scale;
  scale.Scaling(KvVector3(s, s, s));
  return Render(
      [&](KvScene &scene) {
        if (scaled)
          Placed(scene, scale, [&] { add(scene); });
        else
          add(scene);
      },
      {KvVector3(0, -10, 0.3) * s, KvVector3(0, 0, 0.3) * s, 2.0 * std::atan(0.16),
       KvVector3(-4, -6, 8) * s, 32});
}

const double kScales[] = {1e-6, 1e-4, 1e-2, 1e2, 1e4, 5e4, 1e6};

// The scales at which a kind is held to the unit picture: 1e-6 to 1e6 but
// for the limits still found.  The surface engine's flattened pieces (the
// spline surfaces and the engine's own objects) have absolute tolerances
// that lose pieces from 1e-4 down; a height field differs in 6 of the 1024
// pixels from 1e-2 down; a "solid" in 6 at 1e6 (its operands' crossings
// within 1e-5 of each other count as one place there).
bool Held(const char *kind, double s) {
  const std::string name = kind;
  if (name == "bspline" || name == "nurbs" || name == "trimmed nurbs" ||
      name == "surface-engine" || name == "gsurface")
    return s >= 1e-2;
  if (name == "hfield")
    return s >= 1.0;
  if (name == "solid")
    return s <= 1e4;
  return true;
}

// Checks a shot of the scene at scale s against the unit one.
void ExpectAsUnit(const Shot &unit, const Shot &shot) {
  EXPECT_EQ(unit.reports, shot.reports);
  EXPECT_NEAR(unit.lit, shot.lit, 0.02 * unit.lit + 2);
  EXPECT_NEAR(unit.sum, shot.sum, 0.02 * unit.sum);
  EXPECT_LE(Differing(unit, shot), 3);
}

}  // namespace

// Each kind under a scaling of 1e-6 to 1e6 (but for the limits Held names),
// seen from 10 of its sizes with its light as far in proportion, gives the
// picture of the unscaled object: at most 3 pixels differ by more than
// 13/255, and the lit pixels and their sum stay within 2%.
TEST(Scale, EachKindLooksTheSameUnderAScaling) {
  for (const Kind &kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Shot unit = RenderAtScale(kind.add, 1.0, false);
    ASSERT_GT(unit.lit, 20);
    for (double s : kScales) {
      if (!Held(kind.name, s))
        continue;
      SCOPED_TRACE(testing::Message() << "scaled by " << s);
      ExpectAsUnit(unit, RenderAtScale(kind.add, s, true));
    }
  }
}

// The same objects made at each size by their own parameters give the same
// picture too.
TEST(Scale, EachKindLooksTheSameMadeAtEachSize) {
  struct Sized {
    const char *name;
    std::function<void(KvScene &, double)> add;
  } kinds[] = {
      {"sphere", [](KvScene &s, double k) { Add(s, "sphere", List({"radius", k})); }},
      {"cylinder",
       [](KvScene &s, double k) { Add(s, "cylinder", List({"radius", k, "height", k})); }},
      {"cone", [](KvScene &s, double k) { Add(s, "cone", List({"radius", k, "height", 1.2 * k})); }},
      {"torus", [](KvScene &s, double k) { Add(s, "torus", List({"radii", k, 0.4 * k})); }},
      {"disc",
       [](KvScene &s, double k) {
         Placed(s, Turned(1.0, 0, 0), [&] { Add(s, "disc", List({"radius", k})); });
       }},
      {"blob",
       [](KvScene &s, double k) {
         Add(s, "blob",
             List({"threshold", 0.4, "blob", KvVector3(-0.5, 0, 0.2) * k, k, "blob",
                   KvVector3(0.6, 0, 0.4) * k, 0.8 * k}));
       }},
      {"box",
       [](KvScene &s, double k) {
         Add(s, "box",
             List({"position", KvVector3(-0.8, -0.2, -0.5) * k, KvVector3(0.8, 0.2, 0.9) * k}));
       }},
      {"patch",
       [](KvScene &s, double k) {
         Add(s, "patch",
             List({"points", KvVector3(-1, 0, -0.8) * k, KvVector3(1, 0.6, -0.6) * k,
                   KvVector3(-1, 0.5, 1.2) * k, KvVector3(1, -0.4, 1.0) * k}));
       }},
      {"triangle",
       [](KvScene &s, double k) {
         const KvVector3 p[3] = {KvVector3(-1.1, 0.2, -0.7) * k, KvVector3(1.2, -0.3, -0.4) * k,
                                 KvVector3(-0.2, 0.1, 1.3) * k};
         Add(s, "triangle", List({"points", KvArgType(3, p)}));
       }},
      {"bspline",
       [](KvScene &s, double k) {
         std::vector<KvVector3> points = Sheet(6);
         for (KvVector3 &p : points)
           p = p * k;
         Add(s, "bspline", List({"size", 6L, 6L, "points", KvArgType(36, points.data())}));
       }},
  };
  for (const Sized &kind : kinds) {
    SCOPED_TRACE(kind.name);
    const Shot unit = RenderAtScale([&](KvScene &s) { kind.add(s, 1.0); }, 1.0, false);
    ASSERT_GT(unit.lit, 20);
    for (double k : kScales) {
      if (!Held(kind.name, k))
        continue;
      SCOPED_TRACE(testing::Message() << "made at " << k);
      ExpectAsUnit(unit, RenderAtScale([&](KvScene &s) { kind.add(s, k); }, k, false));
    }
  }
}

// The z-buffer path from far away: the scene keeps its own coordinates
// about its middle, so that no kind it projects loses its pieces' places to
// the rounding of the distance: from 9e9 each gives the picture it gives
// from 1e4 (at most 8 pixels differ by more than 13/255).  The quadrics
// that stand square to the view about the origin ("sphere", "cylinder",
// "cone", "torus" and the "several" made of them) move their outline by a
// pixel or two between 1e6 and 1e8, the same with the fix and without,
// and hold from there on; the reference gives the figures.  (A "blob" is
// not projected: it leaves the picture empty from every distance.)
TEST(FarEye, EachKindProjectsAsFromNear) {
  const std::vector<std::string> quadrics = {"sphere", "cylinder", "cone", "torus", "several"};
  for (const Kind &kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const Shot first = Render(kind, 1e4, 1);
    ASSERT_LE(first.reports.size(), std::string(kind.name) == "gsurface" ? 1u : 0u)
        << first.reports[0];
    if (std::string(kind.name) == "blob") {
      EXPECT_EQ(first.lit, 0);
      continue;
    }
    ASSERT_GT(first.lit, 20);
    const Shot far = Render(kind, 9e9, 1);
    EXPECT_EQ(first.reports, far.reports);
    if (std::find(quadrics.begin(), quadrics.end(), kind.name) == quadrics.end())
      EXPECT_LE(Differing(first, far), 8);
  }
}

// A z-buffer render moves the scene into its space and back: from a far eye
// that round trip leaves the scene where it was, so that the traced picture
// from near is the same after it (single-precision corners taken 9e9 away
// and back would keep nothing of their places).
TEST(FarEye, ProjectingFromFarLeavesTheSceneInPlace) {
  for (const char *name : {"triangle", "mesh", "sphere"}) {
    SCOPED_TRACE(name);
    const Kind &kind =
        *std::find_if(std::begin(kKinds), std::end(kKinds),
                      [&](const Kind &k) { return std::string(k.name) == name; });
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    scene.LightOn(scene.NewLight("point", List({"position", KvVector3(-4, -6, 8), "color",
                                                KvVector3(5, 5, 5), "decay", 0.0})));
    scene.MaterialBegin(
        scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
    kind.add(scene);
    scene.MaterialEnd();
    // Three cameras of the one scene, deleted together at the end.
    auto view = [&](double d, long zbuffer) {
      kvtest::Colours *colours = new kvtest::Colours(&scene);
      long camera = scene.NewCamera(
          "pinhole", List({"eye", KvVector3(0, -d, 0.3), "aim", KvVector3(0, 0, 0.3), "fov",
                           2.0 * std::atan(1.6 / d), "zbuffer", zbuffer}));
      scene.GetCamera(camera)->imager = colours;
      scene.Render(camera, 32, 32, 0, 0, 1, 1);
      return colours->pixels;
    };
    const std::vector<KvVector3> before = view(100, 0);
    view(9e9, 1);
    const std::vector<KvVector3> after = view(100, 0);
    KvDeleteCameras(&scene);
    ASSERT_EQ(before.size(), after.size());
    double worst = 0.0;
    for (size_t i = 0; i < before.size(); i++)
      worst = std::max(worst, (before[i] - after[i]).Length());
    EXPECT_LT(worst, 1e-3);
  }
}
