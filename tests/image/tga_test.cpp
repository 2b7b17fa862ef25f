// TGA reader (types 2 and 10, 16/24/32 bits, every stored order) and writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "image/tga.h"
#include "image_test_util.h"

namespace {

struct Pixel {
  int r = -1, g = -1, b = -1, a = -1;
  bool operator==(const Pixel &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

struct RecordingLoader : KvTGALoader {
  unsigned char accept = 1;
  int formats = 0, errors = 0;
  std::vector<std::pair<long, long>> order;
  std::map<std::pair<long, long>, Pixel> px;
  unsigned char SetFormat(unsigned short, unsigned short, unsigned char, unsigned char) override {
    formats++;
    return accept;
  }
  void SetCPixel(long x, long y, unsigned char r, unsigned char g, unsigned char b) override {
    order.push_back({x, y});
    Pixel &p = px[{x, y}];
    p.r = r, p.g = g, p.b = b;
  }
  void SetAPixel(long x, long y, unsigned char a) override { px[{x, y}].a = a; }
  void OnError() override { errors++; }
  Pixel At(long x, long y) { return px[{x, y}]; }
};

std::vector<unsigned char> TgaHeader(unsigned char type, unsigned w, unsigned h,
                                     unsigned char depth, unsigned char desc,
                                     unsigned char idLen = 0) {
  std::vector<unsigned char> b = {idLen,
                                  0,
                                  type,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  0,
                                  (unsigned char)w,
                                  (unsigned char)(w >> 8),
                                  (unsigned char)h,
                                  (unsigned char)(h >> 8),
                                  depth,
                                  desc};
  for (int i = 0; i < idLen; i++)
    b.push_back('i');
  return b;
}

std::vector<unsigned char> Cat(std::vector<unsigned char> a, const std::vector<unsigned char> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

RecordingLoader Load(const std::string &name, const std::vector<unsigned char> &bytes) {
  WriteBytes(name, bytes);
  RecordingLoader l;
  EXPECT_EQ(KvLoadTGA(name.c_str(), &l), 1);
  return l;
}

struct PatternSaver : KvTGASaver {
  unsigned short w, h;
  unsigned char alpha;
  mutable std::vector<std::pair<long, long>> asked;  // GetCPixel calls in order
  PatternSaver(unsigned short W, unsigned short H, unsigned char A) : w(W), h(H), alpha(A) {}
  unsigned char HasCChannel() const override { return 1; }
  unsigned char HasAChannel() const override { return alpha; }
  unsigned short GetWidth() const override { return w; }
  unsigned short GetHeight() const override { return h; }
  void GetCPixel(long x, long y, unsigned char &r, unsigned char &g,
                 unsigned char &b) const override {
    asked.push_back({x, y});
    r = x & 255, g = y & 255, b = (x * 7 + y) & 255;
  }
  void GetAPixel(long x, long y, unsigned char &a) const override { a = (x + y) & 255; }
};

}  // namespace

TEST(TgaRead, UncompressedRowOrderAndDepths) {
  ScratchFile f("tga_raw.tga");
  // 24 bits, 2 x 2, bottom row first then top row first.
  std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  auto bottom = Load(f, Cat(TgaHeader(2, 2, 2, 24, 0, 3), pixels));
  EXPECT_EQ(bottom.At(0, 1), (Pixel{3, 2, 1, -1}));
  EXPECT_EQ(bottom.At(1, 0), (Pixel{12, 11, 10, -1}));
  auto top = Load(f, Cat(TgaHeader(2, 2, 2, 24, 0x20), pixels));
  EXPECT_EQ(top.At(0, 0), (Pixel{3, 2, 1, -1}));
  EXPECT_EQ(top.At(1, 1), (Pixel{12, 11, 10, -1}));
  // 16 bits: 0x7FFF, 0x03E0, 0x8000; attribute and unused bits are ignored.
  auto sixteen = Load(f, Cat(TgaHeader(2, 3, 1, 16, 0x2F), {0xFF, 0x7F, 0xE0, 0x03, 0x00, 0x80}));
  EXPECT_EQ(sixteen.At(0, 0), (Pixel{248, 248, 248, -1}));
  EXPECT_EQ(sixteen.At(1, 0), (Pixel{0, 248, 0, -1}));
  EXPECT_EQ(sixteen.At(2, 0), (Pixel{0, 0, 0, -1}));
  // 32 bits: the header says no alpha, every pixel still delivers its alpha.
  auto thirtyTwo = Cat(TgaHeader(2, 1, 1, 32, 0x28), {10, 20, 30, 40});
  WriteBytes(f, thirtyTwo);
  unsigned short w, h;
  unsigned char c = 9, a = 9;
  ASSERT_EQ(KvLoadTGAHeader(f.c_str(), &w, &h, &c, &a), 1);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(Load(f, thirtyTwo).At(0, 0), (Pixel{30, 20, 10, 40}));
  // A declined format: no pixel and a result of 0.
  RecordingLoader no;
  no.accept = 0;
  EXPECT_EQ(KvLoadTGA(f.c_str(), &no), 0);
  EXPECT_TRUE(no.order.empty());
}

TEST(TgaRead, RunLengthPacketsCrossRows) {
  ScratchFile f("tga_rle.tga");
  // 3 x 2 image: a run of four (crossing the first row's end), then two raw.
  std::vector<unsigned char> data = {0x83, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
  auto top = Load(f, Cat(TgaHeader(10, 3, 2, 24, 0x20), data));
  EXPECT_EQ(top.At(2, 0), (Pixel{3, 2, 1, -1}));
  EXPECT_EQ(top.At(0, 1), (Pixel{3, 2, 1, -1}));
  EXPECT_EQ(top.At(1, 1), (Pixel{6, 5, 4, -1}));
  EXPECT_EQ(top.At(2, 1), (Pixel{9, 8, 7, -1}));
  auto bottom = Load(f, Cat(TgaHeader(10, 3, 2, 24, 0), data));
  EXPECT_EQ(bottom.At(0, 1), (Pixel{3, 2, 1, -1}));
  EXPECT_EQ(bottom.At(0, 0), (Pixel{3, 2, 1, -1}));
  EXPECT_EQ(bottom.At(2, 0), (Pixel{9, 8, 7, -1}));
  // A rectangle of a bigger run-length image: 60 x 55, 32 bits, one run per row.
  std::vector<unsigned char> big = TgaHeader(10, 60, 55, 32, 0x20);
  for (int y = 0; y < 55; y++) {
    big.insert(big.end(), {0x80 + 59, (unsigned char)y, 0, 0, 200});
  }
  WriteBytes(f, big);
  RecordingLoader part;
  ASSERT_EQ(KvLoadTGABlock(f.c_str(), &part, 50, 50, 10, 5), 1);
  EXPECT_EQ(part.order.size(), 50u);
  EXPECT_EQ(part.At(59, 54), (Pixel{0, 0, 54, 200}));
  auto whole = Load(f, big);
  EXPECT_EQ(whole.order.size(), 60u * 55);
  // Rectangles go column of rectangles by column: (0,0) (0,50) (50,0) (50,50).
  EXPECT_EQ(whole.order[2500], (std::pair<long, long>{0, 50}));
  EXPECT_EQ(whole.order[2750], (std::pair<long, long>{50, 0}));
}

// A file may store its rows from the top or the bottom and each row from
// its left or right end (descriptor bits 0x20 and 0x10): every order, raw
// and run-length, gives the same picture, whole and by rectangles.
TEST(TgaRead, EveryStoredOrderGivesThePicture) {
  ScratchFile f("tga_order.tga");
  const unsigned W = 60, H = 55;  // wider and taller than a 50 x 50 rectangle
  // Runs of four equal pixels along x, each run and row told apart.
  auto colour = [](unsigned x, unsigned y) {
    return Pixel{int(x / 4), int(y), int((x / 4 * 7 + y) & 255), -1};
  };
  for (unsigned char desc : {0x00, 0x10, 0x20, 0x30}) {
    const bool top = desc & 0x20, right = desc & 0x10;
    // The pixels in stored order, blue, green, red.
    std::vector<std::vector<unsigned char>> stored;
    for (unsigned k = 0; k < H; k++)
      for (unsigned i = 0; i < W; i++) {
        Pixel p = colour(right ? W - 1 - i : i, top ? k : H - 1 - k);
        stored.push_back({(unsigned char)p.b, (unsigned char)p.g, (unsigned char)p.r});
      }
    std::vector<unsigned char> raw = TgaHeader(2, W, H, 24, desc), rle = TgaHeader(10, W, H, 24, desc);
    for (const auto &p : stored)
      raw.insert(raw.end(), p.begin(), p.end());
    // Run packets for equal neighbours, raw packets of one otherwise; packets
    // run on across rows.
    for (size_t i = 0; i < stored.size();) {
      size_t n = 1;
      while (i + n < stored.size() && n < 128 && stored[i + n] == stored[i])
        n++;
      rle.push_back((unsigned char)(n > 1 ? 0x80 + n - 1 : 0));
      rle.insert(rle.end(), stored[i].begin(), stored[i].end());
      i += n;
    }
    for (const auto *bytes : {&raw, &rle}) {
      SCOPED_TRACE(testing::Message() << "descriptor " << int(desc) << (bytes == &raw ? " raw" : " rle"));
      RecordingLoader whole = Load(f, *bytes);
      ASSERT_EQ(whole.px.size(), size_t(W) * H);
      int wrong = 0;
      for (unsigned y = 0; y < H; y++)
        for (unsigned x = 0; x < W; x++)
          wrong += !(whole.At(x, y) == colour(x, y));
      EXPECT_EQ(0, wrong);
      // A rectangle off every edge reads its own pixels only.
      RecordingLoader part;
      ASSERT_EQ(KvLoadTGABlock(f.c_str(), &part, 7, 3, 41, 50), 1);
      EXPECT_EQ(part.order.size(), 41u * 50);
      EXPECT_EQ(part.At(7, 3), colour(7, 3));
      EXPECT_EQ(part.At(47, 52), colour(47, 52));
      EXPECT_EQ(part.At(30, 20), colour(30, 20));
    }
  }
}

TEST(TgaRead, RefusedFiles) {
  ScratchFile f("tga_bad.tga");
  auto truncated = TgaHeader(2, 4, 4, 24, 0x20);
  truncated.resize(truncated.size() + 40);
  auto rleShort = Cat(TgaHeader(10, 4, 4, 24, 0x20), {0x85, 1, 2});
  struct Case {
    std::vector<unsigned char> bytes;
    const char *message;
  } cases[] = {
      {Cat(TgaHeader(2, 1, 1, 24, 0), {}), nullptr},
      {{0, 1, 1, 0, 0}, "unsupported color-map in"},
      {TgaHeader(3, 1, 1, 8, 0), "unsupported image type in"},
      {TgaHeader(11, 1, 1, 8, 0), "unsupported image type in"},
      {TgaHeader(2, 1, 1, 15, 0), "unsupported image type in"},
      {TgaHeader(2, 1, 1, 24, 0x40), "unsupported image type in"},
      {{0, 0, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 24, 0}, "error reading"},
      {TgaHeader(2, 1, 1, 24, 0, 5), "error reading"},
      {truncated, "error reading"},
      {rleShort, "error reading"},
  };
  cases[0].bytes[1] = 1;  // colour-mapped
  cases[0].message = "unsupported color-map in";
  for (const Case &c : cases) {
    WriteBytes(f, c.bytes);
    EXPECT_EXIT(
        {
          RecordingLoader l;
          KvLoadTGA(f.c_str(), &l);
        },
        testing::ExitedWithCode(1), std::string(c.message) + " \"" + f.name + "\"");
  }
}

TEST(TgaWrite, LayoutOfHeaderExtensionAndFooter) {
  ScratchFile f("tga_out.tga");
  ASSERT_EQ(KvSaveTGAHeader(f.c_str(), 3, 2, 1, 0), 1);
  auto b = ReadBytes(f);
  ASSERT_EQ(b.size(), 567u);
  EXPECT_EQ(
      std::vector<unsigned char>(b.begin(), b.begin() + 18),
      (std::vector<unsigned char>{10, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20}));
  EXPECT_EQ(std::string(b.begin() + 18, b.begin() + 28), "KvTGAImage");
  EXPECT_EQ(b[46] | (b[47] << 8), 495);
  EXPECT_EQ(std::string((char *)&b[48]), "Rud Ridedoruzad");
  EXPECT_EQ(std::string((char *)&b[46 + 426]), "Vadoduriv Rendering Tools");
  EXPECT_EQ(ReadLE32(b, 541), 46u);
  EXPECT_EQ(ReadLE32(b, 545), 0u);
  EXPECT_EQ(std::string((char *)&b[549]), "TRUEVISION-XFILE.");
  EXPECT_EQ(b[566], 0);

  ASSERT_EQ(KvSaveTGAHeader(f.c_str(), 3, 2, 1, 1), 1);
  b = ReadBytes(f);
  ASSERT_EQ(b.size(), 573u);
  EXPECT_EQ(b[16], 32);
  EXPECT_EQ(b[17], 0x28);
  EXPECT_EXIT(KvSaveTGABlock("no_such_file.tga", new PatternSaver(1, 1, 0), 0, 0, 1, 1),
              testing::ExitedWithCode(1), "KvSaveTGABlock\\(\\)\nerror writing");
}

TEST(TgaWrite, RoundTripThroughTheReader) {
  ScratchFile f("tga_round.tga");
  for (unsigned char alpha : {0, 1}) {
    PatternSaver s(120, 70, alpha);
    ASSERT_EQ(KvSaveTGA(f.c_str(), &s), 1);
    RecordingLoader l;
    ASSERT_EQ(KvLoadTGA(f.c_str(), &l), 1);
    ASSERT_EQ(l.order.size(), 8400u);
    // Both sides walk the 50 x 50 rectangles column of rectangles by column.
    ASSERT_EQ(s.asked.size(), 8400u);
    const std::pair<long, long> corners[] = {{0, 0},   {0, 50},  {50, 0},
                                             {50, 50}, {100, 0}, {100, 50}};
    const size_t starts[] = {0, 2500, 3500, 6000, 7000, 8000};
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(l.order[starts[i]], corners[i]) << i;
      EXPECT_EQ(s.asked[starts[i]], corners[i]) << i;
    }
    for (long y = 0; y < 70; y++)
      for (long x = 0; x < 120; x++) {
        Pixel want{int(x), int(y), int((x * 7 + y) & 255), alpha ? int(x + y) : -1};
        ASSERT_EQ(l.At(x, y), want) << x << "," << y;
      }
  }
}

TEST(TgaWrite, StandardToolReadsOurFile) {
  if (std::system("command -v identify >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no identify";
  ScratchFile f("tga_identify.tga");
  ScratchFile out("tga_identify.txt");
  PatternSaver s(37, 21, 1);
  ASSERT_EQ(KvSaveTGA(f.c_str(), &s), 1);
  std::string cmd = "identify -format '%w %h' 'tga:" + f.name + "' > " + out.name + " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto text = ReadBytes(out);
  EXPECT_EQ(std::string(text.begin(), text.end()), "37 21");
}

TEST(TgaRead, HeaderClaimingMoreThanTheFileHoldsIsRefusedBeforeSizing) {
  // Refused by the header read itself, so no reader sizes an image for the
  // claimed pixels; a file holding exactly its pixels is taken.
  ScratchFile f("tga_claims.tga");
  const std::vector<unsigned char> cases[] = {
      Cat(TgaHeader(2, 65535, 65535, 24, 0x20), {1, 2, 3}),
      Cat(TgaHeader(10, 65535, 65535, 24, 0x20), {0xFF, 1, 2}),
      Cat(TgaHeader(2, 2, 2, 32, 0x28), std::vector<unsigned char>(15, 7)),
      Cat(TgaHeader(10, 300, 1, 24, 0x20), {0xFF, 1, 2, 3, 0xFF, 1, 2, 3}),  // needs 3 packets
      Cat(TgaHeader(2, 2, 1, 24, 0x20, 4), {1, 2, 3, 4, 5}),  // after the identification
  };
  for (const auto &bytes : cases) {
    WriteBytes(f, bytes);
    EXPECT_EXIT(
        {
          KvLoadTGAHeader(f.c_str(), nullptr, nullptr, nullptr, nullptr);
          std::exit(0);
        },
        testing::ExitedWithCode(1), "error reading \"" + f.name + "\"");
  }
  WriteBytes(f, Cat(TgaHeader(2, 2, 2, 32, 0x28), std::vector<unsigned char>(16, 7)));
  unsigned short w = 0, h = 0;
  EXPECT_EQ(1, KvLoadTGAHeader(f.c_str(), &w, &h, nullptr, nullptr));
  EXPECT_EQ(2, w);
}

TEST(TgaWrite, ImageOfWidthZeroHasHeaderExtensionAndFooterOnly) {
  ScratchFile f("tga_empty.tga");
  ASSERT_EQ(1, KvSaveTGAHeader(f.c_str(), 0, 5, 1, 0));
  auto bytes = ReadBytes(f);
  ASSERT_EQ(28u + 495u + 26u, bytes.size());
  EXPECT_EQ(0, bytes[12] | bytes[13]);
  EXPECT_EQ(5, bytes[14]);
}

TEST(TgaWrite, HeaderWriterTakesADeviceThatCannotBeExtended) {
  EXPECT_EQ(1, KvSaveTGAHeader("/dev/null", 64, 48, 1, 1));
}

TEST(TgaWrite, DecodedAsTheFormatDefinesItWithoutAnyTool) {
  // Read the written bytes the way any viewer does, not through our reader:
  // size, descriptor (attribute bits and origin), row order and alpha.
  for (unsigned char alpha : {0, 1}) {
    ScratchFile f("tga_decode.tga");
    PatternSaver s(37, 21, alpha);
    ASSERT_EQ(KvSaveTGA(f.c_str(), &s), 1);
    auto b = ReadBytes(f);
    ASSERT_GE(b.size(), 18u);
    EXPECT_EQ(0, b[1]);  // no colour map
    EXPECT_EQ(2, b[2]);  // uncompressed true colour
    unsigned w = b[12] | (b[13] << 8), h = b[14] | (b[15] << 8);
    EXPECT_EQ(37u, w);
    EXPECT_EQ(21u, h);
    unsigned depth = b[16], desc = b[17];
    EXPECT_EQ(alpha ? 32u : 24u, depth);
    EXPECT_EQ(alpha ? 8u : 0u, desc & 0x0Fu);  // alpha bits per pixel
    EXPECT_EQ(0x20u, desc & 0x30u);            // first row stored is the top one, left to right
    size_t bpp = depth / 8, at = 18 + b[0];
    ASSERT_GE(b.size(), at + size_t(w) * h * bpp + 26);
    for (unsigned y = 0; y < h; y++)
      for (unsigned x = 0; x < w; x++) {
        const unsigned char *p = &b[at + (size_t(y) * w + x) * bpp];
        ASSERT_EQ((x * 7 + y) & 255, p[0]) << x << " " << y;  // blue, green, red
        ASSERT_EQ(y & 255, p[1]);
        ASSERT_EQ(x & 255, p[2]);
        if (alpha) {
          ASSERT_EQ((x + y) & 255, p[3]);
        }
      }
    EXPECT_EQ(std::string((char *)&b[b.size() - 18]), "TRUEVISION-XFILE.");
  }
}
