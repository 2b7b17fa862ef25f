// kvttotga and tgatokvt: conversions between KVT and TGA files.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tool_test_util.h"

namespace {

// Pixel bytes (blue, green, red[, alpha]) of a TGA file the library wrote.
const unsigned char *PixelAt(const std::vector<unsigned char> &tga, long i) {
  const long bpp = tga[16] / 8;
  return tga.data() + 18 + tga[0] + i * bpp;
}

TEST(KvtToTga, WritesColourAndInvertedAlphaBytes) {
  std::string in = Scratch("totga.kvt"), out = Scratch("totga.tga");
  Image im = MakeImage(3, 2, 1, 1, 1);
  im.At(0, 0) = {KvVector3(1, 1, 1), 1.0, 5.0};  // white, transparent
  im.At(1, 0) = {KvVector3(0, 0, 0), 0.0, 5.0};  // black, opaque
  im.At(2, 0) = {KvVector3(0.5, 0.25, 0.75), 0.5, 5.0};
  im.At(0, 1) = {KvVector3(2.0, -1.0, 0.1), 0.25, 5.0};  // out of range
  SaveKvt(in, im);
  ToolRun r = RunTool("kvttotga", {"-i" + in, "-o" + out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, Intro("KVT to TGA Converter"));
  const std::vector<unsigned char> tga = ReadBytes(out);
  ASSERT_EQ(tga.size(), 18u + 10u + 6u * 4u + 495u + 26u);
  EXPECT_EQ(tga[2], 2);
  EXPECT_EQ(tga[16], 32);
  EXPECT_EQ(tga[12], 3);
  EXPECT_EQ(tga[14], 2);

  // The largest byte is 254; transparency 1 is alpha byte 0.
  const unsigned char *p = PixelAt(tga, 0);
  EXPECT_EQ(p[0], 254);
  EXPECT_EQ(p[1], 254);
  EXPECT_EQ(p[2], 254);
  EXPECT_EQ(p[3], 0);
  p = PixelAt(tga, 1);
  EXPECT_EQ(p[0] + p[1] + p[2], 0);
  EXPECT_EQ(p[3], 254);
  // Dithered bytes lie within one of the value times 255.
  const Image back = LoadKvt(in);
  p = PixelAt(tga, 2);
  const KvVector3 c = back.At(2, 0).color;
  EXPECT_NEAR(p[2], c.x * 255, 1.0);
  EXPECT_NEAR(p[1], c.y * 255, 1.0);
  EXPECT_NEAR(p[0], c.z * 255, 1.0);
  EXPECT_NEAR(p[3], 127.5, 1.0);
  p = PixelAt(tga, 3);
  EXPECT_EQ(p[2], 254);
  EXPECT_EQ(p[1], 0);
  EXPECT_NEAR(p[3], 191.25, 1.0);

  // The generator is never seeded: a second run writes the same bytes.
  std::string again = Scratch("totga_again.tga");
  ASSERT_EQ(RunTool("kvttotga", {"-i" + in, "-o" + again}).status, 0);
  EXPECT_EQ(ReadBytes(again), tga);

  // A standard image tool reads the file, where one is installed.
  if (std::system("command -v identify >/dev/null 2>&1") == 0) {
    std::string cmd = "identify -format '%w %h' tga:" + out + " > " + out + ".txt 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(ReadText(out + ".txt"), "3 2");
    unlink((out + ".txt").c_str());
  }
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(again.c_str());
}

TEST(KvtToTga, WithoutAlphaWrites24Bits) {
  std::string in = Scratch("totga24.kvt"), out = Scratch("totga24.tga");
  Image im = MakeImage(2, 1, 1, 0, 0);
  im.At(1, 0).color = KvVector3(1, 1, 1);
  SaveKvt(in, im);
  ASSERT_EQ(RunTool("kvttotga", {"-i" + in, "-o" + out}).status, 0);
  const std::vector<unsigned char> tga = ReadBytes(out);
  ASSERT_EQ(tga.size(), 18u + 10u + 2u * 3u + 495u + 26u);
  EXPECT_EQ(tga[16], 24);
  EXPECT_EQ(PixelAt(tga, 1)[0], 254);
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(KvtToTga, InputWithoutColourIsRefused) {
  std::string in = Scratch("totga_nocolor.kvt"), out = Scratch("totga_nocolor.tga");
  SaveKvt(in, MakeImage(2, 2, 0, 1, 1));
  ToolRun r = RunTool("kvttotga", {"-i" + in, "-o" + out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Intro("KVT to TGA Converter") + "\"" + in + "\" has not a color channel\n");
  EXPECT_FALSE(Exists(out));
  unlink(in.c_str());
}

TEST(TgaToKvt, ColourAndAlphaBytes) {
  std::string in = Scratch("tokvt.tga"), out = Scratch("tokvt.kvt");
  // 2 x 2: red, green / blue, white; alpha bytes 255 (opaque), 0, 128, 64.
  SaveTga(in, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {255, 0, 128, 64});
  ToolRun r = RunTool("tgatokvt", {"-i" + in, "-o" + out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, Intro("TGA to KVT Converter"));
  const Image im = LoadKvt(out);
  EXPECT_EQ(im.width, 2);
  EXPECT_EQ(im.height, 2);
  EXPECT_EQ(im.color, 1);
  EXPECT_EQ(im.alpha, 1);
  EXPECT_EQ(im.depth, 0);
  // A byte k is k / 256 (within the KVT colour precision).
  EXPECT_NEAR(im.At(0, 0).color.x, 255 / 256.0, 0.004);
  EXPECT_NEAR(im.At(0, 0).color.y, 0.0, 0.004);
  EXPECT_NEAR(im.At(1, 0).color.y, 255 / 256.0, 0.004);
  EXPECT_NEAR(im.At(0, 1).color.z, 255 / 256.0, 0.004);
  EXPECT_NEAR(im.At(1, 1).color.x, 255 / 256.0, 0.004);
  // The TGA alpha byte is an opacity, the KVT alpha a transparency.
  EXPECT_FLOAT_EQ(im.At(0, 0).alpha, 0.0);
  EXPECT_FLOAT_EQ(im.At(1, 0).alpha, 1.0);
  EXPECT_FLOAT_EQ(im.At(0, 1).alpha, 127 / 255.0);
  EXPECT_FLOAT_EQ(im.At(1, 1).alpha, 191 / 255.0);

  // 24 bits: colour only.
  SaveTga(in, 1, 1, {10, 20, 30}, {});
  ASSERT_EQ(RunTool("tgatokvt", {"-i" + in, "-o" + out}).status, 0);
  const Image plain = LoadKvt(out);
  EXPECT_EQ(plain.alpha, 0);
  EXPECT_NEAR(plain.At(0, 0).color.z, 30 / 256.0, 0.002);
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(TgaToKvt, RoundTripKeepsColourAndAlpha) {
  std::string in = Scratch("round.tga"), mid = Scratch("round.kvt"), out = Scratch("round2.tga");
  const unsigned short w = 60, h = 3;  // two rectangles across
  std::vector<unsigned char> rgb, alpha;
  for (int i = 0; i < w * h; i++) {
    rgb.push_back(static_cast<unsigned char>(i));
    rgb.push_back(static_cast<unsigned char>(255 - i));
    rgb.push_back(static_cast<unsigned char>(3 * i));
    alpha.push_back(static_cast<unsigned char>(i * 7));
  }
  SaveTga(in, w, h, rgb, alpha);
  ASSERT_EQ(RunTool("tgatokvt", {"-i" + in, "-o" + mid}).status, 0);
  ASSERT_EQ(RunTool("kvttotga", {"-i" + mid, "-o" + out}).status, 0);
  const std::vector<unsigned char> tga = ReadBytes(out);
  ASSERT_EQ(tga[16], 32);
  for (int i = 0; i < w * h; i++) {
    const unsigned char *p = PixelAt(tga, i);
    EXPECT_NEAR(p[2], rgb[3 * i], 3) << i;
    EXPECT_NEAR(p[1], rgb[3 * i + 1], 3) << i;
    EXPECT_NEAR(p[0], rgb[3 * i + 2], 3) << i;
    EXPECT_NEAR(p[3], alpha[i] > 254 ? 254 : alpha[i], 1) << i;
  }
  unlink(in.c_str());
  unlink(mid.c_str());
  unlink(out.c_str());
}

TEST(TgaToKvt, UnreadableTgaFails) {
  std::string in = Scratch("bad.tga"), out = Scratch("bad.kvt");
  WriteBytes(in, {0, 1, 2});  // colour-mapped
  ToolRun r = RunTool("tgatokvt", {"-i" + in, "-o" + out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("unsupported color-map in \"" + in + "\""), std::string::npos) << r.err;
  r = RunTool("tgatokvt", {"-inot_there.tga", "-o" + out});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("unable to open \"not_there.tga\""), std::string::npos) << r.err;
  // A KVT image is named as one.
  std::string kvt = Scratch("image.kvt");
  SaveKvt(kvt, MakeImage(1, 1, 1, 0, 0));
  r = RunTool("tgatokvt", {"-i" + kvt, "-o" + out});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            Intro("TGA to KVT Converter") + "\"" + kvt + "\" is a KVT image, not a TGA file\n");
  EXPECT_FALSE(Exists(out));
  unlink(kvt.c_str());
  unlink(in.c_str());
  unlink(out.c_str());
}

}  // namespace
