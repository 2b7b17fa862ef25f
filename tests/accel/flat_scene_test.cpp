// Scenes whose objects all lie in one axis plane, on one line, or within a
// float's step of one plane: the scene box has no extent (or next to none)
// on those axes, and the accelerator must still answer every ray as a scan
// of the objects' own tests does, on rays of every kind (random, aimed,
// along the axes, grazing the plane, lying in it, from a hit, shadow rays
// from a point).  And a floor of such objects renders evenly lit.
#include "accel/cseads.h"
#include "foundation/transform.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/colours.h"
#include "tests/support/reports.h"
#include "tests/support/scene_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using kvtest::List;

enum Kind { kTriangles, kSpheres, kDiscs, kLine, kFloatStep };

// A set: its objects' kind and count, the axis its plane is normal to (for
// a line, the axis it runs along) and the plane's offset on that axis; and
// for spheres whether they keep their radii at every offset (down to 1e-13
// of it) rather than growing to a billionth of it.
struct FlatSet {
  Kind kind;
  int count;
  int axis;
  double offset;
  bool tiny = false;
};

std::string Describe(const FlatSet &f) {
  const char *kinds[] = {"triangles", "spheres", "discs", "line", "float step"};
  return std::string(kinds[f.kind]) + " x" + std::to_string(f.count) + " axis " +
         std::to_string(f.axis) + " at " + std::to_string(f.offset) + (f.tiny ? " tiny" : "");
}

// Local (u, v, w) to the world: w along the set's axis, offset there, and
// u, v along the next two axes (a cyclic permutation, so exact).
struct Frame {
  int axis;
  double offset;
  KvVector3 World(double u, double v, double w) const {
    KvVector3 p;
    p[axis] = offset + w;
    p[(axis + 1) % 3] = u;
    p[(axis + 2) % 3] = v;
    return p;
  }
  KvVector3 Direction(double u, double v, double w) const {
    KvVector3 d;
    d[axis] = w;
    d[(axis + 1) % 3] = u;
    d[(axis + 2) % 3] = v;
    return d;
  }
  // The transform that takes an object made in the w = 0 plane to the set's plane.
  KvTransform Place(double u, double v) const {
    KvTransform t;
    t.Zero();
    t.m[15] = 1.0;
    t(axis, 2) = 1.0;
    t((axis + 1) % 3, 0) = 1.0;
    t((axis + 2) % 3, 1) = 1.0;
    const KvVector3 at = World(u, v, 0.0);
    for (int a = 0; a < 3; ++a)
      t(a, 3) = at[a];
    return t;
  }
};

// A set's scene and what the rays aim at.
struct FlatScene {
  KvScene scene{1024};
  Frame frame;
  std::vector<KvVector3> targets;  // points on the objects

  void Add(const char *type, const KvArgList &args, const KvTransform *move = nullptr) {
    ASSERT_GE(AddMovedObject(scene, type, args, move), 0);
  }

  explicit FlatScene(const FlatSet &f) : frame{f.axis, f.offset} {
    std::mt19937 rng(7 + f.count + 3 * f.axis);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double size = 2.0 / std::sqrt((double)f.count);
    // Half a float's step at the offset (the set's thickness), at least 1e-12.
    const double step =
        std::fmax(0.5 * (std::nextafter((float)f.offset, FLT_MAX) - (float)f.offset), 1e-12);
    // The least sphere radius: a billionth of the offset, or none.  (The
    // spheres' own answers at 1e-13 of the offset, which KvMeet solves from
    // a start moved near them, round by a few units of the offset's
    // rounding, under 1% of their radius: they still hold.)
    const double least = f.tiny ? 0.0 : 1e-9 * f.offset;
    for (int i = 0; i < f.count; ++i) {
      const double cu = u(rng), cv = u(rng);
      switch (f.kind) {
        case kTriangles:
        case kFloatStep: {
          KvVector3 p[3];
          for (int k = 0; k < 3; ++k)
            p[k] = frame.World(cu + size * (u(rng) - 0.5), cv + size * (u(rng) - 0.5),
                               f.kind == kFloatStep ? step * u(rng) : 0.0);
          Add("triangle", List({"points", KvArgType(3, p)}));
          targets.push_back((p[0] + p[1] + p[2]) * (1.0 / 3.0));
          break;
        }
        case kSpheres: {
          // Far thinner than the pad the scene box takes on a flat axis.
          const KvVector3 at = frame.World(cu, cv, 0.0);
          KvTransform move;
          move.Translation(at);
          Add("sphere", List({"radius", std::fmax(i % 2 ? 1e-7 : 1e-3 * size, least)}), &move);
          targets.push_back(at);
          break;
        }
        case kDiscs: {
          const KvTransform move = frame.Place(cu, cv);
          Add("disc", List({"radius", 0.5 * size}), &move);
          targets.push_back(frame.World(cu + 0.2 * size * (u(rng) - 0.5), cv, 0.0));
          break;
        }
        case kLine: {
          // Small spheres and discs edge-on, their centres on the line
          // along the axis; the scene box is flat on the other two.
          KvVector3 at;
          at[f.axis] = 2.0 * cu - 1.0;
          at[(f.axis + 1) % 3] = f.offset;
          at[(f.axis + 2) % 3] = f.offset;
          KvTransform move;
          move.Translation(at);
          Add("sphere", List({"radius", std::fmax(i % 3 ? 1e-7 : 1e-5, least)}), &move);
          targets.push_back(at);
          break;
        }
      }
    }
    // Builds the accelerator.
    KvRay warm(frame.World(0.5, 0.5, 3.0), frame.Direction(0, 0, -1));
    KvNode node;
    testing::internal::CaptureStderr();
    scene.Trace(warm, node, 1e-6, 1e10);
    testing::internal::GetCapturedStderr();
  }

