// Fresnel reflectance limits and normals perturbed by displacement patterns.
#include <gtest/gtest.h>

#include <cmath>

#include "patterns/framework/pattern.h"
#include "scene/fresnel.h"
#include "scene/node.h"
#include "scene/object.h"

namespace {

// Displaces along z by slope x the point's x: the surface z = slope * x.
class RampPattern : public KvPattern {
 public:
  explicit RampPattern(double slope) : KvPattern(nullptr), slope_(slope) {}
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override {
    p = node.point + KvVector3(0, 0, slope_ * node.point.x);
    return p;
  }

 private:
  double slope_;
};

// A plane z = 0 over (u, v) that does not move with u below u = 0.005, and
// whose shading normal leans away from its geometric one.
class FlatStartPlane : public KvObject {
 public:
  FlatStartPlane() : KvObject(nullptr) {}
  unsigned char IsSurface() const override { return 1; }
  void Parametrize(double u, double v, KvNode &node) const override {
    lastU = u;
    node.point = KvVector3(u < 0.005 ? 0.005 : u, v, 0);
    node.geometricPoint = node.point;
    node.normal = KvVector3(0, 0.6, 0.8);
    node.geometricNormal = KvVector3(0, 0, 1);
    node.u = u;
    node.v = v;
  }
  mutable double lastU = 0;
};

}  // namespace

TEST(FresnelTest, IndicesForm) {
  KvVector3 z(0, 0, 1);
  double R, T;
  // Normal incidence: only the indices decide.
  KvFresnel(1.0, 1.5, z, z, z, R, T);
  EXPECT_NEAR(R, 0.04, 1e-12);
  EXPECT_NEAR(T, 0.96, 1e-12);
  // Equal media, unrefracted ray: nothing reflected.
  KvVector3 I(std::sin(0.5), 0, std::cos(0.5));
  KvFresnel(1.3, 1.3, I, z, I, R, T);
  EXPECT_NEAR(R, 0.0, 1e-12);
  EXPECT_NEAR(T, 1.0, 1e-12);
  // Glass at 45 degrees reflects about 5 %.
  double ti = M_PI / 4, tt = std::asin(std::sin(ti) / 1.5);
  KvVector3 in(std::sin(ti), 0, -std::cos(ti)), out(std::sin(tt), 0, -std::cos(tt));
  KvFresnel(1.0, 1.5, in, z, out, R, T);
  EXPECT_NEAR(R, 0.0502, 1e-3);
  EXPECT_NEAR(R + T, 1.0, 1e-15);
  // Cosines a rounding step above 1 still give a number.
  KvVector3 longer(0, 0, 1.0000000000000002);
  KvFresnel(1.0, 1.5, longer, z, longer, R, T);
  EXPECT_NEAR(R, 0.04, 1e-12);
}

TEST(FresnelTest, RelativeForm) {
  KvVector3 z(0, 0, 1), x(1, 0, 0);
  double R, Rb;
  KvFresnel(1.0, z, KvVector3(0, 0, 3), R, Rb);
  EXPECT_EQ(R, 0.0);
  EXPECT_EQ(Rb, 1.0);
  KvFresnel(1.0, z, x, R, Rb);
  EXPECT_EQ(R, 1.0);
  EXPECT_EQ(Rb, 0.0);
  // Glass: 4 % head on, everything at grazing cosine 1 - c = 0.
  KvFresnel(1.5, z, z * 2.0, R, Rb);
  EXPECT_NEAR(R, 0.04, 1e-12);
  EXPECT_NEAR(Rb, 1.0, 1e-12);
  // No real refraction angle: total reflection rather than NaN.
  KvFresnel(0.5, z, KvVector3(0.995, 0, 0.1), R, Rb);
  EXPECT_EQ(R, 1.0);
  EXPECT_FALSE(std::isnan(Rb));
}

TEST(FresnelTest, BiasConstant) { EXPECT_DOUBLE_EQ(_KvBias_Const, -1.4426950408889634); }

TEST(ComputeNormalTest, NoPatternKeepsPointAndNormal) {
  KvNode node;
  node.point = KvVector3(1, 2, 3);
  node.normal = KvVector3(0, 1, 0);
  KvVector3 P, N;
  KvComputeNormal(node, nullptr, P, N);
  EXPECT_EQ(P, node.point);
  EXPECT_EQ(N, node.normal);
}

TEST(ComputeNormalTest, NonSurfaceFollowsDisplacedSurface) {
  RampPattern ramp(0.5);
  KvNode node;
  node.point = KvVector3(2, 0, 0);
  node.geometricPoint = node.point;
  node.normal = KvVector3(0, 0, 1);
  KvVector3 P, N;
  KvComputeNormal(node, &ramp, P, N);
  EXPECT_EQ(P, KvVector3(2, 0, 1));
  // Unit length, whatever the size of the steps.
  EXPECT_NEAR(N.Length(), 1.0, 1e-12);
  KvVector3 expected = KvVector3(-0.5, 0, 1) * (1 / std::sqrt(1.25));
  EXPECT_NEAR(N.x, expected.x, 1e-6);
  EXPECT_NEAR(N.y, expected.y, 1e-6);
  EXPECT_NEAR(N.z, expected.z, 1e-6);
  // The caller's record is untouched.
  EXPECT_EQ(node.point, KvVector3(2, 0, 0));
}

TEST(ComputeNormalTest, NormalAlongDiagonalStillGetsTangents) {
  RampPattern flat(0.0);
  KvNode node;
  double s = 1 / std::sqrt(3.0);
  node.normal = KvVector3(s, s, s);
  KvVector3 N = KvComputeNormal(node, &flat);
  ASSERT_GT(N.Length(), 0.0);
  N.Normalize();
  EXPECT_NEAR(Dot(N, node.normal), 1.0, 1e-6);
  // The reference form gives the same.
  KvVector3 M = KvComputeNormal(node, flat);
  M.Normalize();
  EXPECT_NEAR(Dot(M, N), 1.0, 1e-12);
}

TEST(ComputeNormalTest, SurfaceStepsPastDegenerateLineAndKeepsShadingTilt) {
  FlatStartPlane plane;
  RampPattern identity(0.0);
  KvNode node;
  node.object = &plane;
  node.u = 0.0;
  node.v = 0.5;
  node.du = 0.0;  // raised to 1e-6
  KvVector3 P, N;
  KvComputeNormal(node, &identity, P, N);
  // Steps of 2e-6, 4e-6, ... until the point moves: 2^13 * 1e-6 passes 0.005.
  EXPECT_NEAR(plane.lastU, 0.008192, 1e-12);
  // Undisplaced: the displaced normal equals the geometric one and the
  // shading normal comes out.
  EXPECT_NEAR(N.x, 0.0, 1e-9);
  EXPECT_NEAR(N.y, 0.6, 1e-9);
  EXPECT_NEAR(N.z, 0.8, 1e-9);
  EXPECT_EQ(P, KvVector3(0.005, 0.5, 0));
}
