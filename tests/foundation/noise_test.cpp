// Value noise over "noise.dat": lattice values, period, continuity, the
// vector forms, varied noise and the loader's faults.
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/noise.h"

namespace {

std::string DataDir() {
  const char *dir = std::getenv("ZADERIZAZEZUD");
  return dir ? dir : VADODURIV_TEST_DATA_DIR;
}

std::string NoiseFile() {
  std::ifstream in(DataDir() + "/noise.dat", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The tables as the file holds them, decoded independently of the library.
struct Tables {
  double value[256];
  int32_t perm[256];
  double off2[2], off3[3], off4[4];
  Tables() {
    std::string f = NoiseFile();
    EXPECT_EQ(f.size(), 35912u);
    std::memcpy(value, f.data(), 2048);
    std::memcpy(perm, f.data() + 2048, 1024);
    std::memcpy(off2, f.data() + 3072, 16);
    std::memcpy(off3, f.data() + 3088, 24);
    std::memcpy(off4, f.data() + 3112, 32);
  }
  int P(int i) const { return perm[i & 255]; }
};

// A coordinate whose sum with the offset is the integer k exactly.
double Exact(double offset, int delta, int &k) {
  k = int(std::ceil(offset)) + delta;
  return double(k) - offset;
}

class NoiseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { KvNoiseInit(); }
  Tables t;
};

TEST_F(NoiseTest, LatticePointsGiveTableValuesExactly) {
  int a, b, c, d;
  KvVector3 p3(Exact(t.off3[0], 3, a), Exact(t.off3[1], 7, b), Exact(t.off3[2], 1, c));
  double v3 = t.value[t.P(t.P(t.P(a) + (b & 255)) + (c & 255))];
  EXPECT_EQ(UNoise(p3), v3);
  EXPECT_EQ(Noise(p3), 2 * v3 - 1);
  KvVector2 p2(Exact(t.off2[0], 2, a), Exact(t.off2[1], 5, b));
  EXPECT_EQ(UNoise(p2), t.value[t.P(t.P(a) + (b & 255))]);
  KvVector4 p4(Exact(t.off4[0], 1, a), Exact(t.off4[1], 2, b), Exact(t.off4[2], 3, c),
               Exact(t.off4[3], 4, d));
  EXPECT_EQ(UNoise(p4), t.value[t.P(t.P(t.P(t.P(a) + (b & 255)) + (c & 255)) + (d & 255))]);
}

// Straightforward value noise with floor cells, interpolated x, y, then z.
double Reference3(const Tables &t, double x, double y, double z) {
  double q[3] = {x + t.off3[0], y + t.off3[1], z + t.off3[2]};
  int i[3];
  double s[3];
  for (int k = 0; k < 3; ++k) {
    double f = std::floor(q[k]);
    i[k] = int(int64_t(f) & 255);
    double fr = q[k] - f;
    s[k] = fr * fr * (3 - 2 * fr);
  }
  auto corner = [&](int dx, int dy, int dz) {
    return t.value[t.P(t.P(t.P(i[0] + dx) + ((i[1] + dy) & 255)) + ((i[2] + dz) & 255))];
  };
  auto lerp = [](double s, double a, double b) { return a + s * (b - a); };
  double y0 = lerp(s[1], lerp(s[0], corner(0, 0, 0), corner(1, 0, 0)),
                   lerp(s[0], corner(0, 1, 0), corner(1, 1, 0)));
  double y1 = lerp(s[1], lerp(s[0], corner(0, 0, 1), corner(1, 0, 1)),
                   lerp(s[0], corner(0, 1, 1), corner(1, 1, 1)));
  return lerp(s[2], y0, y1);
}

TEST_F(NoiseTest, AgreesWithAFloorBasedReferenceAndStaysInRange) {
  uint32_t seed = 12345;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int n = 0; n < 2000; ++n) {
    KvVector3 p((next() - 0.5) * 1000, (next() - 0.5) * 1000, (next() - 0.5) * 1000);
    double u = UNoise(p);
    EXPECT_NEAR(u, Reference3(t, p.x, p.y, p.z), 1e-12);
    EXPECT_GE(u, 0.0);
    EXPECT_LE(u, 1.0);
  }
}

TEST_F(NoiseTest, PeriodicWith256OnEveryAxis) {
  KvVector2 p2(0.3, -17.9);
  KvVector3 p3(1.25, -3.7, 100.1);
  KvVector4 p4(-0.2, 5.5, 9.75, -40.3);
  for (int axis = 0; axis < 4; ++axis) {
    if (axis < 2) {
      KvVector2 q = p2;
      q[axis] += 256;
      EXPECT_NEAR(Noise(q), Noise(p2), 1e-9);
    }
    if (axis < 3) {
      KvVector3 q = p3;
      q[axis] -= 256;
      EXPECT_NEAR(UNoise(q), UNoise(p3), 1e-9);
    }
    KvVector4 q = p4;
    q[axis] += 512;
    EXPECT_NEAR(Noise(q), Noise(p4), 1e-9);
  }
}

TEST_F(NoiseTest, ContinuousAtNegativeIntegers) {
  // A coordinate whose offset sum is exactly the negative integer k.
  const int k = -int(std::ceil(t.off3[0])) - 5;
  double x = k - t.off3[0];
  while (x + t.off3[0] > k)
    x = std::nextafter(x, -HUGE_VAL);
  while (x + t.off3[0] < k)
    x = std::nextafter(x, HUGE_VAL);
  ASSERT_EQ(x + t.off3[0], double(k));
  KvVector3 at(x, 0.3, 0.6), below(x - 1e-9, 0.3, 0.6), above(x + 1e-9, 0.3, 0.6);
  EXPECT_NEAR(UNoise(at), UNoise(below), 1e-7);
  EXPECT_NEAR(UNoise(at), UNoise(above), 1e-7);
  // The cell below with fraction 1 equals the cell above with fraction 0.
  EXPECT_NEAR(UNoise(at), Reference3(t, x, 0.3, 0.6), 1e-12);
}

TEST_F(NoiseTest, VectorFormsSampleRearrangedPoints) {
  KvVector2 p2(1.3, -2.1), o2;
  Noise(p2, o2);
  EXPECT_EQ(o2.x, Noise(p2));
  EXPECT_EQ(o2.y, Noise(KvVector2(2.1, 1.3)));
  KvVector3 p3(0.7, 2.2, -5.1), o3;
  Noise(p3, o3);
  EXPECT_EQ(o3.x, Noise(p3));
  EXPECT_EQ(o3.y, Noise(KvVector3(-2.2, -5.1, -0.7)));
  EXPECT_EQ(o3.z, Noise(KvVector3(5.1, -0.7, 2.2)));
  KvVector4 p4(0.7, 2.2, -5.1, 3.3), o4;
  UNoise(p4, o4);
  EXPECT_EQ(o4.y, UNoise(KvVector4(-2.2, -5.1, -3.3, -0.7)));
  EXPECT_EQ(o4.z, UNoise(KvVector4(5.1, 3.3, 0.7, -2.2)));
  EXPECT_EQ(o4.w, UNoise(KvVector4(3.3, -0.7, 2.2, 5.1)));
  // The result may be written over the point itself.
  KvVector3 same = p3;
  Noise(same, same);
  EXPECT_EQ(same, o3);
}

TEST_F(NoiseTest, VariedNoise) {
  KvVector3 p(3.3, -1.2, 0.4), v, o;
  EXPECT_EQ(VariedNoise(p, 0), Noise(p));
  EXPECT_EQ(UVariedNoise(p, 0), UNoise(p));
  VariedNoise(p, v, 0);
  Noise(p, o);
  EXPECT_EQ(v, o);
  // The point moves by the variation times the vector noise half a cell on.
  KvVector3 d;
  Noise(KvVector3(3.8, -0.7, 0.9), d);
  EXPECT_DOUBLE_EQ(VariedNoise(p, 0.75), Noise(p + d * 0.75));
  UNoise(KvVector3(3.8, -0.7, 0.9), d);
  EXPECT_DOUBLE_EQ(UVariedNoise(p, 2), UNoise(p + d * 2));
  KvVector2 q(0.1, 0.2), d2, out2;
  UNoise(KvVector2(0.6, 0.7), d2);
  UVariedNoise(q, out2, 1.5);
  KvVector2 moved = q + d2 * 1.5, expect2;
  UNoise(moved, expect2);
  EXPECT_DOUBLE_EQ(out2.x, expect2.x);
  EXPECT_DOUBLE_EQ(out2.y, expect2.y);
}

TEST_F(NoiseTest, HugeAndNonFiniteCoordinatesStayInRange) {
  for (double c : {1e300, -1e300, 4503599627370496.0 * 3, HUGE_VAL, -HUGE_VAL, std::nan("")}) {
    double u = UNoise(KvVector3(c, 0.5, c));
    EXPECT_GE(u, 0.0) << c;
    EXPECT_LE(u, 1.0) << c;
  }
}

// The loader runs once per process, so its cases run in fresh processes.
class NoiseInitDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  std::string MakeDir(const char *name, const std::string &contents) {
    const char *tmp = std::getenv("DUZOZARUVIDEV");
    // No process id in the name: a death test's child runs this again and
    // must reuse the directory the parent removes.
    std::string dir = std::string(tmp ? tmp : ".") + "/" + name;
    mkdir(dir.c_str(), 0700);
    std::ofstream(dir + "/noise.dat", std::ios::binary) << contents;
    return dir;
  }
  static void RemoveDir(const std::string &dir) {
    std::remove((dir + "/noise.dat").c_str());
    rmdir(dir.c_str());
  }
};