  KvCSEADS &Accel() { return *scene.GetInternal()->accelerator; }
  KvPointerArray<KvObject *> &Objects() { return scene.GetInternal()->sceneObjects; }
};

// The nearest hit of a scan over every object through its own test.
bool ScanNearest(KvPointerArray<KvObject *> &all, const KvRay &ray, double tmin, double tmax,
                 KvNode &out) {
  bool hit = false;
  double best = tmax;
  for (long i = 0; i < all.GetSize(); ++i) {
    KvObject *e = all[i];
    if (e == ray.lastHit)
      continue;
    KvNode node;
    if (KvMeet(e, ray, node, tmin, best)) {
      out = node;
      best = node.distance;
      hit = true;
    }
  }
  return hit;
}

struct Tally {
  long rays = 0, hits = 0;
};

// One ray through the accelerator (from a point when asked) and the scan:
// the same hit, or a tie whose object reports the same distance.
void Compare(FlatScene &s, const KvRay &ray, double tmin, double tmax, bool fromPoint, Tally &tally,
             const char *what) {
  KvNode got, want;
  const bool g = fromPoint ? s.Accel().IntersectFromPoint(ray, got, tmin, tmax) != 0
                           : s.Accel().Intersect(ray, got, tmin, tmax) != 0;
  const bool w = ScanNearest(s.Objects(), ray, tmin, tmax, want);
  ++tally.rays;
  ASSERT_EQ(g, w) << what << " ray " << tally.rays << " from " << ray.origin.x << " "
                  << ray.origin.y << " " << ray.origin.z << " along " << ray.direction.x << " "
                  << ray.direction.y << " " << ray.direction.z << " scan t " << want.distance;
  if (!g)
    return;
  ++tally.hits;
  if (got.object == want.object) {
    ASSERT_EQ(got.distance, want.distance) << what << " ray " << tally.rays;
    return;
  }
  // A tie: objects that overlap in the plane meet the ray at one point,
  // each at its own rounding of the distance.
  ASSERT_NEAR(got.distance, want.distance,
              1e-13 * (want.distance + std::fabs(s.frame.offset) + ray.origin.Length()))
      << what << " ray " << tally.rays;
  KvNode tie;
  ASSERT_TRUE(KvMeet(got.object, ray, tie, tmin, tmax) && tie.distance == got.distance)
      << what << " ray " << tally.rays;
}

