// KVT colour codec, file layout, reader and writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "image/kvt.h"
#include "image_test_util.h"

namespace {

// Planes: 0 colour, 1 alpha, 2 depth, 3 + n int channels, 100 + n floats.
struct Event {
  int plane;
  long x, y;
};

struct RecordingLoader : KvTextureLoader {
  int formats = 0, errors = 0;
  unsigned short w = 0, h = 0;
  unsigned char c = 0, a = 0, z = 0, nI = 0, nF = 0;
  std::vector<std::string> intNames, floatNames;
  bool accept = true;
  std::vector<Event> events;
  std::map<std::tuple<int, long, long>, KvVector3> values;

  bool SetFormat(unsigned short W, unsigned short H, unsigned char C, unsigned char A,
                 unsigned char Z, unsigned char NI, char **in, unsigned char NF,
                 char **fn) override {
    formats++;
    w = W, h = H, c = C, a = A, z = Z, nI = NI, nF = NF;
    intNames.clear();
    floatNames.clear();
    for (int i = 0; i < NI; i++)
      intNames.push_back(in[i]);
    for (int i = 0; i < NF; i++)
      floatNames.push_back(fn[i]);
    return accept;
  }
  void Put(int plane, long x, long y, KvVector3 v) {
    events.push_back({plane, x, y});
    values[{plane, x, y}] = v;
  }
  void SetCPixel(long x, long y, KvVector3 v) override { Put(0, x, y, v); }
  void SetAPixel(long x, long y, double v) override { Put(1, x, y, {v, 0, 0}); }
  void SetZPixel(long x, long y, double v) override { Put(2, x, y, {v, 0, 0}); }
  void SetPixel(unsigned char n, long x, long y, long v) override {
    Put(3 + n, x, y, {double(v), 0, 0});
  }
  void SetPixel(unsigned char n, long x, long y, double v) override {
    Put(100 + n, x, y, {v, 0, 0});
  }
  void OnError() override { errors++; }
};

KvVector3 Colour(long x, long y) { return {(x + 1) / 16.0, -(y + 1) / 32.0, (x * y) % 7 * 0.25}; }
double Alpha(long x, long y) { return x * 0.5 + y; }
double Depth(long x, long y) { return 1e3 + x - y * 0.1; }
long IntValue(int n, long x, long y) { return n == 0 ? x * 1000 - y : -7 - n; }
double FloatValue(long x, long y) { return x + y * 0.3; }

struct PatternSaver : KvTextureSaver {
  unsigned short w, h;
  bool c = true, a = true, z = true;
  std::vector<const char *> intNames{"id", nullptr}, floatNames{"glow"};
  PatternSaver(unsigned short W, unsigned short H) : w(W), h(H) {}
  bool HasCChannel() const override { return c; }
  bool HasAChannel() const override { return a; }
  bool HasZChannel() const override { return z; }
  unsigned char GetIntChannelCount() const override { return intNames.size(); }
  char *GetIntChannelName(unsigned char n) const override {
    return const_cast<char *>(intNames[n]);
  }
  unsigned char GetFloatChannelCount() const override { return floatNames.size(); }
  char *GetFloatChannelName(unsigned char n) const override {
    return const_cast<char *>(floatNames[n]);
  }
  unsigned short GetWidth() const override { return w; }
  unsigned short GetHeight() const override { return h; }
  void GetCPixel(long x, long y, KvVector3 &v) const override { v = Colour(x, y); }
  void GetAPixel(long x, long y, double &v) const override { v = Alpha(x, y); }
  void GetZPixel(long x, long y, double &v) const override { v = Depth(x, y); }
  void GetPixel(unsigned char n, long x, long y, long &v) const override { v = IntValue(n, x, y); }
  void GetPixel(unsigned char n, long x, long y, double &v) const override { v = FloatValue(x, y); }
};

KvVector3 Val(RecordingLoader &l, int plane, long x, long y) {
  return l.values[std::make_tuple(plane, x, y)];
}

std::vector<unsigned char> Encode(double r, double g, double b) {
  unsigned char out[5];
  KvToRPixel(r, g, b, out);
  return std::vector<unsigned char>(out, out + 5);
}

// Expects `c` to be the decoded 5-byte form of `v`.
void ExpectQuantised(const KvVector3 &v, const KvVector3 &c) {
  unsigned char e[5];
  KvToRPixel(v.x, v.y, v.z, e);
  KvVector3 q = KvFromRPixel(e);
  EXPECT_DOUBLE_EQ(q.x, c.x);
  EXPECT_DOUBLE_EQ(q.y, c.y);
  EXPECT_DOUBLE_EQ(q.z, c.z);
}

std::vector<unsigned char> Header(unsigned char c, unsigned char a, unsigned char z,
                                  unsigned char nI, unsigned char nF, unsigned w, unsigned h) {
  return {'K',
          'V',
          'T',
          c,
          a,
          z,
          nI,
          nF,
          0,
          0,
          0,
          (unsigned char)(w & 255),
          (unsigned char)(w >> 8),
          (unsigned char)(h & 255),
          (unsigned char)(h >> 8)};
}

}  // namespace