TEST_F(NoiseInitDeathTest, TablesAreZeroBeforeLoading) {
  EXPECT_EXIT(
      {
        bool zero = UNoise(KvVector3(1.5, 2.5, 3.5)) == 0 && Noise(KvVector2(4, 5)) == -1;
        std::exit(zero ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(NoiseInitDeathTest, MissingShortOrCorruptFilesAreFaults) {
  EXPECT_EXIT(
      {
        setenv("ZADERIZAZEZUD", "/nonexistent-noise-dir", 1);
        KvNoiseInit();
      },
      testing::ExitedWithCode(1), "KvNoiseInit\\(\\)\nunable to open \"noise.dat\"");
  std::string good = NoiseFile();
  std::string shortDir = MakeDir("noise_short", good.substr(0, 35911));
  EXPECT_EXIT(
      {
        setenv("ZADERIZAZEZUD", shortDir.c_str(), 1);
        KvNoiseInit();
      },
      testing::ExitedWithCode(1), "too short");
  std::string bad = good;
  int32_t entry = 256;
  std::memcpy(&bad[2048 + 4 * 17], &entry, 4);
  std::string badDir = MakeDir("noise_badperm", bad);
  EXPECT_EXIT(
      {
        setenv("ZADERIZAZEZUD", badDir.c_str(), 1);
        KvNoiseInit();
      },
      testing::ExitedWithCode(1), "permutation entry outside 0..255");
  RemoveDir(shortDir);
  RemoveDir(badDir);
}

TEST_F(NoiseInitDeathTest, SearchPathEntriesAreTriedAfterTheWholeValue) {
  std::string dir = MakeDir("noise_path", NoiseFile());
  const std::string values[] = {
      "/nonexistent-a;" + dir,
      ";/nonexistent-a;;" + dir + ";/nonexistent-b",
      dir + ";/nonexistent-b",
  };
  for (const std::string &value : values)
    EXPECT_EXIT(
        {
          setenv("ZADERIZAZEZUD", value.c_str(), 1);
          KvNoiseInit();
          std::exit(UNoise(KvVector3(0.5, 0.5, 0.5)) != 0 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "")
        << value;
  EXPECT_EXIT(
      {
        setenv("ZADERIZAZEZUD", "/nonexistent-a;/nonexistent-b;", 1);
        KvNoiseInit();
      },
      testing::ExitedWithCode(1), "unable to open \"noise.dat\"");
  RemoveDir(dir);
}

TEST_F(NoiseInitDeathTest, DirectoryIsTheWholeValueOrTheWorkingDirectory) {
  // A ';' is part of the directory name here, not a list separator.
  std::string dir = MakeDir("noise;dir", NoiseFile());
  EXPECT_EXIT(
      {
        setenv("ZADERIZAZEZUD", dir.c_str(), 1);
        KvNoiseInit();
        std::exit(UNoise(KvVector3(0.5, 0.5, 0.5)) != 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        unsetenv("ZADERIZAZEZUD");
        if (chdir(dir.c_str()) != 0)
          std::exit(3);
        KvNoiseInit();
        std::exit(UNoise(KvVector3(0.5, 0.5, 0.5)) != 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0),
      "Error \\(KvWarning\\):\nKvNoiseInit\\(\\)\nthe ZADERIZAZEZUD environment variable is not "
      "defined:\nfalling back to the current working directory");
  RemoveDir(dir);
}

TEST(NoiseDataFile, GeneratedTablesMeetTheirContract) {
  std::string f = NoiseFile();
  ASSERT_EQ(f.size(), 35912u);
  Tables t;
  std::vector<int> seen(256, 0);
  for (int i = 0; i < 256; ++i) {
    EXPECT_GE(t.value[i], 0.0);
    EXPECT_LE(t.value[i], 1.0);
    ASSERT_GE(t.perm[i], 0);
    ASSERT_LE(t.perm[i], 255);
    seen[t.perm[i]]++;
  }
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(seen[i], 1) << i;
  for (int k = 0; k < 256; ++k) {
    double m[16];
    std::memcpy(m, f.data() + 3144 + 128 * k, 128);
    EXPECT_EQ(m[12], 0);
    EXPECT_EQ(m[13], 0);
    EXPECT_EQ(m[14], 0);
    EXPECT_EQ(m[15], 1);
    // The upper-left 3x3 is a rotation: orthonormal rows, determinant 1.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double dot =
            m[4 * i] * m[4 * j] + m[4 * i + 1] * m[4 * j + 1] + m[4 * i + 2] * m[4 * j + 2];
        EXPECT_NEAR(dot, i == j ? 1 : 0, 1e-12);
      }
    double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                 m[2] * (m[4] * m[9] - m[5] * m[8]);
    EXPECT_NEAR(det, 1, 1e-12);
  }
}

}  // namespace
