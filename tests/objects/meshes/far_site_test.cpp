// Kinds kept as single-precision flat pieces, placed far from the origin (a
// site in survey coordinates): each gives the picture it gives at the
// origin, traced and through the camera's z-buffer, at its own size and
// made a hundred and a thousand times smaller.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/transform.h"
#include "camera/camera.h"
#include "image/imager.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/objects/mesh_file_writer.h"
#include "tests/objects/object_test_util.h"
#include "tests/objects/parametric/trim_fixtures.h"
#include "tests/support/colours.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

// Where and how large: the object's points p go to at + p * size.
struct Place {
  KvVector3 at;
  double size;
  KvVector3 Of(const KvVector3 &p) const { return at + p * size; }
  KvTransform Move() const {
    KvTransform move, scale;
    move.Translation(at);
    scale.Scaling(KvVector3(size, size, size));
    return move * scale;
  }
};

long Add(KvScene &scene, const char *type, const KvArgList &args) {
  long handle = scene.NewObject(type, args);
  scene.AddObject(handle);
  return handle;
}

// Adds what `add` makes under the place's move.
void Moved(KvScene &s, const Place &place, const std::function<void()> &add) {
  s.TransformBegin(place.Move());
  add();
  s.TransformEnd();
}

// A pyramid of four triangles whose tip points at the eye.
const KvVector3 kPyramid[4] = {KvVector3(-1, 0.5, -0.7), KvVector3(1.1, 0.5, -0.8),
                               KvVector3(0, 0.5, 1.3), KvVector3(0.1, -0.8, 0.1)};
const long kFaces[12] = {0, 1, 3, 1, 2, 3, 2, 0, 3, 0, 2, 1};

// n x n control points across the view, bulging towards the eye, placed.
std::vector<KvVector3> Sheet(long n, const Place &place) {
  std::vector<KvVector3> points;
  for (long j = 0; j < n; j++)
    for (long i = 0; i < n; i++) {
      double x = -1.2 + 2.4 * i / (n - 1), z = -0.9 + 2.4 * j / (n - 1);
      points.push_back(place.Of(KvVector3(x, -0.6 * (1.0 - x * x / 1.44) + 0.3 * z, z)));
    }
  return points;
}

// The sheet as a bicubic "nurbs"; weighted, its four inner points weigh 2
// (given homogeneous: x w, y w, z w, w).
void AddNurbs(KvScene &s, const Place &place, long trimmer, bool weighted = false) {
  std::vector<KvVector3> points = Sheet(4, place);
  std::vector<KvVector4> homogeneous;
  for (long k = 0; k < 16; k++) {
    const double w = weighted && k % 4 % 3 != 0 && k / 4 % 3 != 0 ? 2.0 : 1.0;
    homogeneous.emplace_back(points[k].x * w, points[k].y * w, points[k].z * w, w);
  }
  const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
  KvArgList args = List({"size", 4L, 4L, "degree", 3L, 3L, "points",
                         weighted ? KvArgType(16, homogeneous.data()) : KvArgType(16, points.data()),
                         "knots", KvArgType(8, knots), KvArgType(8, knots)});
  if (trimmer >= 0) {
    args.Add(KvArgType("trimmer"));
    args.Add(KvArgType(trimmer));
  }
  Add(s, "nurbs", args);
}

// A unit ball diced by a surface engine under its name or its old one.
void AddEngineBall(KvScene &s, const Place &place, const char *type) {
  s.NewInterface("surface-engine", List({}));
  Moved(s, place, [&] {
    long ball = s.NewObject("sphere", List({"radius", 1.0}));
    Add(s, type,
        List({std::string(type) == "gsurface" ? "surface" : "surfaces", ball, "subdivision", 3L,
              7L}));
  });
}

// The pyramid as a mesh file of single-precision points near the origin.
const kvobj::TempFile &PyramidFile() {
  static const kvobj::TempFile file([] {
    kvobj::MeshData m;
    for (const KvVector3 &p : kPyramid)
      m.points.insert(m.points.end(), {(float)p.x, (float)p.y, (float)p.z});
    m.normals = {0, -1, 0};
    m.textures = {0, 0};
    for (int f = 0; f < 4; f++) {
      m.sizes.push_back(3);
      for (int k = 0; k < 3; k++) {
        m.pointIndices.push_back((int32_t)kFaces[3 * f + k]);
        m.normalIndices.push_back(0);
        m.textureIndices.push_back(0);
      }
    }
    return kvobj::WriteMeshFile({m});
  }());
  return file;
}

struct Kind {
  const char *name;
  std::function<void(KvScene &, const Place &)> add;
};

