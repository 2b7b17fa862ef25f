// kvtfilter and kvtsmooth: per-channel filters over KVT images.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "tool_test_util.h"

namespace {

TEST(KvtFilter, TwoByTwoBoxLeavesLastRowAndColumnZero) {
  std::string in = Scratch("filter_in.kvt"), out = Scratch("filter_out.kvt");
  Image im = MakeImage(2, 2, 1, 1, 1);
  im.At(0, 0) = {KvVector3(1, 0, 0), 0.0, 1.0};
  im.At(1, 0) = {KvVector3(0, 1, 0), 0.5, 2.0};
  im.At(0, 1) = {KvVector3(0, 0, 1), 0.25, 3.0};
  im.At(1, 1) = {KvVector3(1, 1, 1), 1.0, 6.0};
  SaveKvt(in, im);
  const Image src = LoadKvt(in);
  ToolRun r = RunTool("kvtfilter", {"-i" + in, "-o" + out});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(WithoutRowProgress(r.err), Intro("KVT Filter") + "\n");
  const Image res = LoadKvt(out);
  EXPECT_EQ(res.color + res.alpha + res.depth, 3);
  KvVector3 mean;
  for (const Pixel &p : src.pixels)
    mean = mean + p.color * 0.25;
  EXPECT_NEAR(res.At(0, 0).color.x, mean.x, 0.01);
  EXPECT_NEAR(res.At(0, 0).color.y, mean.y, 0.01);
  EXPECT_NEAR(res.At(0, 0).color.z, mean.z, 0.01);
  EXPECT_DOUBLE_EQ(res.At(0, 0).alpha, 0.4375);
  EXPECT_DOUBLE_EQ(res.At(0, 0).depth, 3.0);
  for (long i = 1; i < 4; i++) {
    const Pixel &p = res.pixels[i];
    EXPECT_EQ(p.color, KvVector3()) << i;
    EXPECT_EQ(p.alpha, 0.0) << i;
    EXPECT_EQ(p.depth, 0.0) << i;
  }
  unlink(in.c_str());
  unlink(out.c_str());
  // The README's row for the tool says so.
  std::string row;
  std::istringstream readme(ReadText(std::string(VADODURIV_TEST_SOURCE_DIR) + "/README.md"));
  for (std::string line; row.empty() && std::getline(readme, line);)
    if (line.rfind("| `kvtfilter ", 0) == 0)
      row = line;
  EXPECT_NE(row.find("the last row and column"), std::string::npos) << row;
  EXPECT_NE(row.find("left at 0"), std::string::npos) << row;
}

TEST(KvtFilter, ShiftsByHalfAPixelAcrossTiles) {
  std::string in = Scratch("filter_big.kvt"), out = Scratch("filter_big_out.kvt");
  const unsigned short w = 53, h = 52;
  Image im = MakeImage(w, h, 0, 0, 1);
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++)
      im.At(x, y).depth = x + 100.0 * y;
  SaveKvt(in, im);
  ASSERT_EQ(RunTool("kvtfilter", {"-i" + in, "-o" + out}).status, 0);
  const Image res = LoadKvt(out);
  EXPECT_EQ(res.color + res.alpha, 0);
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) {
      double want = x + 1 < w && y + 1 < h ? x + 0.5 + 100.0 * (y + 0.5) : 0.0;
      ASSERT_FLOAT_EQ(res.At(x, y).depth, want) << x << "," << y;
    }
  // A 1 x 1 image gives the zero-filled output.
  SaveKvt(
      in, im = [] {
        Image one = MakeImage(1, 1, 1, 0, 0);
        one.pixels[0].color = KvVector3(1, 1, 1);
        return one;
      }());
  ASSERT_EQ(RunTool("kvtfilter", {"-i" + in, "-o" + out}).status, 0);
  EXPECT_EQ(LoadKvt(out).At(0, 0).color, KvVector3());
  unlink(in.c_str());
  unlink(out.c_str());
}

// Weight sum of the 5 x 5 kernel over the taps with offsets in [i0, i1] x [j0, j1].
double KernelSum(double a, int i0, int i1, int j0, int j1) {
  double s = 0;
  for (int j = j0; j <= j1; j++)
    for (int i = i0; i <= i1; i++)
      s += std::exp(-(i * i + j * j) / (a * a));
  return s;
}

