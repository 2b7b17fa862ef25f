// Defaults of the element bases and the material's finite-difference
// displacement.
#include "scene_fixture.h"
#include "scene/node.h"
#include "scene/ray.h"

using namespace kvtest;

TEST(Bases, ObjectDefaultsAreHarmless) {
  TestObject o(nullptr);
  KvVector3 lo, hi, c;
  double r = 0;
  o.BoundingBox(lo, hi);
  EXPECT_EQ(KvVector3(1e6, 1e6, 1e6), lo);
  EXPECT_EQ(KvVector3(-1e6, -1e6, -1e6), hi);
  o.BoundingSphere(c, r);
  EXPECT_EQ(KvVector3(), c);
  EXPECT_EQ(1e10, r);
  EXPECT_TRUE(o.IntersectBox(lo, hi));
  EXPECT_TRUE(o.IntersectSphere(c, 1));
  EXPECT_FALSE(o.IsSurface());
  EXPECT_FALSE(o.IsSolid());
  EXPECT_FALSE(o.IsContaining(c));
  EXPECT_FALSE(o.IsContaining(0.5, 0.5));
  KvRay ray;
  KvNode node;
  KvNodeStack nodes;
  EXPECT_FALSE(o.Intersect(ray, node, 0, 1e10));
  EXPECT_FALSE(o.Intersect(ray, nodes));
  long nu = 0, nv = 0;
  o.Tessellation(nu, nv);
  EXPECT_EQ(1, nu);
  EXPECT_EQ(1, nv);
  double s = 0, t = 0, u0, v0, u1, v1;
  o.tUVParametrize(0.25, 0.75, s, t);
  EXPECT_EQ(0.25, s);
  EXPECT_EQ(0.75, t);
  o.BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(0.0, u0);
  EXPECT_EQ(1.0, v1);
  // Parametrisations leave their outputs exactly as given.
  KvVector3 p(7, 8, 9);
  double g = 3.5;
  char name[] = "any";
  o.PParametrize(0.1, 0.2, p);
  o.NParametrize(0.1, 0.2, p);
  o.dUParametrize(0.1, 0.2, p);
  o.dVParametrize(0.1, 0.2, p);
  o.GParametrize(0.1, 0.2, name, g);
  o.GParametrize(0.1, 0.2, name, p);
  node.u = 0.9;
  o.Parametrize(0.1, 0.2, node);
  EXPECT_EQ(KvVector3(7, 8, 9), p);
  EXPECT_EQ(3.5, g);
  EXPECT_EQ(0.9, node.u);
  EXPECT_FALSE(o.IsSingleSided());
  o.SetSingleSided(1);
  EXPECT_TRUE(o.IsSingleSided());
}

TEST(Bases, KindDefaultsPassValuesThrough) {
  KvNode node;
  node.point = KvVector3(1, 2, 3);
  node.normal = KvVector3(0, 0, 1);
  KvVector3 in(0.1, 0.2, 0.3), out;

  TestTrimmer trimmer(nullptr);
  double u0, v0, u1, v1;
  trimmer.BoundingBox(u0, v0, u1, v1);
  EXPECT_FALSE(trimmer.HasBoundingBox());
  EXPECT_EQ(1.0, u1);
  EXPECT_EQ(1, trimmer.IsContaining(5.0, -5.0));

  TestPattern pattern(nullptr);
  double value = 0;
  EXPECT_EQ(0.25, pattern.Evaluate(node, 0.25, value));
  EXPECT_EQ(in, pattern.Evaluate(node, in, out));
  EXPECT_EQ(node.point, pattern.Displace(node, out));
  EXPECT_EQ(node.normal, pattern.Bump(node, out));

  TestInterior interior(nullptr);
  EXPECT_EQ(in, interior.Volume(KvVector3(), KvVector3(1, 0, 0), in, out, 0));
  EXPECT_EQ(nullptr, interior.lightSet);

  TestLight light(nullptr);
  char energy[] = "energy";
  double e = 4.0;
  light.GetProperty(energy, e);
  EXPECT_EQ(4.0, e);
  EXPECT_TRUE(light.IntersectBox(KvVector3(-1e9, -1e9, -1e9), KvVector3(-1e8, -1e8, -1e8)));
  KvLightComparator order;
  TestLight other(nullptr);
  EXPECT_EQ(0, order.Compare(&light, &light));
  EXPECT_EQ(-order.Compare(&light, &other), order.Compare(&other, &light));

  TestMaterial material(nullptr);
  KvVector3 color(0.5, 0.5, 0.5);
  double alpha = 0.75;
  material.Light(node, color, alpha, 0);
  EXPECT_EQ(KvVector3(0.5, 0.5, 0.5), color);
  EXPECT_EQ(0.75, alpha);
  EXPECT_EQ(in, material.Shadow(node, in, out, 0));
  EXPECT_FALSE(material.IsEmpty());
  material.SetEmpty();
  EXPECT_TRUE(material.IsEmpty());
}

namespace {

// The plane z = 0 parametrised by (u, v).
struct Plane : KvObject {
  Plane() : KvObject(nullptr) {}
  unsigned char IsSurface() const override { return 1; }
  void Parametrize(double u, double v, KvNode &node) const override {
    node.u = u;
    node.v = v;
    node.point = KvVector3(u, v, 0);
    node.normal = KvVector3(0, 0, 1);
  }
};

// Raises each point by `slope` times its x.
struct Ramp : KvMaterial {
  explicit Ramp(double slope_) : KvMaterial(nullptr), slope(slope_) {}
  unsigned char IsDisplaced(const KvNode &) override { return displaced; }
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override {
    p = node.point + KvVector3(0, 0, slope * node.point.x);
    return p;
  }
  using KvMaterial::Displace;
  double slope;
  unsigned char displaced = 1;
};

}  // namespace

TEST(Bases, MaterialDisplacementByFiniteDifferences) {
  Plane plane;
  KvNode node;
  node.object = &plane;
  plane.Parametrize(0.5, 0.5, node);
  node.du = 0.0;  // raised to 1e-6
  node.dv = 0.0;
  KvVector3 p, n;

  Ramp flat(0.0);
  flat.Displace(node, p, n);
  EXPECT_NEAR(1.0, n.z, 1e-9);
  EXPECT_NEAR(0.0, n.x, 1e-9);

  Ramp ramp(1.0);
  ramp.Displace(node, p, n);
  EXPECT_NEAR(-std::sqrt(0.5), n.x, 1e-6);
  EXPECT_NEAR(std::sqrt(0.5), n.z, 1e-6);
  EXPECT_NEAR(0.5, p.z, 1e-12);

  // Not displaced: the node's own point and normal.
  ramp.displaced = 0;
  ramp.Displace(node, p, n);
  EXPECT_EQ(node.point, p);
  EXPECT_EQ(node.normal, n);

  // Without a parametric surface: the tangent-frame form, unnormalised.
  ramp.displaced = 1;
  node.object = nullptr;
  ramp.Displace(node, p, n);
  EXPECT_GT(n.z, 0.0);
  EXPECT_LT(n.x, 0.0);
  EXPECT_NEAR(-1.0, n.x / n.z, 1e-6);
  EXPECT_LT(n.Length(), 1e-9);
}