// Points given where they stand, or moved there by the transform.
const Kind kKinds[] = {
    {"triangle",
     [](KvScene &s, const Place &at) {
       const KvVector3 p[3] = {at.Of(KvVector3(-1.1, 0.2, -0.7)), at.Of(KvVector3(1.2, -0.3, -0.4)),
                               at.Of(KvVector3(-0.2, 0.1, 1.3))};
       Add(s, "triangle", List({"points", KvArgType(3, p)}));
     }},
    {"mesh",
     [](KvScene &s, const Place &at) {
       KvVector3 points[4];
       for (int i = 0; i < 4; i++)
         points[i] = at.Of(kPyramid[i]);
       const KvVector3 normals[1] = {KvVector3(0, -1, 0)};
       const KvVector2 uv[1] = {KvVector2(0, 0)};
       const long sizes[4] = {3, 3, 3, 3}, none[12] = {0};
       Add(s, "mesh",
           List({"points", KvArgType(4, points), "normals", KvArgType(1, normals), "textures",
                 KvArgType(1, uv), "faces", 4L, KvArgType(4, sizes), KvArgType(12, kFaces),
                 KvArgType(12, none), KvArgType(12, none)}));
     }},
    {"mesh file",
     [](KvScene &s, const Place &at) {
       Moved(s, at, [&] { Add(s, "mesh", List({"file", PyramidFile().path.c_str(), 0L})); });
     }},
    {"boundary",
     [](KvScene &s, const Place &at) {
       Moved(s, at, [&] {
         long faces[4];
         for (int f = 0; f < 4; f++) {
           const KvVector3 p[3] = {kPyramid[kFaces[3 * f]], kPyramid[kFaces[3 * f + 1]],
                                   kPyramid[kFaces[3 * f + 2]]};
           faces[f] = s.NewObject("triangle", List({"points", KvArgType(3, p)}));
         }
         Add(s, "boundary", List({"surfaces", KvArgType(4, faces)}));
       });
     }},
    {"bspline",
     [](KvScene &s, const Place &at) {
       std::vector<KvVector3> points = Sheet(6, at);
       Add(s, "bspline", List({"size", 6L, 6L, "points", KvArgType(36, points.data())}));
     }},
    {"nurbs", [](KvScene &s, const Place &at) { AddNurbs(s, at, -1); }},
    {"rational nurbs", [](KvScene &s, const Place &at) { AddNurbs(s, at, -1, true); }},
    {"trimmed nurbs",
     [](KvScene &s, const Place &at) {
       long outer;
       kvtest::NewLoop(s, kvtest::Square(0.1, 0.1, 0.9, 0.9), 0.0, &outer);
       AddNurbs(s, at, outer);
     }},
    {"surface-engine", [](KvScene &s, const Place &at) { AddEngineBall(s, at, "surface-engine"); }},
    {"gsurface", [](KvScene &s, const Place &at) { AddEngineBall(s, at, "gsurface"); }},
};

// The red of each pixel: the object seen from 10 of its sizes along +y, lit
// from beside the view, 32 x 32, traced or through the z-buffer.
std::vector<double> Red(const Kind &kind, const Place &place, long zbuffer) {
  kvtest::reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  scene.LightOn(scene.NewLight("point", List({"position", place.Of(KvVector3(-4, -6, 8)), "color",
                                              KvVector3(5, 5, 5), "decay", 0.0})));
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(0.8, 0.8, 0.8), "kd", 0.7})));
  kind.add(scene, place);
  scene.MaterialEnd();
  std::vector<double> red;
  for (const KvVector3 &c : kvtest::RenderColours(scene, place.Of(KvVector3(0.013, -10, 0.317)),
                                                  place.Of(KvVector3(0.013, 0, 0.317)),
                                                  2.0 * std::atan(0.16), 32, 32, zbuffer))
    red.push_back(c.x);
  return red;
}

// Pixels whose red differs by more than 13/255.
long Differing(const std::vector<double> &a, const std::vector<double> &b) {
  long n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    n += std::fabs(a[i] - b[i]) > 13.0 / 255.0;
  return n;
}

}  // namespace

// Each kind at 1e3 to 1e7 from the origin and at a survey site, traced and
// projected, at its own size and at 1e-2 and 1e-3 of it: at most 3 of the
// 1,024 pixels differ from its picture at the origin.
TEST(FarSite, FlatPiecesKeepTheirShapeFarFromTheOrigin) {
  const KvVector3 offsets[] = {KvVector3(1e3, 0, 0), KvVector3(-1e5, 1e5, 0),
                               KvVector3(1e6, -1e6, 1e6), KvVector3(1e7, -1e7, 1e7),
                               KvVector3(5e5, 5e6, 100)};
  for (const Kind &kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (double size : {1.0, 1e-2, 1e-3})
      for (long zbuffer : {0L, 1L}) {
        SCOPED_TRACE(testing::Message() << "size " << size << ", zbuffer " << zbuffer);
        const std::vector<double> home = Red(kind, {KvVector3(), size}, zbuffer);
        long lit = 0;
        for (double r : home)
          lit += r > 0.05;
        ASSERT_GT(lit, 20);
        for (const KvVector3 &at : offsets) {
          SCOPED_TRACE(testing::Message() << "at " << at.x << ", " << at.y << ", " << at.z);
          EXPECT_LE(Differing(home, Red(kind, {at, size}, zbuffer)), 3);
        }
      }
  }
}