TEST(KvtColour, WorkedValuesEncodeAndDecode) {
  KvFillLDEXP();
  struct Case {
    KvVector3 in;
    std::vector<unsigned char> bytes;
    KvVector3 out;
  } cases[] = {
      {{1, 0.5, 0}, {128, 64, 0, 129, 0}, {1.00390625, 0.50390625, 0.00390625}},
      {{-2, 0, 0.25}, {128, 0, 16, 130, 1}, {-2.0078125, 0.0078125, 0.2578125}},
      {{0.18, 0.18, 0.18}, {184, 184, 184, 126, 0}, {0.18017578125, 0.18017578125, 0.18017578125}},
      {{255, 1, 1}, {255, 1, 1, 136, 0}, {255.5, 1.5, 1.5}},
      {{0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0}},
      {{9.99e-33, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0}},
      {{-0.0, 1, 0}, {0, 128, 0, 129, 0}, {0.00390625, 1.00390625, 0.00390625}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Encode(c.in.x, c.in.y, c.in.z), c.bytes) << c.in.x << "," << c.in.y;
    KvVector3 d = KvFromRPixel(c.bytes.data());
    EXPECT_DOUBLE_EQ(d.x, c.out.x);
    EXPECT_DOUBLE_EQ(d.y, c.out.y);
    EXPECT_DOUBLE_EQ(d.z, c.out.z);
  }
  EXPECT_EQ(Encode(1e-32, 0, 0)[3], 22);
  // An exponent byte of 0 is black whatever the other bytes hold.
  const unsigned char junk[5] = {200, 13, 7, 0, 7};
  EXPECT_EQ(KvFromRPixel(junk).Length(), 0.0);
  EXPECT_EQ(LDEXP[128], 1.0 / 256);
  EXPECT_EQ(LDEXP[136], 1.0);
}

TEST(KvtColour, MantissasStayInRangeAndSignsSurvive) {
  KvFillLDEXP();
  unsigned s = 12345;
  for (int i = 0; i < 20000; i++) {
    double v[3];
    for (double &c : v) {
      s = s * 1103515245u + 12345u;
      c = std::ldexp(double(s % 100000) / 100000.0 - 0.5, int(s >> 26) - 32);
    }
    unsigned char e[5];
    KvToRPixel(v[0], v[1], v[2], e);
    double m = std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
    if (m < 1e-32)
      continue;
    EXPECT_EQ(e[4] & ~7, 0);
    int big = std::max(e[0], std::max(e[1], e[2]));
    EXPECT_GE(big, 128);
    KvVector3 d = KvFromRPixel(e);
    for (int k = 0; k < 3; k++) {
      EXPECT_LE(std::fabs(d[k] - v[k]), LDEXP[e[3]] * 0.5 + 1e-300) << v[k];
      if (v[k] < 0) {
        EXPECT_LT(d[k], 0);
      }
    }
  }
}

