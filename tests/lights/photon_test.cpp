// Photon record packing: colour bytes, direction indices, surface position.
#include <gtest/gtest.h>

#include "foundation/random.h"
#include "lights/photon.h"

namespace {

struct ColorCase {
  KvVector3 color;
  unsigned char bytes[4];
};

TEST(PhotonRecord, ColorPacksToSharedExponentBytes) {
  const ColorCase cases[] = {
      {{1, 1, 1}, {128, 128, 128, 129}},   {{0.5, 0.25, 0}, {128, 64, 0, 128}},
      {{0, 0, 0}, {0, 0, 0, 0}},           {{1e-33, 0, 0}, {0, 0, 0, 0}},
      {{300, 1, 0.001}, {150, 0, 0, 137}},
  };
  for (const ColorCase &c : cases) {
    KvPhoton p{};
    p.SetColor(c.color);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(p.color[i], c.bytes[i]) << c.color.x << " byte " << i;
  }
}

TEST(PhotonRecord, ColorDecodesThroughExponentScale) {
  KvPhoton p{};
  p.SetColor(KvVector3(1, 1, 1));
  KvVector3 c;
  KvFromRPixel(p.color, c);
  EXPECT_DOUBLE_EQ(c.x, 1.00390625);
  EXPECT_DOUBLE_EQ(c.z, 1.00390625);
  const unsigned char black[4] = {200, 10, 3, 0};
  KvFromRPixel(black, c);
  EXPECT_EQ(c, KvVector3(0, 0, 0));
}

TEST(PhotonRecord, HugeColorClampsExponentAfterWarning) {
  KvPhoton p{};
  testing::internal::CaptureStderr();
  p.SetColor(KvVector3(std::ldexp(1.0, 130), 0, 0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("color out of range"), std::string::npos);
  EXPECT_NE(err.find("KvToRPixel()"), std::string::npos);
  EXPECT_EQ(p.color[3], 255);
  EXPECT_EQ(p.color[0], 128);
  // Infinity and NaN never reach an undefined conversion.
  testing::internal::CaptureStderr();
  p.SetColor(KvVector3(INFINITY, 0, 0));
  p.SetColor(KvVector3(NAN, 1, 0));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.color[3], 255);
}

struct DirectionCase {
  KvVector3 d;
  uint16_t azimuth, elevation;
};

TEST(PhotonRecord, DirectionPacksToAngleIndices) {
  const DirectionCase cases[] = {
      {{0, 0, 1}, 0, 65535},      {{0, 0, -1}, 0, 0},        {{0, 0, 2}, 0, 65535},
      {{1, 0, 0}, 0, 32767},      {{0, 1, 0}, 16384, 32767}, {{-1, 0, 0}, 32767, 32767},
      {{0, -1, 0}, 49151, 32767}, {{3, 4, 0}, 9672, 32767},  {{1, -1, 0}, 57343, 32767},
  };
  for (const DirectionCase &c : cases) {
    KvPhoton p{};
    p.SetDirection(c.d);
    EXPECT_EQ(p.azimuth, c.azimuth) << c.d.x << "," << c.d.y << "," << c.d.z;
    EXPECT_EQ(p.elevation, c.elevation) << c.d.x << "," << c.d.y << "," << c.d.z;
  }
}

TEST(PhotonRecord, DirectionRoundTripsThroughTables) {
  KvRVectorInit();
  KvPhoton p{};
  KvVector3 d(0.3, -0.5, 0.8);
  p.SetDirection(d);
  KvVector3 back = KvDecodeDirection(p.azimuth, p.elevation);
  d.Normalize();
  EXPECT_NEAR(back.x, d.x, 1e-4);
  EXPECT_NEAR(back.y, d.y, 1e-4);
  EXPECT_NEAR(back.z, d.z, 1e-4);
  // A zero direction packs without dividing by zero.
  p.SetDirection(KvVector3());
  EXPECT_EQ(p.elevation, 32767);
}

TEST(PhotonRecord, PositionIsTruncatedFixedPoint) {
  KvPhoton p{};
  p.SetPosition(0.5, 1.0);
  EXPECT_EQ(p.u, 32767);
  EXPECT_EQ(p.v, 65535);
}

}  // namespace