TEST(KvtSmooth, KernelIsRenormalisedAtTheBorders) {
  // A single bright depth sample at (2, 2) of a 7 x 6 image.
  std::string in = Scratch("smooth_impulse.kvt"), out = Scratch("smooth_impulse_out.kvt");
  Image im = MakeImage(7, 6, 0, 0, 1);
  im.At(2, 2).depth = 1.0;
  SaveKvt(in, im);
  ASSERT_EQ(RunTool("kvtsmooth", {"-i" + in, "-o" + out, "-z", "1.5"}).status, 0);
  const Image res = LoadKvt(out);
  const double a = 1.5;
  // Centre: all 25 taps inside.
  EXPECT_NEAR(res.At(2, 2).depth, 1.0 / KernelSum(a, -2, 2, -2, 2), 1e-6);
  // Corner (0, 0): taps (0..2, 0..2); the impulse sits at offset (2, 2).
  EXPECT_NEAR(res.At(0, 0).depth, std::exp(-8 / (a * a)) / KernelSum(a, 0, 2, 0, 2), 1e-6);
  // (4, 3): taps x -2..2, y -2..2 all inside; impulse at offset (-2, -1).
  EXPECT_NEAR(res.At(4, 3).depth, std::exp(-5 / (a * a)) / KernelSum(a, -2, 2, -2, 2), 1e-6);
  // Out of the kernel's reach.
  EXPECT_EQ(res.At(5, 2).depth, 0.0);
  // A negative amount acts like its absolute value.
  std::string neg = Scratch("smooth_impulse_neg.kvt");
  ASSERT_EQ(RunTool("kvtsmooth", {"-i" + in, "-o" + neg, "-z-1.5"}).status, 0);
  EXPECT_EQ(ReadText(neg), ReadText(out));
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(neg.c_str());
}

TEST(KvtSmooth, ConstantImageStaysConstant) {
  std::string in = Scratch("smooth_const.kvt"), out = Scratch("smooth_const_out.kvt");
  Image im = MakeImage(6, 5, 1, 1, 1);
  for (Pixel &p : im.pixels)
    p = {KvVector3(0.25, 0.5, 0.75), 0.3, 4.5};
  SaveKvt(in, im);
  const Image src = LoadKvt(in);
  ToolRun r = RunTool("kvtsmooth", {"-i" + in, "-o" + out});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(WithoutRowProgress(r.err), Intro("KVT Smoothing Filter") + "\n");
  const Image res = LoadKvt(out);
  for (const Pixel &p : res.pixels) {
    EXPECT_NEAR(p.color.x, src.pixels[0].color.x, 0.005);
    EXPECT_NEAR(p.color.z, src.pixels[0].color.z, 0.005);
    EXPECT_FLOAT_EQ(p.alpha, 0.3);
    EXPECT_FLOAT_EQ(p.depth, 4.5);
  }
  unlink(in.c_str());
  unlink(out.c_str());
}

TEST(KvtSmooth, AmountsPerChannel) {
  std::string in = Scratch("smooth_amounts.kvt"), out = Scratch("smooth_amounts_out.kvt");
  Image im = MakeImage(5, 5, 1, 1, 1);
  for (long i = 0; i < 25; i++)
    im.pixels[i] = {KvVector3(i / 25.0, 0.5, 1 - i / 25.0), (i % 7) / 7.0, (i % 3) * 2.0};
  SaveKvt(in, im);
  const Image src = LoadKvt(in);
  // Alpha 0: the channel exists and stays zero.  A tiny colour amount
  // copies the colour.  Depth is smoothed with the default amount.
  ASSERT_EQ(RunTool("kvtsmooth", {"-i" + in, "-o" + out, "-a0", "-c0.01"}).status, 0);
  Image res = LoadKvt(out);
  EXPECT_EQ(res.alpha, 1);
  for (long i = 0; i < 25; i++) {
    EXPECT_EQ(res.pixels[i].alpha, 0.0) << i;
    EXPECT_NEAR(res.pixels[i].color.x, src.pixels[i].color.x, 1e-6) << i;
    EXPECT_NEAR(res.pixels[i].color.z, src.pixels[i].color.z, 1e-6) << i;
  }
  EXPECT_NE(res.At(2, 2).depth, src.At(2, 2).depth);
  EXPECT_GT(res.At(0, 0).depth, src.At(0, 0).depth);

  // No alpha in the input: none in the output, whatever -a says.
  SaveKvt(in, MakeImage(3, 3, 1, 0, 0));
  ASSERT_EQ(RunTool("kvtsmooth", {"-i" + in, "-o" + out, "-a2"}).status, 0);
  res = LoadKvt(out);
  EXPECT_EQ(res.color, 1);
  EXPECT_EQ(res.alpha, 0);
  EXPECT_EQ(res.depth, 0);
  unlink(in.c_str());
  unlink(out.c_str());
}

}  // namespace