TEST(KvtColour, ExponentTableIsExactAndNaNOrInfiniteComponentsEncodeFixedBytes) {
  for (int i = 0; i < 256; i++)
    LDEXP[i] = -1.0;
  KvFillLDEXP();
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(LDEXP[i], std::ldexp(1.0, i - 136)) << i;
  const double nan = std::nan(""), inf = HUGE_VAL;
  const double snan = std::numeric_limits<double>::signaling_NaN();
  struct Case {
    double r, g, b;
    std::vector<unsigned char> bytes;
  } cases[] = {
      // A NaN component is skipped for the scale and stored as 0.
      {nan, 0.5, 0.25, {0, 128, 64, 128, 0}},
      {0.5, nan, -1.0, {64, 0, 128, 129, 4}},
      {0.5, 0.25, nan, {128, 64, 0, 128, 0}},
      {nan, nan, nan, {0, 0, 0, 0, 0}},
      // An infinite component takes the largest exponent and 255.
      {-inf, 1.0, 0.0, {255, 0, 0, 255, 1}},
      // A signalling NaN is skipped as a quiet one is, whatever the
      // compiler makes of a maximum with it.
      {snan, 0.5, 0.25, {0, 128, 64, 128, 0}},
      {0.5, 0.25, snan, {128, 64, 0, 128, 0}},
      {0.5, snan, -1.0, {64, 0, 128, 129, 4}},
  };
  testing::internal::CaptureStderr();
  for (const Case &c : cases)
    EXPECT_EQ(Encode(c.r, c.g, c.b), c.bytes) << c.r << "," << c.g << "," << c.b;
  testing::internal::GetCapturedStderr();
}

TEST(KvtFile, HeaderWriterTakesADeviceThatCannotBeExtended) {
  char none[] = "n";
  char *floats[] = {none};
  EXPECT_TRUE(KvSaveTextureHeader("/dev/null", 64, 48, 1, 1, 1, 0, nullptr, 1, floats));
}