void CompareRays(FlatScene &s, int perKind, Tally &tally) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0.0, 1.0), s1(-1.0, 1.0);
  std::normal_distribution<double> g(0.0, 1.0);
  const Frame &f = s.frame;
  auto unit = [&] { return KvVector3(g(rng), g(rng), g(rng)).Normalize(); };
  auto target = [&] { return s.targets[rng() % s.targets.size()]; };
  auto sign = [&] { return rng() % 2 ? 1.0 : -1.0; };
  for (int i = 0; i < perKind; ++i) {
    // Random rays from in and around the objects' square.
    Compare(s, KvRay(f.World(3 * s1(rng), 3 * s1(rng), s1(rng)), unit()), 1e-9, 1e10, false, tally,
            "random");
    // Aimed at a point on an object, from near and from far.
    const KvVector3 at = target();
    const KvVector3 from = at + unit() * (i % 2 ? 2.0 : 1e3);
    KvRay aimed(from, (at - from).Normalize());
    Compare(s, aimed, 1e-9, 1e10, false, tally, "aimed");
    // Along each axis, through the plane and in it.
    KvVector3 d;
    const int a = (int)(rng() % 3);
    d[a] = sign();
    KvVector3 o = at + f.Direction(0.01 * s1(rng), 0.01 * s1(rng), a == f.axis ? -2.0 * d[a] : 0);
    Compare(s, KvRay(o, d), 1e-9, 1e10, false, tally, "axis");
    // Grazing the plane: from off it at a small angle, down onto an object.
    // (A slope far below the rounding of the offset: the walk must cross a
    // cell plane on the flat axis where the ray does.)
    const double slope = std::pow(10.0, -1.0 - 11.0 * u(rng));
    KvVector3 along = f.Direction(s1(rng), s1(rng), 0.0).Normalize();
    KvVector3 graze = (along + f.Direction(0, 0, -sign() * slope)).Normalize();
    Compare(s, KvRay(at - graze * (0.5 * u(rng)), graze), 1e-9, 1e10, false, tally, "grazing");
    // Lying in the plane, from in and out of the square.
    KvVector3 in = f.World(3 * s1(rng), 3 * s1(rng), 0.0);
    if (i % 3 == 0)
      in = at;
    Compare(s, KvRay(in, f.Direction(s1(rng), s1(rng), 0.0).Normalize()), 1e-9, 1e10, false, tally,
            "in the plane");
    // From the aimed ray's hit, leaving its object out.
    KvNode hit;
    if (s.Accel().Intersect(aimed, hit, 1e-9, 1e10)) {
      Compare(s, KvRay(hit.point, unit(), hit.object), 1e-9, 1e10, false, tally, "secondary");
      // A shadow ray from a point light to the hit.
      const KvVector3 light = f.World(0.3, 0.7, i % 2 ? 2.0 : 0.0);
      const KvVector3 to = hit.point - light;
      const double length = to.Length();
      if (length > 1e-9)
        Compare(s, KvRay(light, to * (1.0 / length)), 1e-9, length * (1 - 1e-9), true, tally,
                "shadow");
    }
  }
}

TEST(FlatScene, EveryRayAsAScanOfTheObjects) {
  std::vector<FlatSet> sets;
  for (int axis = 0; axis < 3; ++axis)
    for (double offset : {0.0, 5.0, 1e3, 1e6}) {
      for (int n : {100, 1000, 10000})
        sets.push_back({kTriangles, n, axis, offset});
      sets.push_back({kSpheres, 1000, axis, offset});
      sets.push_back({kDiscs, 1000, axis, offset});
      sets.push_back({kLine, 1000, axis, offset});
      if (offset >= 1e3) {
        sets.push_back({kSpheres, 1000, axis, offset, true});
        sets.push_back({kLine, 1000, axis, offset, true});
      }
    }
  for (double offset : {5.0, 1e3, 1e6})
    sets.push_back({kFloatStep, 1000, 2, offset});
  for (const FlatSet &f : sets) {
    SCOPED_TRACE(Describe(f));
    FlatScene s(f);
    ASSERT_NE(s.scene.GetInternal()->accelerator, nullptr);
    Tally tally;
    CompareRays(s, f.count >= 10000 ? 25 : 120, tally);
    EXPECT_GT(tally.hits, tally.rays / 10);
  }
}

// A floor of squares made of triangles, one point light high above: every
// pixel of the floor is lit alike.
TEST(FlatScene, FloorOfTrianglesRendersEvenly) {
  for (double height : {0.0, 5.0, 1000.0}) {
    SCOPED_TRACE(height);
    kvtest::reports.clear();
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    scene.LightOn(scene.NewLight("point", List({"position", KvVector3(0, 0, height + 1e4), "color",
                                                KvVector3(1, 1, 1), "decay", 0.0})));
    scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1), "kd", 1.0})));
    const int n = 22;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double x0 = i - n / 2, y0 = j - n / 2;
        const KvVector3 a(x0, y0, height), b(x0 + 1, y0, height), c(x0 + 1, y0 + 1, height),
            d(x0, y0 + 1, height);
        const KvVector3 one[3] = {a, b, c}, two[3] = {a, c, d};
        for (const KvVector3 *p : {one, two}) {
          const long h = scene.NewObject("triangle", List({"points", KvArgType(3, p)}));
          ASSERT_GE(h, 0);
          scene.AddObject(h);
        }
      }
    scene.MaterialEnd();
    testing::internal::CaptureStderr();
    const std::vector<KvVector3> pixels = kvtest::RenderColours(
        scene, KvVector3(0, -3, height + 12), KvVector3(0, 0, height), 1.0, 64, 64);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    std::vector<double> red;
    for (const KvVector3 &c : pixels)
      red.push_back(c.x);
    std::sort(red.begin(), red.end());
    const double median = red[red.size() / 2];
    EXPECT_GT(median, 0.05);
    EXPECT_GE(red.front(), 0.5 * median)
        << (std::lower_bound(red.begin(), red.end(), 0.5 * median) - red.begin())
        << " pixels darker than half the median";
  }
}

}  // namespace
