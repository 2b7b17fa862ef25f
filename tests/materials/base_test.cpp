// The material base's finite-difference displacement, and materials lit by
// the scene's "point" light through the whole shading path.
#include <gtest/gtest.h>

#include <cmath>

#include "materials/diffuse.h"
#include "materials/standard.h"
#include "material_fixture.h"

using namespace mattest;

namespace {

// Displaced by a fixed offset when `on`; the offset moves every point alike.
class Lifted : public KvMaterial {
 public:
  explicit Lifted(KvScene *scene) : KvMaterial(scene) {}
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override { return p = node.point + lift; }
  unsigned char IsDisplaced(const KvNode &) override { return on; }
  using KvMaterial::Displace;
  KvVector3 lift{0.5, 0.25, 0};
  unsigned char on = 1;
};

}  // namespace

TEST(MaterialBaseTest, FiniteDifferenceDisplacement) {
  KvScene scene(1024);
  Lifted m(nullptr);
  KvNode node;
  node.point = node.geometricPoint = KvVector3(1, 2, 3);
  KvVector3 p, n;
  // Not displaced: the hit point and shading normal as they are.
  m.on = 0;
  node.normal = KvVector3(0, 0, 2);
  m.Displace(node, p, n);
  EXPECT_EQ(p, node.point);
  EXPECT_EQ(n, node.normal);
  m.on = 1;
  // Tangent-frame form: an unnormalised normal along the shading normal,
  // also for normals along the diagonal.
  for (KvVector3 normal :
       {KvVector3(0, 0, 2), KvVector3(1, 1, 1), KvVector3(-2, -2, -2), KvVector3(0.3, -0.4, 1)}) {
    node.normal = normal;
    m.Displace(node, p, n);
    ExpectNear(p, KvVector3(1.5, 2.25, 3));
    EXPECT_GT(n.Length(), 1e-13) << normal.x;
    EXPECT_LT(n.Length(), 1e-11);
    KvVector3 a = n, b = normal;
    ExpectNear(a.Normalize(), b.Normalize(), 1e-6);
  }
  // Parametric form: an offset that moves every point alike keeps the
  // normalised shading normal.
  Square *square = new Square(&scene, 0, 1, &m);
  KvRay ray(KvVector3(0.2, 0.2, -1), KvVector3(0, 0, 1));
  ASSERT_TRUE(square->Intersect(ray, node, 0, 10));
  node.normal = KvVector3(0, 0.6, -0.8) * 3;
  node.du = node.dv = 0;
  m.Displace(node, p, n);
  ExpectNear(p, KvVector3(0.7, 0.45, 0));
  ExpectNear(n, KvVector3(0, 0, -1), 1e-9);
}

TEST_F(MaterialScene, PointLightShadesThroughTheScene) {
  KvArgList lightArgs;
  lightArgs.Add("color");
  lightArgs.Add(KvVector3(16 * M_PI, 16 * M_PI, 16 * M_PI));
  lightArgs.Add("position");
  lightArgs.Add(KvVector3(0, 0, -5));
  long h = scene.NewLight("point", lightArgs);
  ASSERT_GE(h, 0);
  lights.Add(scene.GetLight(h));
  auto *m = dynamic_cast<KvStandardMaterial *>(
      scene.GetMaterial(Create("standard", {"kc", KvVector3(0.5, 0.25, 1)})));
  m->lightSet = &lights;
  AddSphere(KvVector3(0, 0, 0), 1, m);
  ExpectNear(See(KvVector3(0, 0, -3), KvVector3(0, 0, 1)), KvVector3(0.5, 0.25, 1), 1e-9);
  // An opaque "diffuse" square between them casts its shadow; one that
  // casts none lets the light through.
  auto *blocker = dynamic_cast<KvDiffuseMaterial *>(scene.GetMaterial(Create("diffuse", {})));
  AddSquare(-3, 0.5, blocker);
  EXPECT_EQ(See(KvVector3(0.5, 0, -2), KvVector3(-0.5, 0, 1)), KvVector3());
  blocker->SetShadow(0.0);
  EXPECT_GT(See(KvVector3(0.5, 0, -2), KvVector3(-0.5, 0, 1)).z, 0.5);
  EXPECT_TRUE(reports.empty());
}