TEST(KvtColour, OutOfRangeWarnsAndClampsExponent) {
  testing::internal::CaptureStderr();
  auto b = Encode(std::ldexp(1.0, 127), 0, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error (KvWarning):\nKvToRPixel()\ncolor out of range"), std::string::npos);
  EXPECT_EQ(b[3], 255);
  KvFillLDEXP();
  EXPECT_NEAR(KvFromRPixel(b.data()).x, 8.54e37, 0.01e37);
}

TEST(KvtFile, HeaderWriterLayoutNamesAndZeros) {
  ScratchFile f("kvt_header.kvt");
  // Whatever the name held before is gone: the planes read as zeros.
  {
    std::FILE *old = std::fopen(f.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::vector<unsigned char> junk(200000, 0xAB);
    std::fwrite(junk.data(), 1, junk.size(), old);
    std::fclose(old);
  }
  char id[] = "id";
  std::string longName(300, 'n');
  char *ints[] = {id, nullptr};
  char *floats[] = {&longName[0]};
  ASSERT_TRUE(KvSaveTextureHeader(f.c_str(), 120, 70, 1, 1, 0, 2, ints, 1, floats));
  auto b = ReadBytes(f);
  const size_t P = 5 + 4 + 4 * 2 + 4;
  ASSERT_EQ(b.size(), 15 + P * 120 * 70 + 256 * 3);
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 15), Header(1, 1, 0, 2, 1, 120, 70));
  for (size_t i = 15; i < 15 + P * 8400; i++)
    ASSERT_EQ(b[i], 0) << i;
  size_t names = 15 + P * 8400;
  EXPECT_EQ(std::string((char *)&b[names]), "id");
  EXPECT_EQ(b[names + 256], 0);  // unnamed channel
  // Too long a name keeps 255 bytes and its terminating zero.
  EXPECT_EQ(std::string((char *)&b[names + 512], 255), std::string(255, 'n'));
  EXPECT_EQ(b[names + 767], 0);

  unsigned short w, h;
  unsigned char c, a, z, nI, nF;
  char *in[255], *fn[255];
  ASSERT_TRUE(KvLoadTextureHeader(f.c_str(), &w, &h, &c, &a, &z, &nI, in, &nF, fn));
  EXPECT_EQ(w, 120);
  EXPECT_EQ(h, 70);
  EXPECT_EQ(std::string(in[0]), "id");
  EXPECT_EQ(std::string(in[1]), "");
  EXPECT_EQ(std::string(fn[0]).size(), 255u);
  for (char *s : {in[0], in[1], fn[0]})
    free(s);
  // All outputs null: only the check.
  EXPECT_TRUE(KvLoadTextureHeader(f.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
}

TEST(KvtFile, WholeFileRoundTripInTileOrder) {
  ScratchFile f("kvt_round.kvt");
  PatternSaver saver(120, 70);
  ASSERT_TRUE(KvSaveTexture(f.c_str(), &saver));
  auto b = ReadBytes(f);
  for (size_t i = 0; i < 120 * 70; i++)
    ASSERT_EQ(b[15 + 5 * i + 4] & ~7, 0);

  RecordingLoader l;
  ASSERT_TRUE(KvLoadTexture(f.c_str(), &l));
  EXPECT_EQ(l.formats, 1);
  EXPECT_EQ(l.w, 120);
  EXPECT_EQ(l.h, 70);
  EXPECT_EQ(l.intNames, (std::vector<std::string>{"id", ""}));
  EXPECT_EQ(l.floatNames, (std::vector<std::string>{"glow"}));
  ASSERT_EQ(l.events.size(), 8400u * 6);
  // Tiles (0,0) (1,0) (2,0) (0,1) (1,1) (2,1); inside a tile plane by plane.
  const long firsts[][2] = {{0, 0}, {50, 0}, {100, 0}, {0, 50}, {50, 50}, {100, 50}};
  size_t at = 0;
  for (auto &t : firsts) {
    EXPECT_EQ(l.events[at].plane, 0);
    EXPECT_EQ(l.events[at].x, t[0]);
    EXPECT_EQ(l.events[at].y, t[1]);
    long tw = t[0] == 100 ? 20 : 50, th = t[1] == 50 ? 20 : 50;
    EXPECT_EQ(l.events[at + tw * th].plane, 1);
    at += 6 * tw * th;
  }
  for (long y = 0; y < 70; y++) {
    for (long x = 0; x < 120; x++) {
      ExpectQuantised(Colour(x, y), Val(l, 0, x, y));
      EXPECT_EQ(Val(l, 1, x, y).x, double(float(Alpha(x, y))));
      EXPECT_EQ(Val(l, 2, x, y).x, double(float(Depth(x, y))));
      EXPECT_EQ(Val(l, 3, x, y).x, IntValue(0, x, y));
      EXPECT_EQ(Val(l, 4, x, y).x, IntValue(1, x, y));
      EXPECT_EQ(Val(l, 100, x, y).x, double(float(FloatValue(x, y))));
    }
  }
}

TEST(KvtFile, RectangleReadAcrossFourTiles) {
  ScratchFile f("kvt_rect.kvt");
  PatternSaver saver(60, 60);
  saver.intNames.clear();
  saver.floatNames.clear();
  ASSERT_TRUE(KvSaveTexture(f.c_str(), &saver));
  RecordingLoader l;
  ASSERT_TRUE(KvLoadTextureBlock(f.c_str(), &l, 40, 40, 20, 20));
  EXPECT_EQ(l.formats, 1);
  EXPECT_EQ(l.w, 20);
  EXPECT_EQ(l.h, 20);
  ASSERT_EQ(l.events.size(), 3u * 400);
  // Per plane, tiles (0,0) (1,0) (0,1) (1,1), 100 values each.
  const long firsts[][2] = {{40, 40}, {50, 40}, {40, 50}, {50, 50}};
  for (int p = 0; p < 3; p++)
    for (int t = 0; t < 4; t++) {
      const Event &e = l.events[p * 400 + t * 100];
      EXPECT_EQ(e.plane, p);
      EXPECT_EQ(e.x, firsts[t][0]);
      EXPECT_EQ(e.y, firsts[t][1]);
    }
  ExpectQuantised(Colour(59, 59), Val(l, 0, 59, 59));

  // A single pixel; a declined format delivers nothing and still succeeds.
  RecordingLoader one;
  ASSERT_TRUE(KvLoadTextureBlock(f.c_str(), &one, 7, 9, 1, 1));
  ASSERT_EQ(one.events.size(), 3u);
  EXPECT_EQ(one.events[2].plane, 2);
  EXPECT_EQ(one.events[2].x, 7);
  EXPECT_EQ(one.events[2].y, 9);
  RecordingLoader no;
  no.accept = false;
  EXPECT_TRUE(KvLoadTextureBlock(f.c_str(), &no, 0, 0, 60, 60));
  EXPECT_TRUE(no.events.empty());
  EXPECT_FALSE(KvLoadTexture(f.c_str(), &no));
  EXPECT_TRUE(no.events.empty());
  EXPECT_EQ(no.errors, 0);

  EXPECT_EXIT(
      {
        RecordingLoader bad;
        KvLoadTextureBlock(f.c_str(), &bad, 41, 0, 20, 10);
      },
      testing::ExitedWithCode(1), "KvLoadTextureBlock\\(\\)\nerror reading");
}

TEST(KvtFile, RectangleWriteTouchesOnlyItsPixels) {
  ScratchFile f("kvt_wrect.kvt");
  PatternSaver saver(60, 57);
  char id[] = "id", glow[] = "glow";
  char *in[] = {id, nullptr}, *fn[] = {glow};
  ASSERT_TRUE(KvSaveTextureHeader(f.c_str(), 60, 57, 1, 1, 1, 2, in, 1, fn));
  auto before = ReadBytes(f);
  ASSERT_TRUE(KvSaveTextureBlock(f.c_str(), &saver, 40, 40, 16, 16));
  auto after = ReadBytes(f);
  ASSERT_EQ(before.size(), after.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.size(); i++)
    changed += before[i] != after[i];
  EXPECT_GT(changed, 256u * 5);
  RecordingLoader l;
  ASSERT_TRUE(KvLoadTexture(f.c_str(), &l));
  for (long y = 0; y < 57; y++)
    for (long x = 0; x < 60; x++) {
      bool inside = x >= 40 && x < 56 && y >= 40 && y < 56;
      EXPECT_EQ(Val(l, 3, x, y).x, inside ? IntValue(0, x, y) : 0) << x << "," << y;
      EXPECT_EQ(Val(l, 1, x, y).x, inside ? double(float(Alpha(x, y))) : 0.0);
      EXPECT_EQ(Val(l, 0, x, y).Length() == 0, !inside || Colour(x, y).Length() == 0);
    }
}

TEST(KvtFile, NotKvtAndCheck) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool isKvt;
  } cases[] = {{{}, false},
               {{'K'}, false},
               {{'K', 'V'}, false},
               {{'K', 'V', 'T'}, true},
               {{'K', 'V', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false}};
  ScratchFile f("kvt_magic");
  for (const Case &c : cases) {
    WriteBytes(f, c.bytes);
    EXPECT_EQ(KvCheckTexture(f.c_str()), c.isKvt);
    if (!c.isKvt) {
      RecordingLoader l;
      EXPECT_THROW(KvLoadTextureHeader(f.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr),
                   KvNotTextureFormat);
      EXPECT_THROW(KvLoadTexture(f.c_str(), &l), KvNotTextureFormat);
      EXPECT_THROW(KvLoadTextureBlock(f.c_str(), &l, 0, 0, 1, 1), KvNotTextureFormat);
      EXPECT_EQ(l.errors + l.formats, 0);
    }
  }
  EXPECT_EXIT(KvCheckTexture("no_such_file.kvt"), testing::ExitedWithCode(1),
              "KvCheckTexture\\(\\)\nunable to open \"no_such_file.kvt\"");
}

TEST(KvtFile, DamagedFilesAreReadErrors) {
  ScratchFile f("kvt_damaged");
  auto good = Header(1, 0, 0, 1, 0, 2, 2);
  for (int i = 0; i < 4 * 5 + 4 * 4; i++)
    good.push_back(0);
  std::vector<unsigned char> name(256, 'A');  // no terminating zero
  good.insert(good.end(), name.begin(), name.end());
  WriteBytes(f, good);
  char *in[255];
  unsigned char nI = 0;
  ASSERT_TRUE(KvLoadTextureHeader(f.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, &nI, in,
                                  nullptr, nullptr));
  EXPECT_EQ(std::strlen(in[0]), 256u);  // terminated after the field
  free(in[0]);

  auto reserved = good;
  reserved[10] = 1;
  auto shortHeader = std::vector<unsigned char>(good.begin(), good.begin() + 14);
  auto shortTile = Header(1, 0, 0, 0, 0, 2, 2);
  shortTile.resize(15 + 12);  // the 2 x 2 colour tile needs 20 bytes
  auto shortName = std::vector<unsigned char>(good.begin(), good.end() - 1);
  auto badFlag = good;
  badFlag[3] = 2;
  struct Case {
    std::vector<unsigned char> bytes;
    bool viaBlock;
    const char *location;
  } cases[] = {{reserved, false, "KvLoadTextureHeader"},
               {shortHeader, false, "KvLoadTextureHeader"},
               {shortName, false, "KvLoadTextureHeader"},
               {badFlag, false, "KvLoadTextureHeader"},
               {shortTile, true, "KvLoadTextureHeader"}};
  for (const Case &c : cases) {
    WriteBytes(f, c.bytes);
    EXPECT_EXIT(
        {
          RecordingLoader l;
          if (c.viaBlock)
            KvLoadTexture(f.c_str(), &l);
          else
            KvLoadTextureHeader(f.c_str(), &l);
        },
        testing::ExitedWithCode(1), std::string(c.location) + "\\(\\)\nerror reading");
  }
}
